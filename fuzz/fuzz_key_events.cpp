// A test read takes whatever key events a reader's keyboard sends: arbitrary codes, actions
// and times (backwards too), in any order and number. Four bytes an event: code (2, little
// endian), action (mod 3), time step in ms (signed). Each event stream is cut into cards, its
// pauses ended, timed (intervals and holds) and named; the rest of the input is shown as typed
// text and read as a card's number. Nothing may crash, overflow or grow without bound.
#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "config/key_reading.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace orvane;
    std::vector<platform::KeyEvent> events;
    common::Clock::TimePoint at{};
    std::size_t i = 0;
    for (; i + 4 <= size && events.size() < 4096; i += 4) {
        const auto code = static_cast<std::uint16_t>(data[i] | (data[i + 1] << 8));
        const auto action = static_cast<platform::KeyEvent::Action>(data[i + 2] % 3);
        at += std::chrono::milliseconds(static_cast<std::int8_t>(data[i + 3]));
        events.push_back({code, action, at});
    }
    config::CardAssembler assembler;
    for (std::size_t start = 0; start < events.size(); start += 7) {
        const std::size_t end = std::min(events.size(), start + 7);
        const std::vector<platform::KeyEvent> slice(
            events.begin() + static_cast<std::ptrdiff_t>(start),
            events.begin() + static_cast<std::ptrdiff_t>(end));
        for (const config::Card& card : assembler.Feed(slice)) {
            (void)config::MeasureTiming(card.strokes);
            (void)config::MeasureHolds(card.strokes, card.releases);
            for (const std::uint16_t key : card.keys) (void)config::KeyPositionName(key);
        }
        if (const auto pause = assembler.PauseEnd(); pause && at >= *pause) {
            if (auto card = assembler.EndByPause()) (void)config::MeasureTiming(card->strokes);
        }
    }
    const std::string_view rest(reinterpret_cast<const char*>(data) + i, size - i);
    (void)config::LayoutWarning("fr", rest, config::ShownTypedText(rest));
    if (const auto number = config::ReadCardNumber(rest)) (void)config::CardNumberText(*number);
    return 0;
}
