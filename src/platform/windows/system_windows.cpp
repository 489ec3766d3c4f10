// Windows: HID through SetupAPI and hid.dll, serial ports through the Win32 comm API.
#include <windows.h>

#include <atomic>

#include "platform/system.h"
#include "platform/windows/hid_bus_windows.h"
#include "platform/windows/serial_port_windows.h"

namespace orvane::platform {

std::unique_ptr<HidBus> CreateSystemHidBus() { return CreateWindowsHidBus(); }

std::unique_ptr<SerialPort> CreateSystemSerialPort() { return CreateWindowsSerialPort(); }

std::string AccessHint() {
    // Windows needs no rule for HID readers: a refusal means something holds the device.
    return "Windows refused access to the reader: close any other program that may hold it "
           "(an older configuration tool, for one), then unplug the reader and plug it in "
           "again.";
}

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
        ::ExitProcess(static_cast<UINT>(expected));  // the second one: the operator means it
    }
    if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT) {
        // Returning lets Windows end the process at once: wait instead, so the command stops
        // at its safe point and main returns (which ends the process during this wait).
        ::Sleep(kGraceMs);
    }
    return TRUE;
}

}  // namespace

void CatchInterruptions() {
    // The handler runs on a thread of its own: it only records, the command polls.
    ::SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
    // Writes to a closed pipe already fail with an error on Windows; nothing to set up.
}

int InterruptionStatus() { return gInterruption.load(); }

}  // namespace orvane::platform
