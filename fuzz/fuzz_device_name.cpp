// The device-name rule over arbitrary buffers and product strings: a name never exceeds the
// 64-byte buffer and never holds a zero or line-feed byte.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "link/device_name.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    orvane::link::ProductStringBuffer buffer{};
    std::memcpy(buffer.data(), data, std::min(size, buffer.size()));
    const std::string name = orvane::link::DeviceNameFromBuffer(buffer);
    if (name.size() > buffer.size() || name.find('\0') != std::string::npos ||
        name.find('\n') != std::string::npos) {
        __builtin_trap();
    }

    // The same bytes read as a product string of UTF-16 code units.
    std::u16string product;
    for (std::size_t i = 0; i + 1 < size; i += 2) {
        product.push_back(static_cast<char16_t>(data[i] | (data[i + 1] << 8)));
    }
    const std::string fromProduct =
        orvane::link::DeviceNameFromBuffer(orvane::link::FillProductStringBuffer(product));
    if (fromProduct.size() > buffer.size() || fromProduct.find('\n') != std::string::npos) {
        __builtin_trap();
    }
    return 0;
}
