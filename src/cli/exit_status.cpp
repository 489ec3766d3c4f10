/*
 * Turns the outcome of a run into an exit status and into the words that name it, with link
 * failure as the answer for an outcome not listed.
 */
#include "cli/exit_status.h"

namespace orvane::cli {

int ExitStatusFor(config::RunOutcome outcome) {
    switch (outcome) {
    case config::RunOutcome::Success: return kExitOk;
    case config::RunOutcome::LinkFailure: return kExitLinkFailure;
    case config::RunOutcome::ScriptError: return kExitUsage;
    case config::RunOutcome::Interrupted: return kExitInterrupted;
    }
    // Reached for a value outside the four cases: it gives 1, never 0.
    return kExitLinkFailure;
}

const char* OutcomeName(config::RunOutcome outcome) {
    switch (outcome) {
    case config::RunOutcome::Success: return "success";
    case config::RunOutcome::LinkFailure: return "link failure";
    case config::RunOutcome::ScriptError: return "script error";
    case config::RunOutcome::Interrupted: return "interrupted";
    }
    return "link failure";
}

}  // namespace orvane::cli
