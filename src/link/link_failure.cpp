/*
 * Turns failure reasons and refused opens into the values and text an operator sees, with one
 * switch supplying the fixed names that a detail may follow.
 */
#include "link/link_failure.h"

namespace orvane::link {

const char* ReasonName(FailureReason reason) {
    switch (reason) {
    case FailureReason::None: return "none";
    case FailureReason::NoReaderAddressed: return "no reader addressed";
    case FailureReason::ReaderGone: return "reader gone";
    case FailureReason::AccessDenied: return "access denied";
    case FailureReason::ReaderBusy: return "reader busy";
    case FailureReason::OpenFailed: return "cannot open";
    case FailureReason::SendRefused: return "send refused";
    case FailureReason::NoAnswer: return "no answer";
    case FailureReason::BadAnswer: return "answer malformed";
    case FailureReason::SerialPortError: return "serial port error";
    case FailureReason::Interrupted: return "interrupted";
    }
    // Reached only by a value outside the enumerators, since each of those returns above; the
    // result is therefore never null.
    return "none";
}

LinkFailure FailureFromOpenError(platform::OpenErrorKind error, std::string detail) {
    switch (error) {
    case platform::OpenErrorKind::PermissionDenied:
        return {FailureReason::AccessDenied, std::move(detail)};
    case platform::OpenErrorKind::Busy: return {FailureReason::ReaderBusy, std::move(detail)};
    case platform::OpenErrorKind::Gone: return {FailureReason::ReaderGone, std::move(detail)};
    // Even None becomes OpenFailed, so the returned LinkFailure always tests true.
    case platform::OpenErrorKind::None:
    case platform::OpenErrorKind::Other: break;
    }
    return {FailureReason::OpenFailed, std::move(detail)};
}

std::string DescribeFailure(const LinkFailure& failure) {
    std::string text = ReasonName(failure.reason);
    // An empty detail adds no brackets: SendRefused with "report 2 of 3" gives "send refused
    // (report 2 of 3)", and without it just "send refused".
    if (!failure.detail.empty()) text += " (" + failure.detail + ")";
    return text;
}

}  // namespace orvane::link
