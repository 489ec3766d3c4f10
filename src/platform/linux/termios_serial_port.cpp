#include "platform/linux/termios_serial_port.h"

#include <sys/stat.h>
#include "platform/linux/node_lock.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <optional>

namespace orvane::platform {

namespace {

using Clock = std::chrono::steady_clock;
using Millis = std::chrono::milliseconds;

std::string ErrnoText(int err) {
    return std::strerror(err);
}

// Milliseconds left until `deadline` (rounded up), clamped to what poll() takes; none = wait
// without limit.
int PollWait(std::optional<Clock::time_point> deadline) {
    if (!deadline) {
        return -1;
    }
    const auto left = std::chrono::ceil<Millis>(*deadline - Clock::now()).count();
    if (left <= 0) {
        return 0;
    }
    return left > INT_MAX ? INT_MAX : static_cast<int>(left);
}

// The earlier of two optional deadlines.
std::optional<Clock::time_point> Earliest(std::optional<Clock::time_point> a,
                                          std::optional<Clock::time_point> b) {
    if (!a) {
        return b;
    }
    if (!b) {
        return a;
    }
    return *a < *b ? a : b;
}

// multiplier * count + constant from now, or none when both are 0 (no limit).
std::optional<Clock::time_point> TotalDeadline(Clock::time_point start, std::uint32_t multiplier,
                                               std::uint32_t constant, std::size_t count) {
    if (multiplier == 0 && constant == 0) {
        return std::nullopt;
    }
    // multiplier * count can exceed what the clock holds in nanoseconds (and even 64 bits):
    // cap it at about 31 years, which no line ever waits out.
    constexpr unsigned long long kLongestWaitMs = 1'000'000'000'000ULL;
    const unsigned long long perByte = multiplier;
    const unsigned long long ms =
        perByte != 0 && count > (kLongestWaitMs - constant) / perByte
            ? kLongestWaitMs
            : perByte * count + constant;
    return start + Millis(static_cast<Millis::rep>(ms));
}

// A terminal device in raw mode. The descriptor is non-blocking throughout: every wait is a
// poll() bounded by the time-outs in force, so no read or write outlives them.
class TermiosSerialPort final : public SerialPort {
public:
    ~TermiosSerialPort() override { close(); }

    bool open(const std::string& name) override {
        close();
        // O_NONBLOCK so that opening a modem line does not wait for carrier.
        openError_ = OpenErrorKind::Other;
        const int fd = ::open(name.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0) {
            const int err = errno;
            lastError_ = name + ": " + ErrnoText(err);
            openError_ = OpenKind(err);
            return false;
        }
        if (!configure(fd, name)) {
            ::close(fd);
            return false;
        }
        fd_ = fd;
        openError_ = OpenErrorKind::None;
        timeouts_ = CommTimeouts{};
        return true;
    }

    OpenErrorKind openError() const override { return openError_; }
    bool readFailed() const override { return readFailed_; }

    bool isOpen() const override { return fd_ >= 0; }

    void close() override {
        if (fd_ < 0) {
            return;
        }
        // The exclusive flag belongs to the terminal, not to our descriptor: drop it so the
        // next opener is not refused. The lock goes with the descriptor.
        ::ioctl(fd_, TIOCNXCL);
        ::close(fd_);
        fd_ = -1;
    }

    bool setupQueues(std::uint32_t, std::uint32_t) override {
        // The kernel sizes terminal queues itself; there is nothing to ask for.
        return requireOpen();
    }

    bool getTimeouts(CommTimeouts& out) override {
        if (!requireOpen()) {
            return false;
        }
        out = timeouts_;
        return true;
    }

    bool setTimeouts(const CommTimeouts& timeouts) override {
        if (!requireOpen()) {
            return false;
        }
        timeouts_ = timeouts;
        return true;
    }

    bool purge(std::uint32_t flags) override {
        if (!requireOpen()) {
            return false;
        }
        const bool rx = (flags & (kPurgeRxAbort | kPurgeRxClear)) != 0;
        const bool tx = (flags & (kPurgeTxAbort | kPurgeTxClear)) != 0;
        if (!rx && !tx) {
            return true;
        }
        const int queue = rx && tx ? TCIOFLUSH : (rx ? TCIFLUSH : TCOFLUSH);
        if (::tcflush(fd_, queue) != 0) {
            lastError_ = ErrnoText(errno);
            return false;
        }
        return true;
    }

    std::size_t write(std::span<const std::uint8_t> bytes) override {
        if (!requireOpen()) {
            return 0;
        }
        const auto deadline =
            TotalDeadline(Clock::now(), timeouts_.WriteTotalTimeoutMultiplier,
                          timeouts_.WriteTotalTimeoutConstant, bytes.size());
        std::size_t written = 0;
        while (written < bytes.size()) {
            const ssize_t n = ::write(fd_, bytes.data() + written, bytes.size() - written);
            if (n > 0) {
                written += static_cast<std::size_t>(n);
                continue;
            }
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
                lastError_ = ErrnoText(errno);
                break;
            }
            // Output queue full: wait for room, within the write time-outs.
            const int ready = waitFor(POLLOUT, deadline);
            if (ready <= 0) {
                if (ready == 0) {
                    lastError_ = "write timed out";
                }
                break;
            }
        }
        return written;
    }

    std::size_t read(std::span<std::uint8_t> out) override {
        readFailed_ = false;
        if (!requireOpen() || out.empty()) {
            return 0;
        }
        const CommTimeouts t = timeouts_;
        const bool anyByteEnds = t.ReadIntervalTimeout == kMaxDword;
        const bool returnAtOnce = anyByteEnds && t.ReadTotalTimeoutMultiplier == 0 &&
                                  t.ReadTotalTimeoutConstant == 0;
        const bool intervalLimit = !anyByteEnds && t.ReadIntervalTimeout != 0;
        const auto total = TotalDeadline(Clock::now(), t.ReadTotalTimeoutMultiplier,
                                         t.ReadTotalTimeoutConstant, out.size());

        std::size_t got = 0;
        std::optional<Clock::time_point> gapDeadline;
        bool hungUp = false;
        while (got < out.size()) {
            const ssize_t n = ::read(fd_, out.data() + got, out.size() - got);
            if (n > 0) {
                got += static_cast<std::size_t>(n);
                if (anyByteEnds) {
                    break;
                }
                if (intervalLimit) {
                    gapDeadline = Clock::now() + Millis(t.ReadIntervalTimeout);
                }
                continue;
            }
            if (n == 0) {
                hungUp = true;  // the other end hung up
                break;
            }
            if (errno == EINTR) {
                continue;
            }
            if (errno != EAGAIN && errno != EWOULDBLOCK) {
                // An adapter pulled out fails its reads (EIO): that is no silent reader.
                lastError_ = ErrnoText(errno);
                readFailed_ = got == 0;
                break;
            }
            if (returnAtOnce || hungUp) {
                break;  // nothing there, and (after a hang-up) nothing coming
            }
            short revents = 0;
            const int ready = waitFor(POLLIN, Earliest(total, gapDeadline), &revents);
            if (ready <= 0) {
                break;  // time-out or error: hand back what arrived
            }
            hungUp = (revents & (POLLHUP | POLLERR)) != 0 && (revents & POLLIN) == 0;
        }
        // A line that hung up (its adapter pulled out) is no silent reader either.
        if (hungUp && got == 0) {
            lastError_ = "the port hung up: its device went away";
            readFailed_ = true;
        }
        return got;
    }

    std::string lastError() const override { return lastError_; }

private:
    bool configure(int fd, const std::string& name) {
        // Exclusive, as the port's only user: TIOCEXCL refuses later opens of the terminal
        // (except by root), the lock refuses other cooperating openers, root included.
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const int err = errno;
            if (err == EWOULDBLOCK) {
                openError_ = OpenErrorKind::Busy;
                std::string holder;
                struct stat st {};
                if (::fstat(fd, &st) == 0) holder = linux_node::LockHolder(st.st_dev, st.st_ino);
                // As a busy HID reader is described: "PATH, held by pid N (PROGRAM)".
                lastError_ = name + ", held by " + (holder.empty() ? "another program" : holder);
            } else {
                lastError_ = name + ": " + ErrnoText(err);
            }
            return false;
        }
        if (::ioctl(fd, TIOCEXCL) != 0) {
            const int err = errno;
            lastError_ = name + ": " + ErrnoText(err);
            if (err == EBUSY) openError_ = OpenErrorKind::Busy;
            return false;
        }
        termios tio{};
        if (::tcgetattr(fd, &tio) != 0) {
            lastError_ = name + ": " + ErrnoText(errno);
            ::ioctl(fd, TIOCNXCL);
            return false;
        }
        // Raw 8N1, receiver on, modem lines ignored; the baud rate stays as it is.
        ::cfmakeraw(&tio);
        tio.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | CSTOPB);
#ifdef CRTSCTS
        tio.c_cflag &= ~static_cast<tcflag_t>(CRTSCTS);
#endif
        tio.c_cflag |= CS8 | CLOCAL | CREAD;
        // VMIN 1: with the descriptor non-blocking, an empty queue reads as EAGAIN and only a
        // hang-up reads as 0 (VMIN 0 would make both read 0).
        tio.c_cc[VMIN] = 1;
        tio.c_cc[VTIME] = 0;
        if (::tcsetattr(fd, TCSANOW, &tio) != 0) {
            lastError_ = name + ": " + ErrnoText(errno);
            ::ioctl(fd, TIOCNXCL);
            return false;
        }
        return true;
    }

    bool requireOpen() {
        if (fd_ >= 0) {
            return true;
        }
        lastError_ = "the port is not open";
        return false;
    }

    // poll() for `events` until `deadline` (none: no limit), through signals and waits
    // longer than poll() can take. 1 ready (poll's revents in *revents), 0 time-out, -1 error.
    int waitFor(short events, std::optional<Clock::time_point> deadline,
                short* revents = nullptr) {
        for (;;) {
            pollfd p{fd_, events, 0};
            const int wait = PollWait(deadline);
            const int r = ::poll(&p, 1, wait);
            if (r > 0) {
                if (revents != nullptr) {
                    *revents = p.revents;
                }
                if ((p.revents & POLLNVAL) != 0) {
                    lastError_ = ErrnoText(EBADF);
                    return -1;
                }
                // Data, hang-up or error: the next read or write tells which.
                return 1;
            }
            if (r < 0) {
                if (errno == EINTR) {
                    continue;
                }
                lastError_ = ErrnoText(errno);
                return -1;
            }
            if (wait == 0 || PollWait(deadline) == 0) {
                return 0;
            }
            // A wait longer than poll() takes ran out: go round again.
        }
    }

    static OpenErrorKind OpenKind(int err) {
        switch (err) {
        case ENOENT: case ENODEV: case ENXIO: case ENOTDIR: return OpenErrorKind::Gone;
        case EACCES: case EPERM: return OpenErrorKind::PermissionDenied;
        case EBUSY: return OpenErrorKind::Busy;  // TIOCEXCL held by another opener
        default: return OpenErrorKind::Other;
        }
    }

    int fd_ = -1;
    bool readFailed_ = false;
    OpenErrorKind openError_ = OpenErrorKind::None;
    CommTimeouts timeouts_{};
    std::string lastError_;
};

}  // namespace

std::unique_ptr<SerialPort> CreateTermiosSerialPort() {
    return std::make_unique<TermiosSerialPort>();
}

}  // namespace orvane::platform
