// The exit statuses of Orvane's programs, as numbers: the platform ends an interrupted process
// with them, the window and orvane-cli return them. What each means for each of orvane-cli's
// commands, and the texts that say so, are cli/exit_status.h's table.
#pragma once

namespace orvane::common {

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailure = 1;   // the reader, the link or the program's own work failed
inline constexpr int kExitUsage = 2;     // a command line (or a script) that cannot be used
inline constexpr int kExitNoReader = 3;  // no reader found, or none matches the selection
// An interruption, numbered on every OS as a POSIX shell numbers a death by the signal
// (128 + its number), so a script reads the same status from both.
inline constexpr int kExitHangUp = 129;       // SIGHUP: the terminal went away
inline constexpr int kExitInterrupted = 130;  // SIGINT: Ctrl-C
inline constexpr int kExitTerminated = 143;   // SIGTERM: a termination request

}  // namespace orvane::common
