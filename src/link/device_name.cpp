#include "link/device_name.h"

#include <algorithm>

namespace orvane::link {

namespace {

constexpr std::size_t kMaxCodeUnits = kDeviceNameCodeUnits;
constexpr std::uint8_t kLineFeed = 0x0A;

}  // namespace

ProductStringBuffer FillProductStringBuffer(const std::optional<std::u16string>& productString) {
    ProductStringBuffer buffer;
    buffer.fill(kProductStringFill);
    if (!productString) {
        return buffer;
    }
    const std::u16string& text = *productString;
    const std::size_t units = std::min(text.size(), kMaxCodeUnits);
    for (std::size_t i = 0; i < units; ++i) {
        buffer[2 * i] = static_cast<std::uint8_t>(text[i] & 0xFF);
        buffer[2 * i + 1] = static_cast<std::uint8_t>(text[i] >> 8);
    }
    // The terminator is written only when the whole string and it fit.
    if (text.size() < kMaxCodeUnits) {
        buffer[2 * units] = 0x00;
        buffer[2 * units + 1] = 0x00;
    }
    return buffer;
}

std::string DeviceNameFromBuffer(const ProductStringBuffer& source) {
    ProductStringBuffer buffer = source;
    // Turn lone zero bytes (the high bytes of ASCII code units) into line feeds; two zero
    // bytes in a row, wherever they fall, mark the end. The fill value means nothing was
    // written from here on.
    for (std::size_t i = 0; i < buffer.size(); ++i) {
        if (buffer[i] == kProductStringFill) {
            break;
        }
        if (buffer[i] != 0x00) {
            continue;
        }
        buffer[i] = kLineFeed;
        if (i + 1 == buffer.size() || buffer[i + 1] == 0x00) {
            break;
        }
    }

    // The text ends at the first zero byte left, or with the buffer.
    const auto end = std::find(buffer.begin(), buffer.end(), std::uint8_t{0x00});
    std::string name;
    name.reserve(static_cast<std::size_t>(end - buffer.begin()));
    for (auto it = buffer.begin(); it != end; ++it) {
        if (*it != kLineFeed) {
            name.push_back(static_cast<char>(*it));
        }
    }
    return name;
}

std::string ReadDeviceName(platform::HidDevice& device) {
    return DeviceNameFromBuffer(FillProductStringBuffer(device.productString()));
}

}  // namespace orvane::link
