// Checks of orvane-cli's arguments that CLI11 cannot make itself.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace orvane::cli {

// The key interval argument: decimal digits only, 0..255. nullopt for anything else
// (empty, signs, blanks, hex, out of range), so a typo never sends a surprising interval.
std::optional<std::uint8_t> ParseInterval(std::string_view text);

}  // namespace orvane::cli
