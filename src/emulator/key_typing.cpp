#include "emulator/key_typing.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace orvane::emulator {

namespace {

using platform::KeyEvent;

// Linux key codes of the letters a..z and their HID usages (0x04 + letter).
constexpr std::array<std::uint16_t, 26> kLetterCodes = {30, 48, 46, 32, 18, 33, 34, 35, 23,
                                                        36, 37, 38, 50, 49, 24, 25, 16, 19,
                                                        31, 20, 22, 47, 17, 45, 21, 44};

// The punctuation keys of a US keyboard: unshifted and shifted character, code, usage.
struct Punctuation {
    char plain;
    char shifted;
    std::uint16_t code;
    std::uint8_t usage;
};
constexpr Punctuation kPunctuation[] = {
    {'-', '_', 12, 0x2D},  {'=', '+', 13, 0x2E}, {'[', '{', 26, 0x2F},  {']', '}', 27, 0x30},
    {'\\', '|', 43, 0x31}, {';', ':', 39, 0x33}, {'\'', '"', 40, 0x34}, {'`', '~', 41, 0x35},
    {',', '<', 51, 0x36},  {'.', '>', 52, 0x37}, {'/', '?', 53, 0x38},
};
// The digit row's shifted characters, above 1..9 then 0.
constexpr std::string_view kDigitShifted = "!@#$%^&*()";

std::optional<UsKey> DigitRowKey(char character) {
    int position = -1;  // 0 for the key 1, ..., 9 for the key 0
    bool shift = false;
    if (character >= '1' && character <= '9') position = character - '1';
    if (character == '0') position = 9;
    if (const auto found = kDigitShifted.find(character); found != std::string_view::npos) {
        position = static_cast<int>(found);
        shift = true;
    }
    if (position < 0) return std::nullopt;
    return UsKey{static_cast<std::uint16_t>(2 + position),
                 static_cast<std::uint8_t>(0x1E + position), shift};
}

}  // namespace

std::optional<UsKey> UsKeyFor(char character) {
    if (character >= 'a' && character <= 'z') {
        const int letter = character - 'a';
        return UsKey{kLetterCodes[static_cast<std::size_t>(letter)],
                     static_cast<std::uint8_t>(0x04 + letter), false};
    }
    if (character >= 'A' && character <= 'Z') {
        const int letter = character - 'A';
        return UsKey{kLetterCodes[static_cast<std::size_t>(letter)],
                     static_cast<std::uint8_t>(0x04 + letter), true};
    }
    if (auto key = DigitRowKey(character)) return key;
    switch (character) {
        case '\n':
        case '\r': return UsKey{28, 0x28, false};
        case '\t': return UsKey{15, 0x2B, false};
        case ' ': return UsKey{57, 0x2C, false};
        default: break;
    }
    for (const Punctuation& key : kPunctuation) {
        if (character == key.plain) return UsKey{key.code, key.usage, false};
        if (character == key.shifted) return UsKey{key.code, key.usage, true};
    }
    return std::nullopt;
}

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
