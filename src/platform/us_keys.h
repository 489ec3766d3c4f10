// The US keyboard's keys for the characters a reader types: what a keyboard-wedge reader sends
// whatever layout the desktop uses. The one table of them: the emulator's and the virtual
// reader's typing come from it (emulator/key_typing.h), and where the system has no US layout of
// its own to ask (Windows may have none installed) the US text of a card comes from it too.
// Pure functions.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "platform/key_capture.h"

namespace orvane::platform {

// Left shift: its Linux key code, and its bit in a boot keyboard report's modifier byte.
inline constexpr std::uint16_t kLeftShiftCode = 42;
inline constexpr std::uint8_t kLeftShiftBit = 0x02;

// The key that types a character on a US layout.
struct UsKey {
    std::uint16_t code = 0;     // Linux key code (platform::KeyEvent::code)
    std::uint8_t hidUsage = 0;  // HID keyboard page usage
    bool shift = false;

    bool operator==(const UsKey&) const = default;
};

// Printable ASCII, '\n' and '\r' (Enter) and '\t' (Tab); nullopt for anything else.
std::optional<UsKey> UsKeyFor(char character);

// What `events` type on a US layout from this table: printable ASCII with either shift held or
// not, letters in the other case under Caps Lock (`locks`), Enter as '\r' and Tab as '\t'; keys
// outside the table type nothing.
std::string UsTableText(std::span<const KeyEvent> events, const LockKeys& locks);

}  // namespace orvane::platform
