// Key capture on Linux: the reader's keyboard is the input event device (/dev/input/eventN)
// of the same USB device as its hidraw node, found through sysfs (libudev) and read through
// evdev. Timestamps are the kernel's, on CLOCK_MONOTONIC (the steady clock's), and the grab
// (EVIOCGRAB) keeps the key strokes from every other reader of the device, the console and the
// desktop included, until the capture is destroyed.
#include <fcntl.h>
#include <libudev.h>
#include <linux/input.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "platform/key_capture.h"
#include "platform/linux/interruption_wake.h"
#include "platform/linux/reader_keyboard_support.h"

namespace orvane::platform {

namespace {

using evdev::InterfaceIdentity;

// One deleter serves all three libudev handle types; each overload drops the reference its UdevPtr
// holds.
struct UdevDeleter {
    void operator()(udev* context) const { udev_unref(context); }
    void operator()(udev_device* device) const { udev_device_unref(device); }
    void operator()(udev_enumerate* enumeration) const { udev_enumerate_unref(enumeration); }
};
template <typename T>
using UdevPtr = std::unique_ptr<T, UdevDeleter>;

// The identity of the HID interface `device` belongs to; nullopt when it is no HID device.
std::optional<InterfaceIdentity> IdentityOf(udev_device* device) {
    // Parents returned by libudev belong to the child device: they must not be unreferenced here,
    // and they are valid only while `device` is.
    udev_device* hid = udev_device_get_parent_with_subsystem_devtype(device, "hid", nullptr);
    if (hid == nullptr) return std::nullopt;
    const char* id = udev_device_get_property_value(hid, "HID_ID");
    const auto ids = id == nullptr ? std::nullopt : evdev::ParseHidId(id);
    if (!ids) return std::nullopt;
    InterfaceIdentity identity;
    const char* node = udev_device_get_devnode(device);
    // libudev returns null for a device without a node, and a std::string must not be built from
    // null. EventDevices drops identities whose node is empty.
    identity.node = node == nullptr ? "" : node;
    identity.vendorId = ids->first;
    identity.productId = ids->second;
    const char* phys = udev_device_get_property_value(hid, "HID_PHYS");
    identity.phys = phys == nullptr ? "" : phys;
    udev_device* usb = udev_device_get_parent_with_subsystem_devtype(device, "usb", "usb_device");
    if (usb != nullptr) identity.usbDevice = udev_device_get_syspath(usb);
    return identity;
}

// Every input event device that is a HID interface.
std::vector<InterfaceIdentity> EventDevices(udev* context) {
    std::vector<InterfaceIdentity> found;
    const UdevPtr<udev_enumerate> enumeration(udev_enumerate_new(context));
    if (!enumeration) return found;
    udev_enumerate_add_match_subsystem(enumeration.get(), "input");
    // The input subsystem also holds the parent inputN devices and nodes such as mouseN; only
    // eventN speaks evdev.
    udev_enumerate_add_match_sysname(enumeration.get(), "event*");
    udev_enumerate_scan_devices(enumeration.get());
    for (udev_list_entry* entry = udev_enumerate_get_list_entry(enumeration.get());
         entry != nullptr; entry = udev_list_entry_get_next(entry)) {
        const UdevPtr<udev_device> device(
            udev_device_new_from_syspath(context, udev_list_entry_get_name(entry)));
        // A device unplugged since the scan yields null here and is passed over.
        if (!device) continue;
        if (auto identity = IdentityOf(device.get()); identity && !identity->node.empty()) {
            found.push_back(std::move(*identity));
        }
    }
    return found;
}

// Bit `bit` of an evdev bit array (EVIOCGBIT, EVIOCGLED).
template <std::size_t N>
bool HasBit(const std::array<unsigned long, N>& bits, unsigned bit) {
    constexpr unsigned kPerWord = 8 * sizeof(unsigned long);
    return bit / kPerWord < N && ((bits[bit / kPerWord] >> (bit % kPerWord)) & 1UL) != 0;
}

// A keyboard that types digits and Enter (not a consumer-control or system-control device).
bool TypesCards(int fd) {
    std::array<unsigned long, (KEY_MAX + 1) / (8 * sizeof(unsigned long)) + 1> bits{};
    if (::ioctl(fd, EVIOCGBIT(EV_KEY, sizeof bits), bits.data()) < 0) return false;
    return HasBit(bits, KEY_ENTER) && HasBit(bits, KEY_1) && HasBit(bits, KEY_0);
}

class EvdevCapture final : public KeyCapture {
public:
    EvdevCapture(int fd, std::string node, bool exclusive)
        : fd_(fd), node_(std::move(node)), exclusive_(exclusive) {}
    ~EvdevCapture() override {
        if (exclusive_) ::ioctl(fd_, EVIOCGRAB, 0);
        ::close(fd_);
    }
    EvdevCapture(const EvdevCapture&) = delete;
    EvdevCapture& operator=(const EvdevCapture&) = delete;

    std::string source() const override { return node_; }
    bool exclusive() const override { return exclusive_; }
    std::string error() const override { return error_; }

    LockKeys lockKeys() const override {
        std::array<unsigned long, (LED_MAX + 1) / (8 * sizeof(unsigned long)) + 1> has{};
        std::array<unsigned long, (LED_MAX + 1) / (8 * sizeof(unsigned long)) + 1> lit{};
        if (::ioctl(fd_, EVIOCGBIT(EV_LED, sizeof has), has.data()) < 0 ||
            ::ioctl(fd_, EVIOCGLED(sizeof lit), lit.data()) < 0) {
            return {std::nullopt, std::nullopt, node_ + ": " + std::strerror(errno)};
        }
        LockKeys locks;
        const auto read = [&](unsigned led) -> std::optional<bool> {
            if (!HasBit(has, led)) return std::nullopt;
            return HasBit(lit, led);
        };
        locks.capsLock = read(LED_CAPSL);
        locks.numLock = read(LED_NUML);
        if (!locks.capsLock || !locks.numLock) {
            locks.error = node_ + " has no " + (locks.capsLock ? "Num Lock" : "Caps Lock") + " LED";
        }
        return locks;
    }

    // Makes one poll and at most one read. Timeout can therefore come before `timeout` has passed,
    // after a signal or a batch without key events, so a caller with a deadline must keep its own
    // time.
    CaptureStatus Read(std::chrono::milliseconds timeout, std::vector<KeyEvent>& events) override {
        pollfd fds[2] = {{fd_, POLLIN, 0}, {linux_wake::InterruptionFd(), POLLIN, 0}};
        // A negative timeout would make poll wait forever, so it becomes 0. The upper bound, about
        // 12 days in milliseconds, keeps the value within an int.
        const int ms = static_cast<int>(std::clamp<long long>(timeout.count(), 0, 1 << 30));
        const int ready = ::poll(fds, fds[1].fd >= 0 ? 2 : 1, ms);
        if (ready < 0) return errno == EINTR ? CaptureStatus::Timeout : Fail(errno);
        // Tested before the keyboard, so key events that arrived together with the interruption
        // stay queued in the kernel for the next Read.
        if ((fds[1].revents & POLLIN) != 0) return CaptureStatus::Interrupted;
        if (ready == 0) return CaptureStatus::Timeout;
        // When POLLIN is set as well, the read below decides, and its ENODEV also ends in Gone.
        if ((fds[0].revents & (POLLHUP | POLLERR)) != 0 && (fds[0].revents & POLLIN) == 0) {
            return CaptureStatus::Gone;
        }
        // One read takes at most 64 records, synchronisation records included; what is left makes
        // the next poll return at once.
        std::array<input_event, 64> buffer{};
        const ssize_t n = ::read(fd_, buffer.data(), sizeof buffer);
        if (n < 0) {
            // The descriptor is non-blocking, so a read that finds nothing gives EAGAIN instead of
            // hanging past the timeout.
            if (errno == EAGAIN || errno == EINTR) return CaptureStatus::Timeout;
            return errno == ENODEV ? CaptureStatus::Gone : Fail(errno);
        }
        const std::size_t count = static_cast<std::size_t>(n) / sizeof(input_event);
        std::size_t given = 0;
        for (std::size_t i = 0; i < count && given < kMaxEventsPerRead; ++i) {
            const input_event& event = buffer[i];
            // Synchronisation and scan-code records travel between the key events and are dropped
            // here. For EV_KEY, 0 is release, 1 press and 2 auto-repeat.
            if (event.type != EV_KEY || event.value < 0 || event.value > 2) continue;
            const auto action = event.value == 0   ? KeyEvent::Action::Release
                                : event.value == 1 ? KeyEvent::Action::Press
                                                   : KeyEvent::Action::Repeat;
            // 12 s and 345678 µs become 12.345678 s on the steady clock's line, which holds
            // because OpenCandidate asks for CLOCK_MONOTONIC.
            const auto since = std::chrono::seconds(event.input_event_sec) +
                               std::chrono::microseconds(event.input_event_usec);
            events.push_back({event.code, action,
                              common::Clock::TimePoint(
                                  std::chrono::duration_cast<common::Clock::Duration>(since))});
            ++given;
        }
        return given > 0 ? CaptureStatus::Events : CaptureStatus::Timeout;
    }

private:
    // Stores the text error() returns; later successful reads do not clear it, so it has meaning
    // only right after Failed.
    CaptureStatus Fail(int error) {
        error_ = node_ + ": " + std::strerror(error);
        return CaptureStatus::Failed;
    }

    int fd_;
    std::string node_;
    bool exclusive_;
    std::string error_;
};

// Opens one candidate; nullopt (fd closed) when it is no keyboard that types cards.
CaptureOpen OpenCandidate(const std::string& node, bool exclusive) {
    const int fd = ::open(node.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return evdev::DescribeKeyboardOpenFailure(node, errno);
    // Checked before the grab, so a device that is not a card-typing keyboard is never taken, even
    // briefly. Gone lets the caller's loop treat it as a mere mismatch.
    if (!TypesCards(fd)) {
        ::close(fd);
        return {nullptr, OpenErrorKind::Gone, node + " types no digits"};
    }
    // The kernel's timestamps on the steady clock's time line, so they compare with now().
    int clock = CLOCK_MONOTONIC;
    ::ioctl(fd, EVIOCSCLOCKID, &clock);
    if (exclusive && ::ioctl(fd, EVIOCGRAB, 1) != 0) {
        // Saved first, because close may overwrite errno. The grab fails with EBUSY when another
        // handle already holds one.
        const int error = errno;
        ::close(fd);
        return evdev::DescribeKeyboardOpenFailure(node, error);
    }
    // From here the capture owns the descriptor and closes it.
    return {std::make_unique<EvdevCapture>(fd, node, exclusive), OpenErrorKind::None, {}};
}

// Keeps no state: each call builds its own udev context and scans afresh, so a replugged reader is
// found under its new nodes. The capture returned holds no udev handle and outlives the context.
class EvdevKeyboards final : public KeyboardSource {
public:
    CaptureOpen OpenReaderKeyboard(const std::string& readerPath, bool exclusive) override {
        const UdevPtr<udev> context(udev_new());
        if (!context) return {nullptr, OpenErrorKind::Other, "libudev is not usable"};
        // "/dev/hidraw3" gives "hidraw3". Without a slash, npos + 1 wraps to 0 and the whole
        // string is used.
        const std::string sysname = readerPath.substr(readerPath.rfind('/') + 1);
        const UdevPtr<udev_device> hidraw(
            udev_device_new_from_subsystem_sysname(context.get(), "hidraw", sysname.c_str()));
        const auto reader = hidraw ? IdentityOf(hidraw.get()) : std::nullopt;
        if (!reader) {
            return {nullptr, OpenErrorKind::Gone,
                    "cannot find the reader at " + readerPath + " in sysfs"};
        }
        const std::vector<InterfaceIdentity> mine =
            evdev::ReaderInterfaces(*reader, EventDevices(context.get()));
        CaptureOpen last{nullptr, OpenErrorKind::Gone,
                         "found no keyboard interface of the reader at " + readerPath +
                             " (no input event device of the same USB device)"};
        // The first candidate that opens wins. Otherwise a refusal is kept over a mismatch: if
        // event5 is denied and event6 types no digits, the caller gets event5's message. Among
        // several refusals the last one is returned.
        for (const InterfaceIdentity& candidate : mine) {
            CaptureOpen opened = OpenCandidate(candidate.node, exclusive);
            if (opened.capture) return opened;
            // A refusal says more than a device that types nothing.
            if (opened.error != OpenErrorKind::Gone || last.error == OpenErrorKind::Gone) {
                last = std::move(opened);
            }
        }
        return last;
    }
};

}  // namespace

std::unique_ptr<KeyboardSource> CreateSystemKeyboardSource() {
    return std::make_unique<EvdevKeyboards>();
}

bool SystemTakesKeyboards() { return true; }

}  // namespace orvane::platform
