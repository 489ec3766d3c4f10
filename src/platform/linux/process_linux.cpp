// Linux: terminals and the operator's interruptions (SIGINT, SIGTERM, SIGHUP).
#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>

#include "common/exit_status.h"
#include "platform/linux/interruption_wake.h"
#include "platform/process.h"

namespace orvane::platform {

std::vector<std::string> ProgramArguments(int argc, char** argv) {
    // Arguments are bytes here; a UTF-8 locale makes them UTF-8.
    return argc > 1 ? std::vector<std::string>(argv + 1, argv + argc) : std::vector<std::string>();
}

bool ConsoleClosesWithProgram() { return false; }

namespace {

int FdOf(StandardStream stream) {
    switch (stream) {
        case StandardStream::Input: return STDIN_FILENO;
        case StandardStream::Output: return STDOUT_FILENO;
        case StandardStream::Error: return STDERR_FILENO;
    }
    return STDERR_FILENO;
}

}  // namespace

bool IsTerminal(StandardStream stream) { return ::isatty(FdOf(stream)) == 1; }

std::size_t TerminalColumns(StandardStream stream) {
    struct winsize size {};
    if (::ioctl(FdOf(stream), TIOCGWINSZ, &size) != 0) return 0;
    return size.ws_col;
}

const char* EndOfInputKeys() { return "Ctrl-D"; }

namespace {

constexpr int kCaught[] = {SIGINT, SIGTERM, SIGHUP};
// A caught signal ends the program with 128 + its number, as the shell would report its death.
static_assert(128 + SIGINT == common::kExitInterrupted);
static_assert(128 + SIGTERM == common::kExitTerminated);
static_assert(128 + SIGHUP == common::kExitHangUp);

constexpr InterruptionKind kKinds[] = {
    {common::kExitInterrupted, "interrupted (Ctrl-C)", "Interrupted by Ctrl-C (SIGINT)"},
    {common::kExitTerminated, "terminated (SIGTERM)", "Terminated (SIGTERM)"},
    {common::kExitHangUp, "the terminal closed (SIGHUP)", "The terminal closed (SIGHUP)"},
};

std::atomic<int> gSignal{0};
// The self-pipe that wakes waits in poll() (hot-plug monitors) on the first interruption.
int gWakePipe[2] = {-1, -1};
// "PROGRAM: interrupted again: ...\n", made before any signal can come: the handler may only
// write it.
std::array<char, 160> gAgainLine{};
std::size_t gAgainLength = 0;

extern "C" void OnInterruption(int signal) {
    int expected = 0;
    if (!gSignal.compare_exchange_strong(expected, signal)) {
        // The second one: the operator means it. Say so, then die of the signal.
        [[maybe_unused]] const ssize_t said =
            ::write(STDERR_FILENO, gAgainLine.data(), gAgainLength);
        ::signal(signal, SIG_DFL);
        // The signal is blocked while its handler runs: let it through, so it ends us now.
        sigset_t set;
        ::sigemptyset(&set);
        ::sigaddset(&set, signal);
        ::raise(signal);
        ::sigprocmask(SIG_UNBLOCK, &set, nullptr);
        ::_exit(128 + signal);
    }
    if (gWakePipe[1] >= 0) {
        const char byte = 1;
        [[maybe_unused]] const ssize_t n = ::write(gWakePipe[1], &byte, 1);
    }
}

}  // namespace

void CatchInterruptions(std::string_view program) {
    constexpr std::string_view kAgain =
        ": interrupted again: stopped at once; the reader may hold a partial script\n";
    const std::size_t name = std::min(program.size(), gAgainLine.size() - kAgain.size());
    std::memcpy(gAgainLine.data(), program.data(), name);
    std::memcpy(gAgainLine.data() + name, kAgain.data(), kAgain.size());
    gAgainLength = name + kAgain.size();

    if (gWakePipe[0] < 0 && ::pipe2(gWakePipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        gWakePipe[0] = gWakePipe[1] = -1;  // waits then end at their time-out instead
    }
    struct sigaction action {};
    action.sa_handler = OnInterruption;
    ::sigemptyset(&action.sa_mask);
    // No SA_RESTART: a wait in poll() or a blocking read returns, so the command notices.
    for (const int signal : kCaught) ::sigaction(signal, &action, nullptr);
    // A closed pipe makes the write fail with EPIPE, and a file past the size limit with EFBIG;
    // the caller reports either.
    ::signal(SIGPIPE, SIG_IGN);
    ::signal(SIGXFSZ, SIG_IGN);
}

int InterruptionStatus() {
    const int signal = gSignal.load();
    return signal == 0 ? 0 : 128 + signal;
}

void EndAsInterrupted() {
    const int signal = gSignal.load();
    if (signal == 0) return;
    ::signal(signal, SIG_DFL);
    ::raise(signal);
    // Blocked or ignored by whoever started us: end with the status the shell would show.
    ::_exit(128 + signal);
}

std::span<const InterruptionKind> InterruptionKinds() { return kKinds; }

int linux_wake::InterruptionFd() { return gWakePipe[0]; }

}  // namespace orvane::platform
