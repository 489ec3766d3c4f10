/*
 * Turns typed text, a measured pause or a plain integer into the one-byte setting, and the setting
 * into words. Typed text that does not fit is refused, while the two numeric routes stop at the
 * ends of the range.
 */
#include "config/key_interval.h"

#include <algorithm>
#include <cmath>

namespace orvane::config {

std::optional<KeyInterval> KeyInterval::Parse(std::string_view text) {
    if (text.empty()) return std::nullopt;
    unsigned value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        // The value before this step is at most 255, so it reaches at most 2559 here. Leading
        // zeros pass: "007" gives 7.
        value = value * 10 + static_cast<unsigned>(c - '0');
        // Also stops a long digit string from overflowing.
        if (value > kMaxUnits) return std::nullopt;
    }
    return KeyInterval(static_cast<std::uint8_t>(value));
}

KeyInterval KeyInterval::Nearest(double milliseconds) {
    // Rounded before it is clamped: 45 ms is 4.5 steps and becomes 5; 3000 ms is 300 steps and
    // becomes 255.
    const double units = std::round(milliseconds / static_cast<double>(kUnit.count()));
    // NaN compares false both ways and ends up 0, as a negative pause does.
    return KeyInterval(
        static_cast<std::uint8_t>(units > 0 ? std::min<double>(units, kMaxUnits) : 0));
}

KeyInterval KeyInterval::Clamped(int units) {
    return KeyInterval(static_cast<std::uint8_t>(std::clamp<int>(units, 0, kMaxUnits)));
}

std::string KeyInterval::Text() const {
    return "key interval " + std::to_string(units_) + " (" + std::to_string(duration().count()) +
           " ms)";
}

std::string KeyInterval::UnitText() { return "units of " + std::to_string(kUnit.count()) + " ms"; }

}  // namespace orvane::config
