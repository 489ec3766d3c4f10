#include "emulator/key_typing.h"

#include <algorithm>

namespace orvane::emulator {

using platform::KeyEvent;
using platform::UsKey;
using platform::UsKeyFor;

std::vector<KeyEvent> TypeText(std::string_view text, common::Clock::TimePoint start,
                               common::Clock::Duration interval, const TypingStyle& style) {
    const common::Clock::Duration hold = style.hold.value_or(
        std::min<common::Clock::Duration>(interval / 2, std::chrono::milliseconds(5)));
    std::vector<KeyEvent> events;
    const auto release = [&](const UsKey& key, common::Clock::TimePoint at) {
        events.push_back({key.code, KeyEvent::Action::Release, at});
        if (key.shift) events.push_back({kLeftShiftCode, KeyEvent::Action::Release, at});
    };
    common::Clock::TimePoint at = start;
    std::optional<UsKey> held;  // with overlap: the key still down when the next one comes
    for (const char character : text) {
        const auto key = UsKeyFor(character);
        if (!key) continue;
        // No key is pressed twice without a release between: the same key again is let go
        // first, even where the others overlap.
        if (held && held->code == key->code) {
            release(*held, at);
            held.reset();
        }
        if (key->shift) events.push_back({kLeftShiftCode, KeyEvent::Action::Press, at});
        events.push_back({key->code, KeyEvent::Action::Press, at});
        if (style.overlap) {
            if (held) release(*held, at);
            held = key;
        } else {
            release(*key, at + hold);
        }
        at += interval;
    }
    if (held) release(*held, at - interval + hold);
    if (!style.overlap) {
        // A hold longer than the interval releases a key after the next one's press.
        std::stable_sort(events.begin(), events.end(),
                         [](const KeyEvent& a, const KeyEvent& b) { return a.time < b.time; });
    }
    return events;
}

}  // namespace orvane::emulator
