#include "config/test_read.h"

#include <algorithm>
#include <vector>

namespace orvane::config {

namespace {

using TimePoint = common::Clock::TimePoint;

class Loop {
public:
    Loop(const TestReadOptions& options, const TestReadIo& io)
        : options_(options), io_(io), deadline_(NextDeadline()) {}

    TestReadResult Run() {
        std::vector<platform::KeyEvent> events;
        while (options_.count == 0 || result_.cards < options_.count) {
            if (io_.stop && io_.stop()) return End(TestReadEnd::Interrupted);
            const TimePoint now = io_.clock->now();
            // A card already started may finish after the deadline; NoCard ends the run only
            // between cards.
            if (!assembler_.started() && deadline_ && now >= *deadline_) {
                return End(TestReadEnd::NoCard);
            }
            TimePoint wake = now + kTestReadSlice;
            if (const auto pause = assembler_.PauseEnd()) wake = std::min(wake, *pause);
            if (deadline_ && !assembler_.started()) wake = std::min(wake, *deadline_);
            events.clear();
            // Rounded up: with 0.4 ms left, rounding down would wait 0 ms and spin until the
            // moment came.
            const auto wait = std::chrono::ceil<std::chrono::milliseconds>(
                std::max<common::Clock::Duration>(wake - now, common::Clock::Duration(0)));
            switch (io_.capture->Read(wait, events)) {
                case platform::CaptureStatus::Events:
                    for (const Card& card : assembler_.Feed(events)) Report(card);
                    break;
                case platform::CaptureStatus::Timeout: break;
                case platform::CaptureStatus::Interrupted: return End(TestReadEnd::Interrupted);
                case platform::CaptureStatus::Gone: return End(TestReadEnd::Gone);
                case platform::CaptureStatus::Failed:
                    result_.error = io_.capture->error();
                    return End(TestReadEnd::Failed);
            }
            const auto pause = assembler_.PauseEnd();
            if (pause && io_.clock->now() >= *pause) {
                if (auto card = assembler_.EndByPause()) Report(*card);
            }
        }
        return End(TestReadEnd::Done);
    }

private:
    std::optional<TimePoint> NextDeadline() const {
        if (!options_.timeout) return std::nullopt;
        return io_.clock->now() + *options_.timeout;
    }

    void Report(const Card& card) {
        if (options_.count != 0 && result_.cards >= options_.count) return;
        ++result_.cards;
        io_.card(
            DescribeCard(card, result_.cards, *io_.us, *io_.layout, io_.layoutSource, io_.locks));
        deadline_ = NextDeadline();
    }

    TestReadResult End(TestReadEnd end) {
        result_.end = end;
        return result_;
    }

    const TestReadOptions& options_;
    const TestReadIo& io_;
    CardAssembler assembler_;
    std::optional<TimePoint> deadline_;
    TestReadResult result_;
};

}  // namespace

TestReadResult RunTestRead(const TestReadOptions& options, const TestReadIo& io) {
    return Loop(options, io).Run();
}

}  // namespace orvane::config
