// orvane-cli's exit statuses: what each one means for each command, in one table, and every text
// made from it: the "Exit status:" footer of each help and the manual's EXIT STATUS section
// (ExitStatusData, which packaging/man turns into the page). The interruptions come from the
// OS (platform::InterruptionKinds), so a Windows console names Ctrl-Break where a Linux
// terminal names SIGTERM. The numbers themselves are common/exit_status.h's.
#pragma once

#include <optional>
#include <string>

#include "cli/command_line.h"
#include "common/exit_status.h"
#include "config/configuration_run.h"

namespace orvane::cli {

using common::kExitFailure;
using common::kExitInterrupted;
using common::kExitNoReader;
using common::kExitOk;
using common::kExitUsage;

int ExitStatusFor(config::RunOutcome outcome);
// "success", "link failure", "script error", "interrupted".
const char* OutcomeName(config::RunOutcome outcome);

// The help's last paragraph for `command` ("Exit status: 0 readers listed; ..."), or for the
// program as a whole (nullopt), wrapped to 80 columns.
std::string ExitStatusFooter(std::optional<Command> command);

// Every status the program returns, one line each: the status, a TAB, and what it means for
// every command, in the manual's words.
std::string ExitStatusData();

}  // namespace orvane::cli
