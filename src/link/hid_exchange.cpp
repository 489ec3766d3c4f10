#include "link/hid_exchange.h"

#include <span>
#include <string>
#include <utility>

#include "link/hid_frame.h"

namespace orvane::link {

namespace {

int Fail(LinkFailure* why, FailureReason reason, std::string detail = {}) {
    if (why != nullptr) *why = LinkFailure{reason, std::move(detail)};
    return kExchangeFailed;
}

FailureReason ReasonOf(const platform::HidDevice& device, FailureReason refused) {
    switch (device.lastReportFailure()) {
        case platform::ReportFailure::Gone: return FailureReason::ReaderGone;
        case platform::ReportFailure::NoAnswer: return FailureReason::NoAnswer;
        case platform::ReportFailure::Refused: break;
    }
    return refused;
}

}  // namespace

int HidExchange(platform::HidDevice* device, CommandBuffer& buffer, std::uint32_t& length,
                LinkFailure* why) {
    // A handle that is not open means the reader was not found when the command selected it.
    if (device == nullptr) {
        return kExchangeFailed;
    }
    if (length == 0 || length > kMaxRequestPayload) {
        return Fail(why, FailureReason::SendRefused,
                    "a request of " + std::to_string(length) + " bytes does not fit a frame");
    }

    const std::vector<Report> reports = EncodeRequest(std::span<const std::uint8_t>(buffer.data(), length));
    // A reader that refused part of a frame cannot answer it: stop at the first refusal
    // instead of sending the rest and waiting for a response that will not come.
    for (std::size_t i = 0; i < reports.size(); ++i) {
        if (!device->setOutputReport(reports[i])) {
            return Fail(why, ReasonOf(*device, FailureReason::SendRefused),
                        reports.size() == 1 ? std::string()
                                            : "report " + std::to_string(i + 1) + " of " +
                                                  std::to_string(reports.size()));
        }
    }

    Report input{};
    input[0] = 0x00;  // the report ID wanted
    if (!device->getInputReport(input)) {
        return Fail(why, ReasonOf(*device, FailureReason::NoAnswer));
    }

    // The request bytes stay in the buffer until a fetched response is unpacked over them.
    const DecodedResponse decoded = DecodeResponse(input, buffer);
    if (decoded.status == ResponseStatus::BadLength) {
        return Fail(why, FailureReason::BadAnswer, "frame length out of range");
    }
    if (decoded.status == ResponseStatus::BadChecksum) {
        return Fail(why, FailureReason::BadAnswer, "checksum mismatch");
    }
    length = static_cast<std::uint32_t>(decoded.payloadLength);
    return kExchangeOk;
}

}  // namespace orvane::link
