// The pure parts of the Windows process layer: which console events are interruptions and what
// status each stands for, and when a console is the program's own. No Win32 calls, so tests
// reach every case, the ones wine cannot produce included.
#pragma once

#include <cstdint>
#include <span>

#include "platform/process.h"

namespace orvane::platform::windows {

// Console control events, as wincon.h numbers them.
inline constexpr std::uint32_t kCtrlCEvent = 0;
inline constexpr std::uint32_t kCtrlBreakEvent = 1;
inline constexpr std::uint32_t kCtrlCloseEvent = 2;
inline constexpr std::uint32_t kCtrlLogoffEvent = 5;
inline constexpr std::uint32_t kCtrlShutdownEvent = 6;

// The exit status a console event stands for, as a POSIX shell would report the same request
// (common/exit_status.h): 130 (128 + SIGINT) for Ctrl-C; 143 (128 + SIGTERM) for Ctrl-Break and
// for the console window being closed. 0 for every other event, which is left to the next handler:
// the logoff and shutdown events never reach a process that loaded user32.dll (this one does,
// through shell32.dll), and Windows ends such a process itself.
int StatusForConsoleEvent(std::uint32_t event);
// The interruptions those statuses stand for, as InterruptionKinds() tells them on Windows.
std::span<const InterruptionKind> ConsoleInterruptionKinds();

// Whether a console closes with the program: it has no other process attached
// (`processesOnConsole`, from GetConsoleProcessList, is 1) and it has a window someone sees.
// A console made without a window (CREATE_NO_WINDOW: a service or a build job starting the
// program) closes with it too, but nobody reads it and nobody could press a key in it.
bool ConsoleIsTheProgramsOwn(std::uint32_t processesOnConsole, bool consoleHasWindow);

}  // namespace orvane::platform::windows
