// The key interval: the pause a reader makes between the key strokes it types, as
// SetKeyInterval carries it, one byte counting steps of 10 ms. The step, the range and how a
// setting is shown live here, so the command line, the window, the test read and the emulator
// cannot disagree about what "5" means.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace orvane::config {

class KeyInterval {
public:
    // One step of the setting, and the largest setting the byte holds.
    static constexpr std::chrono::milliseconds kUnit{10};
    static constexpr std::uint8_t kMaxUnits = 255;

    constexpr KeyInterval() = default;
    constexpr explicit KeyInterval(std::uint8_t units) : units_(units) {}

    // A setting as an operator types it: decimal digits only, 0..255. nullopt for anything else
    // (empty, signs, blanks, hex, out of range), so a typo never sends a surprising interval.
    static std::optional<KeyInterval> Parse(std::string_view text);
    // The setting nearest a pause measured between key strokes (ties away from zero), clamped
    // to 0..255.
    static KeyInterval Nearest(double milliseconds);
    // `units` clamped to 0..255 (a spin box's value, a field stepped past its ends).
    static KeyInterval Clamped(int units);

    constexpr std::uint8_t units() const { return units_; }
    constexpr std::chrono::milliseconds duration() const { return kUnit * units_; }

    // "key interval 5 (50 ms)".
    std::string Text() const;
    // "units of 10 ms": what a number given for the setting counts, for help texts and errors.
    static std::string UnitText();

    friend constexpr bool operator==(KeyInterval, KeyInterval) = default;

private:
    std::uint8_t units_ = 0;
};

}  // namespace orvane::config
