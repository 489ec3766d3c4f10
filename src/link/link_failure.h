// Why an exchange or a selection failed. The commands' status texts stay as they are; the
// reason goes beside them, so an operator learns what to do about a failure.
#pragma once

#include <string>

#include "platform/errors.h"

namespace orvane::link {

enum class FailureReason {
    None,
    NoReaderAddressed,  // the selection matched no listed reader
    ReaderGone,         // unplugged, or gone since it was listed
    AccessDenied,       // this user may not open it
    ReaderBusy,         // another command (this or another program) holds it
    OpenFailed,         // the OS would not open it, for another reason (detail: its words)
    SendRefused,        // the OS refused the request
    NoAnswer,           // the reader did not answer (the fetch failed or timed out)
    BadAnswer,          // the answer was malformed or failed its checksum
    SerialPortError,    // the serial port could not be used
    Interrupted,        // the operator stopped the command before this exchange
};

struct LinkFailure {
    FailureReason reason = FailureReason::None;
    std::string detail;  // what it concerns: a path, a port, the OS's words; may be empty

    explicit operator bool() const { return reason != FailureReason::None; }
};

// The one mapping from what an OS refused to why a command failed: permission denied is
// AccessDenied, busy ReaderBusy, gone ReaderGone, anything else OpenFailed.
LinkFailure FailureFromOpenError(platform::OpenErrorKind error, std::string detail);

// "reader gone", "no answer", ...: the reason's short name, the same in every output.
const char* ReasonName(FailureReason reason);
// "reader gone (/dev/hidraw0)": the name with the detail, for an operator to read.
std::string DescribeFailure(const LinkFailure& failure);

}  // namespace orvane::link
