#include "cli/arguments.h"

namespace orvane::cli {

std::optional<std::uint8_t> ParseInterval(std::string_view text) {
    if (text.empty()) return std::nullopt;
    unsigned value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<unsigned>(c - '0');
        if (value > 255) return std::nullopt;  // also stops long digit strings from overflowing
    }
    return static_cast<std::uint8_t>(value);
}

}  // namespace orvane::cli
