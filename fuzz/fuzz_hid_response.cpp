// Whatever a reader puts in its input report, the HID exchange must stay within the 65-byte
// report and the 256-byte CommandBuffer, and must only report success for a verified frame.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "link/hid_exchange.h"
#include "link/hid_frame.h"

namespace {

class ReplayDevice : public orvane::platform::HidDevice {
public:
    explicit ReplayDevice(const std::uint8_t* data, std::size_t size) {
        std::memcpy(input_.data(), data, std::min(size, input_.size()));
    }
    std::optional<orvane::platform::HidAttributes> attributes() override { return {}; }
    std::optional<std::u16string> productString() override { return {}; }
    bool setOutputReport(std::span<const std::uint8_t, orvane::platform::kReportSize>) override { return true; }
    bool getInputReport(std::span<std::uint8_t, orvane::platform::kReportSize> report) override {
        std::copy(input_.begin(), input_.end(), report.begin());
        return true;
    }

private:
    std::array<std::uint8_t, orvane::platform::kReportSize> input_{};
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The first byte picks the request length, the rest is the input report.
    if (size < 1) {
        return 0;
    }
    const std::uint32_t requestLength = 1 + data[0] % 255;
    ReplayDevice device(data + 1, size - 1);
    orvane::link::CommandBuffer buffer{};
    buffer.fill(0xA5);
    std::uint32_t length = requestLength;
    const int result = orvane::link::HidExchange(&device, buffer, length);
    if (result == orvane::link::kExchangeOk && length > orvane::link::kMaxResponsePayload) {
        __builtin_trap();
    }
    if (result != orvane::link::kExchangeOk && length != requestLength) {
        __builtin_trap();  // a failed exchange leaves the length alone
    }

    std::array<std::uint8_t, orvane::platform::kReportSize> report{};
    std::memcpy(report.data(), data + 1, std::min(size - 1, report.size()));
    std::array<std::uint8_t, orvane::link::kMaxResponsePayload> out{};
    (void)orvane::link::DecodeResponse(report, out);
    return 0;
}
