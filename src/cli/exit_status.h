// orvane-cli's exit statuses and how a command's outcome maps onto them.
#pragma once

#include "config/configuration_run.h"

namespace orvane::cli {

inline constexpr int kExitOk = 0;
inline constexpr int kExitLinkFailure = 1;  // the reader or the link failed
inline constexpr int kExitUsage = 2;        // usage error, or a script that cannot be used
inline constexpr int kExitNoReader = 3;     // no reader found, or none matches the selection
inline constexpr int kExitInterrupted = 130;  // Ctrl-C; a termination request gives 143

int ExitStatusFor(config::RunOutcome outcome);
// "success", "link failure", "script error", "interrupted".
const char* OutcomeName(config::RunOutcome outcome);

}  // namespace orvane::cli
