#include "link/hid_exchange.h"

#include <span>

#include "link/hid_frame.h"

namespace orvane::link {

int HidExchange(platform::HidDevice* device, CommandBuffer& buffer, std::uint32_t& length) {
    // A handle that is not open means the reader was not found when the command selected it.
    if (device == nullptr) {
        return kExchangeFailed;
    }
    if (length == 0 || length > kMaxRequestPayload) {
        return kExchangeFailed;
    }

    const std::vector<Report> reports = EncodeRequest(std::span<const std::uint8_t>(buffer.data(), length));
    // A reader that refused part of a frame cannot answer it: stop at the first refusal
    // instead of sending the rest and waiting for a response that will not come.
    for (const Report& report : reports) {
        if (!device->setOutputReport(report)) {
            return kExchangeFailed;
        }
    }

    Report input{};
    input[0] = 0x00;  // the report ID wanted
    if (!device->getInputReport(input)) {
        return kExchangeFailed;
    }

    // The request bytes stay in the buffer until a fetched response is unpacked over them.
    const DecodedResponse decoded = DecodeResponse(input, buffer);
    if (decoded.status != ResponseStatus::Ok) {
        return kExchangeFailed;
    }
    length = static_cast<std::uint32_t>(decoded.payloadLength);
    return kExchangeOk;
}

}  // namespace orvane::link
