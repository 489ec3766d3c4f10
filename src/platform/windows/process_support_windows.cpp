/*
 * Holds two stateless decisions for process_windows.cpp: its console handler asks for an exit
 * status, and ConsoleClosesWithProgram asks about ownership.
 */
#include "platform/windows/process_support_windows.h"

namespace orvane::platform::windows {

int StatusForConsoleEvent(std::uint32_t event) {
    constexpr int kStatusCtrlC = 130;
    constexpr int kStatusTerminate = 143;
    switch (event) {
        case kCtrlCEvent: return kStatusCtrlC;
        case kCtrlBreakEvent:
        case kCtrlCloseEvent: return kStatusTerminate;
        // Makes OnConsoleEvent return FALSE, passing the event on.
        default: return 0;
    }
}

bool ConsoleIsTheProgramsOwn(std::uint32_t processesOnConsole, bool consoleHasWindow) {
    return processesOnConsole == 1 && consoleHasWindow;
}

}  // namespace orvane::platform::windows
