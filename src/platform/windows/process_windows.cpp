// Windows: consoles and the operator's interruptions (console control events).
#include <windows.h>

#include <atomic>
#include <string>

#include "platform/process.h"

namespace orvane::platform {

std::vector<std::string> ProgramArguments(int argc, char** argv) {
    return argc > 1 ? std::vector<std::string>(argv + 1, argv + argc) : std::vector<std::string>();
}

bool ConsoleClosesWithProgram() { return false; }

bool IsTerminal(StandardStream stream) {
    // A console, not merely a character device: NUL is one too, and no place for a bar.
    const HANDLE handle =
        ::GetStdHandle(stream == StandardStream::Output ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
    DWORD mode = 0;
    return handle != nullptr && handle != INVALID_HANDLE_VALUE &&
           ::GetConsoleMode(handle, &mode) != 0;
}

namespace {

std::atomic<int> gInterruption{0};
// What the second interruption says, made before any can come.
std::string gAgainLine;

// The statuses a POSIX shell would report for the same requests: 128 + SIGINT for Ctrl-C,
// 128 + SIGTERM for everything that asks the program to end.
constexpr int kStatusCtrlC = 130;
constexpr int kStatusTerminate = 143;

// Windows waits about 5 s after a close, logoff or shutdown event before it ends the process
// itself; the handler gives the command most of that to reach its safe point.
constexpr DWORD kGraceMs = 4000;

BOOL WINAPI OnConsoleEvent(DWORD event) {
    int status = 0;
    switch (event) {
        case CTRL_C_EVENT: status = kStatusCtrlC; break;
        case CTRL_BREAK_EVENT:
        case CTRL_CLOSE_EVENT:
        case CTRL_LOGOFF_EVENT:
        case CTRL_SHUTDOWN_EVENT: status = kStatusTerminate; break;
        default: return FALSE;
    }
    int expected = 0;
    if (!gInterruption.compare_exchange_strong(expected, status)) {
        // The second one: the operator means it. Say so, then go.
        DWORD written = 0;
        ::WriteFile(::GetStdHandle(STD_ERROR_HANDLE), gAgainLine.data(),
                    static_cast<DWORD>(gAgainLine.size()), &written, nullptr);
        ::ExitProcess(static_cast<UINT>(expected));
    }
    if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT) {
        // Returning lets Windows end the process at once: wait instead, so the command stops
        // at its safe point and main returns (which ends the process during this wait).
        ::Sleep(kGraceMs);
    }
    return TRUE;
}

}  // namespace

void CatchInterruptions(std::string_view program) {
    gAgainLine = std::string(program) +
                 ": interrupted again: stopped at once; the reader may hold a partial script\n";
    // The handler runs on a thread of its own: it only records, the command polls.
    ::SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
    // Writes to a closed pipe already fail with an error on Windows; nothing to set up.
}

int InterruptionStatus() { return gInterruption.load(); }

void EndAsInterrupted() {
    const int status = gInterruption.load();
    if (status == 0) return;
    // No signals to raise again: the status alone tells a batch file or shell what happened.
    ::ExitProcess(static_cast<UINT>(status));
}

}  // namespace orvane::platform
