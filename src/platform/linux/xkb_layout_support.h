// The layouts' pure parts on Linux: reading /etc/default/keyboard (Debian's keyboard
// configuration, which the console and a desktop without its own setting use) and the
// X server's rule names. No I/O.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/keyboard_layout.h"

namespace orvane::platform::xkb {

// XKBLAYOUT and XKBVARIANT of a shell-style file ("XKBLAYOUT=\"fr,us\""): the first layout of
// the list and its variant; nullopt when it names no layout.
std::optional<LayoutName> ParseDefaultKeyboard(std::string_view text);

// The _XKB_RULES_NAMES property of the X server's root window: rules, model, layout, variant
// and options, each ended by a zero byte. The first layout and its variant; nullopt when it
// names no layout.
std::optional<LayoutName> ParseRulesNames(std::string_view property);

// The character a dead key shows on its own (dead_acute: U+00B4 ACUTE ACCENT), as desktops show
// a dead key followed by a key it does not combine with; 0 for another keysym.
char32_t DeadKeySpacing(std::uint32_t keysym);

// A layout or variant name as XKB spells them: letters, digits, '_' and '-', at most 64
// characters. Anything else is no layout (and never reaches XKB's include paths).
bool IsLayoutWord(std::string_view word);

}  // namespace orvane::platform::xkb
