/*
 * Turns the cards configured on an emulated reader into timed key events that a caller collects by
 * polling. OpenReaderKeyboard finds the plugged device by path and hands out a capture, whose
 * clock time at construction is the zero point for its cards. Nothing runs in the background: each
 * Read moves due cards from the tap list into the event queue, returns the events whose time has
 * come, or sleeps on the clock until something can be due. Each capture has its own copy of the
 * cards, so opening again types them from the start.
 */
#include "emulator/emulated_keyboards.h"

#include <algorithm>
#include <deque>

#include "emulator/key_typing.h"

namespace orvane::emulator {

namespace {

using platform::CaptureStatus;
using platform::KeyEvent;

class EmulatedCapture final : public platform::KeyCapture {
public:
    EmulatedCapture(VirtualDevice& device, common::Clock& clock, bool exclusive)
        : device_(device), clock_(clock), exclusive_(exclusive), opened_(clock.now()) {
        for (const Tap& tap : device.config().taps) taps_.push_back(tap);
        // StartDueTaps looks only at the front, so the earliest card must stand there; cards with
        // equal times keep their configured order.
        std::stable_sort(taps_.begin(), taps_.end(),
                         [](const Tap& a, const Tap& b) { return a.at < b.at; });
    }

    std::string source() const override { return device_.config().path + " (keyboard)"; }
    bool exclusive() const override { return exclusive_; }
    platform::LockKeys lockKeys() const override {
        const VirtualDeviceConfig& config = device_.config();
        platform::LockKeys locks{config.capsLock, config.numLock, {}};
        if (!locks.capsLock || !locks.numLock) locks.error = "the emulated keyboard hides its LEDs";
        return locks;
    }

    CaptureStatus Read(std::chrono::milliseconds timeout, std::vector<KeyEvent>& events) override {
        const common::Clock::TimePoint deadline = clock_.now() + timeout;
        for (;;) {
            // Checked on every pass, before the queue: once the device is unplugged, keys still
            // queued are not delivered.
            if (!device_.plugged()) return CaptureStatus::Gone;
            const common::Clock::TimePoint now = clock_.now();
            StartDueTaps(now);
            std::size_t given = 0;
            while (!queue_.empty() && queue_.front().time <= now && given < kMaxEventsPerRead) {
                events.push_back(queue_.front());
                queue_.pop_front();
                ++given;
            }
            // Tested before the deadline, so a zero timeout still collects what is already due.
            // Events beyond the limit stay queued for the next Read.
            if (given > 0) return CaptureStatus::Events;
            if (now >= deadline) return CaptureStatus::Timeout;
            // Whatever is left in the queue or the tap list lies after now, so the sleep ends at
            // the nearest of deadline, next key and next card.
            common::Clock::TimePoint next = deadline;
            if (!queue_.empty()) next = std::min(next, queue_.front().time);
            if (!taps_.empty()) next = std::min(next, opened_ + taps_.front().at);
            clock_.sleepUntil(next);
        }
    }

private:
    // A card starts typing when its time comes, at the interval the reader holds then; one
    // tapped while the card before is still being typed waits for it, as a reader does.
    void StartDueTaps(common::Clock::TimePoint now) {
        while (!taps_.empty() && opened_ + taps_.front().at <= now) {
            const Tap& tap = taps_.front();
            const std::optional<std::uint8_t> held = device_.reader().keyInterval();
            const config::KeyInterval interval =
                held ? config::KeyInterval(*held) : kDefaultKeyInterval;
            common::Clock::TimePoint start = opened_ + tap.at;
            // Keeps the queue in time order, which Read relies on. With a 2 ms interval and a last
            // release at 3 ms, a card due at 1 ms starts at 5 ms.
            if (typedUntil_) start = std::max(start, *typedUntil_ + interval.duration());
            TypingStyle style;
            style.hold = tap.hold;
            style.overlap = tap.overlap;
            const std::vector<KeyEvent> typed =
                TypeText(tap.text, start, interval.duration(), style);
            queue_.insert(queue_.end(), typed.begin(), typed.end());
            // A text without any typeable character yields no events and must not move the mark.
            if (!typed.empty()) typedUntil_ = typed.back().time;
            // Removed last, because tap refers to this element.
            taps_.pop_front();
        }
    }

    VirtualDevice& device_;
    common::Clock& clock_;
    bool exclusive_;
    common::Clock::TimePoint opened_;
    std::deque<Tap> taps_;
    std::deque<KeyEvent> queue_;
    std::optional<common::Clock::TimePoint> typedUntil_;  // the last event typed so far
};

}  // namespace

platform::CaptureOpen EmulatedKeyboards::OpenReaderKeyboard(const std::string& readerPath,
                                                            bool exclusive) {
    for (std::size_t i = 0; i < bus_.size(); ++i) {
        VirtualDevice& device = bus_.device(i);
        const VirtualDeviceConfig& config = device.config();
        // An unplugged device is passed over, so its path ends as "no such reader".
        if (config.path != readerPath || !device.plugged()) continue;
        if (!config.isReader) {
            return {nullptr, platform::OpenErrorKind::Gone,
                    readerPath + " has no keyboard interface"};
        }
        switch (config.openError) {
            case platform::OpenErrorKind::None: break;
            case platform::OpenErrorKind::PermissionDenied:
                return {nullptr, config.openError,
                        "permission denied: the keyboard of " + readerPath};
            default:
                return {nullptr, config.openError, "cannot open the keyboard of " + readerPath};
        }
        return {std::make_unique<EmulatedCapture>(device, clock_, exclusive),
                platform::OpenErrorKind::None,
                {}};
    }
    return {nullptr, platform::OpenErrorKind::Gone, "no such reader: " + readerPath};
}

}  // namespace orvane::emulator
