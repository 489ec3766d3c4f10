// What an OS refused, in the few kinds the rest of Orvane acts on. Every backend sorts its OS
// errors into these kinds (keeping the OS's own words in a message beside them); the device
// link turns a kind into a failure reason once (link::FailureFromOpenError), and front ends
// only ever look at reasons.
#pragma once

namespace orvane::platform {

enum class OpenErrorKind {
    None,              // opened
    Gone,              // no such device (unplugged since enumeration, or a wrong path)
    PermissionDenied,  // present, but this user may not open it (platform::AccessHint says why)
    Busy,              // present, but another holder has it exclusively
    Other,             // any other failure; the message beside it holds the OS text
};

// What the latest refused report call on a device came to.
enum class ReportFailure {
    Refused,   // the device or the OS refused it; the device may still be there
    Gone,      // the device is no longer attached
    NoAnswer,  // the device did not complete it within the backend's bound (it was cancelled)
};

}  // namespace orvane::platform
