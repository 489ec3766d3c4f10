#include "platform/us_keys.h"

#include <array>
#include <string_view>

namespace orvane::platform {

namespace {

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

namespace {

constexpr std::uint16_t kRightShiftCode = 54;
constexpr std::uint16_t kCapsLockCode = 58;

// The character `code` types on a US layout, shifted or not; 0 for none. Enter types '\r' and
// Tab '\t', as the US layouts of the systems do.
char UsCharacter(std::uint16_t code, bool shifted) {
    // Built once from UsKeyFor, so the table is written down once.
    static const auto kTable = [] {
        std::array<std::array<char, 2>, 128> table{};
        for (int c = 1; c < 0x7F; ++c) {
            const auto key = UsKeyFor(static_cast<char>(c));
            if (key && key->code < table.size() && c != '\n') {
                table[key->code][key->shift ? 1 : 0] = static_cast<char>(c);
            }
        }
        return table;
    }();
    if (code >= kTable.size()) return 0;
    const char plain = kTable[code][0];
    // Enter, Tab and space type the same with shift.
    return shifted && kTable[code][1] != 0 ? kTable[code][1] : plain;
}

}  // namespace

std::string UsTableText(std::span<const KeyEvent> events, const LockKeys& locks) {
    std::string text;
    bool left = false;
    bool right = false;
    bool caps = locks.capsLock.value_or(false);
    for (const KeyEvent& event : events) {
        const bool down = event.action != KeyEvent::Action::Release;
        if (event.code == kLeftShiftCode) left = down;
        if (event.code == kRightShiftCode) right = down;
        if (event.action != KeyEvent::Action::Press && event.action != KeyEvent::Action::Repeat) {
            continue;
        }
        if (event.code == kCapsLockCode) {
            if (event.action == KeyEvent::Action::Press) caps = !caps;
            continue;
        }
        const bool letter =
            UsCharacter(event.code, false) >= 'a' && UsCharacter(event.code, false) <= 'z';
        const char typed = UsCharacter(event.code, (left || right) != (letter && caps));
        if (typed != 0) text += typed;
    }
    return text;
}

}  // namespace orvane::platform
