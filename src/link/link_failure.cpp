#include "link/link_failure.h"

namespace orvane::link {

const char* ReasonName(FailureReason reason) {
    switch (reason) {
    case FailureReason::None: return "none";
    case FailureReason::NoReaderAddressed: return "no reader addressed";
    case FailureReason::ReaderGone: return "reader gone";
    case FailureReason::AccessDenied: return "access denied";
    case FailureReason::ReaderBusy: return "reader busy";
    case FailureReason::SendRefused: return "send refused";
    case FailureReason::NoAnswer: return "no answer";
    case FailureReason::BadAnswer: return "answer malformed";
    case FailureReason::SerialPortError: return "serial port error";
    case FailureReason::Interrupted: return "interrupted";
    }
    return "none";
}

std::string DescribeFailure(const LinkFailure& failure) {
    std::string text = ReasonName(failure.reason);
    if (!failure.detail.empty()) text += " (" + failure.detail + ")";
    return text;
}

}  // namespace orvane::link
