// Inside the Windows platform: an event that is set when the first interruption comes
// (CatchInterruptions), so a wait on kernel objects (the hot-plug monitor's) ends at once
// instead of at its time-out. The Windows counterpart of linux/interruption_wake.h.
#pragma once

#include <windows.h>

namespace orvane::platform::windows_wake {

// A manual-reset event, never reset: once an interruption came it stays set. nullptr before
// CatchInterruptions (or where the event could not be made: waits then end at their time-out).
HANDLE InterruptionEvent();

}  // namespace orvane::platform::windows_wake
