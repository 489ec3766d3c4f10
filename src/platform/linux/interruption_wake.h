// Inside the Linux platform: a descriptor that becomes readable when the first interruption
// comes (CatchInterruptions), so a wait in poll() ends at once instead of at its time-out.
#pragma once

namespace orvane::platform::linux_wake {

// The read end of the interruption's self-pipe; -1 before CatchInterruptions. Never drained:
// once an interruption came it stays readable.
int InterruptionFd();

}  // namespace orvane::platform::linux_wake
