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
        std::stable_sort(taps_.begin(), taps_.end(),
                         [](const Tap& a, const Tap& b) { return a.at < b.at; });
    }

    std::string source() const override { return device_.config().path + " (keyboard)"; }
    bool exclusive() const override { return exclusive_; }

    CaptureStatus Read(std::chrono::milliseconds timeout, std::vector<KeyEvent>& events) override {
        const common::Clock::TimePoint deadline = clock_.now() + timeout;
        for (;;) {
            if (!device_.plugged()) return CaptureStatus::Gone;
            const common::Clock::TimePoint now = clock_.now();
            StartDueTaps(now);
            std::size_t given = 0;
            while (!queue_.empty() && queue_.front().time <= now && given < kMaxEventsPerRead) {
                events.push_back(queue_.front());
                queue_.pop_front();
                ++given;
            }
            if (given > 0) return CaptureStatus::Events;
            if (now >= deadline) return CaptureStatus::Timeout;
            common::Clock::TimePoint next = deadline;
            if (!queue_.empty()) next = std::min(next, queue_.front().time);
            if (!taps_.empty()) next = std::min(next, opened_ + taps_.front().at);
            clock_.sleepUntil(next);
        }
    }

private:
    // A card starts typing when its time comes, at the interval the reader holds then.
    void StartDueTaps(common::Clock::TimePoint now) {
        while (!taps_.empty() && opened_ + taps_.front().at <= now) {
            const std::optional<std::uint8_t> held = device_.reader().keyInterval();
            const config::KeyInterval interval =
                held ? config::KeyInterval(*held) : kDefaultKeyInterval;
            const std::vector<KeyEvent> typed =
                TypeText(taps_.front().text, opened_ + taps_.front().at, interval.duration());
            queue_.insert(queue_.end(), typed.begin(), typed.end());
            std::stable_sort(queue_.begin(), queue_.end(),
                             [](const KeyEvent& a, const KeyEvent& b) { return a.time < b.time; });
            taps_.pop_front();
        }
    }

    VirtualDevice& device_;
    common::Clock& clock_;
    bool exclusive_;
    common::Clock::TimePoint opened_;
    std::deque<Tap> taps_;
    std::deque<KeyEvent> queue_;
};

}  // namespace

platform::CaptureOpen EmulatedKeyboards::OpenReaderKeyboard(const std::string& readerPath,
                                                            bool exclusive) {
    for (std::size_t i = 0; i < bus_.size(); ++i) {
        VirtualDevice& device = bus_.device(i);
        const VirtualDeviceConfig& config = device.config();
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
