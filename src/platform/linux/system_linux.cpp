// Linux: HID through hidapi's hidraw backend, serial ports through termios.
#include <signal.h>
#include <unistd.h>

#include <atomic>

#include <fcntl.h>

#include "platform/linux/hidapi_bus.h"
#include "platform/linux/interruption_wake.h"
#include "platform/linux/termios_serial_port.h"
#include "platform/system.h"

namespace orvane::platform {

std::unique_ptr<HidBus> CreateSystemHidBus() { return CreateHidapiBus(); }

std::unique_ptr<SerialPort> CreateSystemSerialPort() { return CreateTermiosSerialPort(); }

std::string AccessHint() {
    return "Orvane's udev rule " ORVANE_UDEV_RULE_PATH
           " lets the logged-in user open readers: install Orvane (or copy res/70-orvane.rules "
           "from its source there), run 'sudo udevadm control --reload-rules' and replug the "
           "reader.";
}

bool IsTerminal(StandardStream stream) {
    return ::isatty(stream == StandardStream::Output ? STDOUT_FILENO : STDERR_FILENO) == 1;
}

namespace {

std::atomic<int> gInterruption{0};
// The self-pipe that wakes waits in poll() (hot-plug monitors) on the first interruption.
int gWakePipe[2] = {-1, -1};

extern "C" void OnInterruption(int signal) {
    const int status = 128 + signal;
    int expected = 0;
    if (!gInterruption.compare_exchange_strong(expected, status)) {
        ::_exit(expected);  // the second one: the operator means it
    }
    if (gWakePipe[1] >= 0) {
        const char byte = 1;
        [[maybe_unused]] const ssize_t n = ::write(gWakePipe[1], &byte, 1);
    }
}

}  // namespace

void CatchInterruptions() {
    if (gWakePipe[0] < 0 && ::pipe2(gWakePipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        gWakePipe[0] = gWakePipe[1] = -1;  // waits then end at their time-out instead
    }
    struct sigaction action {};
    action.sa_handler = OnInterruption;
    ::sigemptyset(&action.sa_mask);
    // No SA_RESTART: a wait in poll() or a blocking read returns, so the command notices.
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
    // A closed pipe makes the write fail with EPIPE, which the caller reports.
    ::signal(SIGPIPE, SIG_IGN);
}

int InterruptionStatus() { return gInterruption.load(); }

int linux_wake::InterruptionFd() { return gWakePipe[0]; }

}  // namespace orvane::platform
