/*
 * Turns console facts into decisions by plain comparison, keeping no state: an event number
 * becomes an exit status, and a fixed table words the two nonzero ones.
 */
#include "platform/windows/process_support_windows.h"

#include "common/exit_status.h"

namespace orvane::platform::windows {

int StatusForConsoleEvent(std::uint32_t event) {
    switch (event) {
        case kCtrlCEvent: return common::kExitInterrupted;
        case kCtrlBreakEvent:
        case kCtrlCloseEvent: return common::kExitTerminated;
        default: return 0;
    }
}

std::span<const InterruptionKind> ConsoleInterruptionKinds() {
    // Static, because the returned span only points at the array.
    static constexpr InterruptionKind kKinds[] = {
        {common::kExitInterrupted, "interrupted (Ctrl-C)", "Interrupted by Ctrl-C"},
        {common::kExitTerminated, "terminated (Ctrl-Break, or the console window closed)",
         "Terminated by Ctrl-Break, or by the console window being closed"},
    };
    return kKinds;
}

bool ConsoleIsTheProgramsOwn(std::uint32_t processesOnConsole, bool consoleHasWindow) {
    // Started from a shell, the count is at least 2, hence false; a failed count, 0, gives false
    // too.
    return processesOnConsole == 1 && consoleHasWindow;
}

}  // namespace orvane::platform::windows
