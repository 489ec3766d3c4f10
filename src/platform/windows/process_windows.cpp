// Windows: arguments, consoles and the operator's interruptions (console control events).
#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include <atomic>
#include <string>

#include "platform/process.h"
#include "platform/windows/interruption_windows.h"
#include "platform/windows/process_support_windows.h"
#include "platform/windows/win32_text.h"

namespace orvane::platform {

std::vector<std::string> ProgramArguments(int argc, char** argv) {
    // main() had its arguments converted to the ANSI code page, which turns what it cannot
    // spell into '?'. The UTF-16 command line still has them whole; CommandLineToArgvW splits
    // it by Windows' quoting rules.
    int count = 0;
    LPWSTR* wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    if (wide == nullptr) {
        return argc > 1 ? std::vector<std::string>(argv + 1, argv + argc)
                        : std::vector<std::string>();
    }
    std::vector<std::string> arguments;
    for (int i = 1; i < count; ++i) arguments.push_back(win32::Narrow(wide[i]));
    ::LocalFree(static_cast<HLOCAL>(wide));
    return arguments;
}

bool ConsoleClosesWithProgram() {
    // Two slots: whether anyone besides this process is attached is all that matters, and a
    // list too small for every process still returns the count.
    DWORD processes[2] = {};
    const DWORD count = ::GetConsoleProcessList(processes, 2);
    return windows::ConsoleIsTheProgramsOwn(count, ::GetConsoleWindow() != nullptr);
}

namespace {

HANDLE HandleOf(StandardStream stream) {
    switch (stream) {
        case StandardStream::Input: return ::GetStdHandle(STD_INPUT_HANDLE);
        case StandardStream::Output: return ::GetStdHandle(STD_OUTPUT_HANDLE);
        case StandardStream::Error: return ::GetStdHandle(STD_ERROR_HANDLE);
    }
    return nullptr;
}

}  // namespace

bool IsTerminal(StandardStream stream) {
    // A console, not merely a character device: NUL is one too, and no place for a bar.
    const HANDLE handle = HandleOf(stream);
    DWORD mode = 0;
    return handle != nullptr && handle != INVALID_HANDLE_VALUE &&
           ::GetConsoleMode(handle, &mode) != 0;
}

std::size_t TerminalColumns(StandardStream stream) {
    // The window's width, not the screen buffer's, which may be far wider and scrolls.
    CONSOLE_SCREEN_BUFFER_INFO info{};
    const HANDLE handle = HandleOf(stream);
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE ||
        ::GetConsoleScreenBufferInfo(handle, &info) == 0) {
        return 0;
    }
    const int columns = info.srWindow.Right - info.srWindow.Left + 1;
    return columns > 0 ? static_cast<std::size_t>(columns) : 0;
}

const char* EndOfInputKeys() { return "Ctrl-Z Enter"; }

namespace {

std::atomic<int> gInterruption{0};
// Set with the first interruption, for waits on kernel objects (windows_wake).
HANDLE gWakeEvent = nullptr;
// What the second interruption says, made before any can come.
std::string gAgainLine;

// Windows waits about 5 s after a close event before it ends the process itself; the handler
// gives the command most of that to reach its safe point. A report waits at most 1 s, so the
// command gets there in time.
constexpr DWORD kGraceMs = 4000;

BOOL WINAPI OnConsoleEvent(DWORD event) {
    const int status = windows::StatusForConsoleEvent(event);
    if (status == 0) return FALSE;
    int expected = 0;
    if (!gInterruption.compare_exchange_strong(expected, status)) {
        // The second one: the operator means it. Say so, then go.
        DWORD written = 0;
        ::WriteFile(::GetStdHandle(STD_ERROR_HANDLE), gAgainLine.data(),
                    static_cast<DWORD>(gAgainLine.size()), &written, nullptr);
        ::ExitProcess(static_cast<UINT>(expected));
    }
    if (gWakeEvent != nullptr) ::SetEvent(gWakeEvent);
    if (event == CTRL_CLOSE_EVENT) {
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
    if (gWakeEvent == nullptr) gWakeEvent = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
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

std::span<const InterruptionKind> InterruptionKinds() {
    return windows::ConsoleInterruptionKinds();
}

HANDLE windows_wake::InterruptionEvent() { return gWakeEvent; }

}  // namespace orvane::platform
