// How a reader types: every character of a card as the key strokes of a US keyboard, which is
// what a keyboard-wedge reader sends whatever layout the desktop uses. Shared by the emulator's
// readers and orvane-uhid-reader (which needs the keys' HID usages as well). Pure functions.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "common/clock.h"
#include "config/key_interval.h"
#include "platform/key_capture.h"
#include "platform/us_keys.h"

namespace orvane::emulator {

// The key interval a virtual reader types at until SetKeyInterval sets one.
inline constexpr config::KeyInterval kDefaultKeyInterval{2};

// The US keys of the characters a reader types: the one table of them is the platform's.
using platform::kLeftShiftBit;
using platform::kLeftShiftCode;
using platform::UsKey;
using platform::UsKeyFor;

// How a reader holds its keys.
struct TypingStyle {
    // From a key's press to its release; nullopt: half the interval, at most 5 ms.
    std::optional<common::Clock::Duration> hold;
    // Each key is released only right after the next one is pressed (at the same instant,
    // after it), as some readers do; the last key `hold` after its press. The same key twice
    // is let go before it is pressed again, as on any keyboard.
    bool overlap = false;
};

// The key events of typing `text` from `start`, one key stroke every `interval`: per character
// (shift pressed), the key pressed, the key released as `style` says, (shift released with it).
// Characters without a key are left out. Events in time order.
std::vector<platform::KeyEvent> TypeText(std::string_view text, common::Clock::TimePoint start,
                                         common::Clock::Duration interval,
                                         const TypingStyle& style = {});

}  // namespace orvane::emulator
