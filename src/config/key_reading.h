// A test read, the pure part: the key events a reader typed, cut into cards, their key
// positions, the time between key strokes and the key interval setting it implies, and the
// warning when the desktop's layout turns the reader's keys into other characters. No I/O: the
// events come from a platform::KeyCapture, the texts from a platform::KeyboardLayout.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/clock.h"
#include "config/card_number.h"
#include "config/key_interval.h"
#include "platform/key_capture.h"
#include "platform/keyboard_layout.h"

namespace orvane::config {

// What ended a card: the reader's terminator key, or a pause.
enum class CardEnd { Enter, Tab, Pause };
// "Enter", "Tab", "pause".
const char* CardEndName(CardEnd end);

// How one key stroke of a card was let go: its key's release, where that came within the card
// (the terminator's never does: the card ends at its press, so a card is reported without
// waiting for it), and whether it was pressed while the key of an earlier stroke was still held
// (an overlap, which some remote desktops lose or double).
struct StrokeRelease {
    std::optional<common::Clock::TimePoint> release;
    bool overlapped = false;

    bool operator==(const StrokeRelease&) const = default;
};

// One card's key strokes.
struct Card {
    // Every event of the card but the terminator's, in order (presses, releases, modifiers):
    // what a layout turns into text.
    std::vector<platform::KeyEvent> events;
    // The positions of the keys that type (modifiers and the terminator left out), in order.
    std::vector<std::uint16_t> keys;
    CardEnd end = CardEnd::Pause;
    // When each key stroke that types was pressed, the terminator's included: the reader
    // types each of them one key interval after the one before.
    std::vector<common::Clock::TimePoint> strokes;
    // Per entry of `strokes`, in the same order: how it was let go.
    std::vector<StrokeRelease> releases;
    // The card's last event (the terminator's press, or the last key's release).
    common::Clock::TimePoint lastEvent{};
};

// True for shift, control, alt, meta and lock keys: they change what the next key types and are
// no key stroke of their own.
bool IsModifier(std::uint16_t code);

// The position's ISO 9995 name as XKB writes it ("AE01" for the key left of 2, "AD01", "RTRN",
// "SPCE"), the same on every layout; "K<code>" for keys outside the main block.
std::string KeyPositionName(std::uint16_t code);

// The time between key strokes of one card.
struct KeyTiming {
    std::size_t intervals = 0;  // strokes - 1
    double minMs = 0;
    double medianMs = 0;  // of an even count, the mean of the middle two
    double maxMs = 0;
    // The key interval setting nearest the median.
    KeyInterval keyInterval;
};
// nullopt with fewer than two strokes. `strokes` in time order.
std::optional<KeyTiming> MeasureTiming(std::span<const common::Clock::TimePoint> strokes);

// How long the keys of one card were held, press to release.
struct HoldTiming {
    std::size_t keys = 0;  // the strokes whose release came within the card
    double minMs = 0;
    double medianMs = 0;
    double maxMs = 0;
};
// Over the strokes whose release came within the card; nullopt when none did. `strokes` and
// `releases` as a Card holds them.
std::optional<HoldTiming> MeasureHolds(std::span<const common::Clock::TimePoint> strokes,
                                       std::span<const StrokeRelease> releases);

// A key held for less than this is lost by some remote desktops and virtual machines.
inline constexpr int kShortHoldMs = 2;

// Cuts a stream of key events into cards: a card ends at Enter or Tab (its terminator), or at
// a pause clearly longer than the key interval its strokes so far show (PauseLimit).
class CardAssembler {
public:
    // Longer than the longest settable key interval: the pause that ends a card of one key
    // stroke, and the most any pause limit grows to.
    static constexpr std::chrono::milliseconds kLongestPause{3000};
    static_assert(kLongestPause > KeyInterval(KeyInterval::kMaxUnits).duration());

    // Takes events in time order; returns the cards that Enter or Tab completed. Repeats are
    // ignored; a release whose press came before the card is left out.
    std::vector<Card> Feed(std::span<const platform::KeyEvent> events);
    // When the card under way ends unless a key comes first; nullopt when none is under way.
    std::optional<common::Clock::TimePoint> PauseEnd() const;
    // The card under way, ended by a pause; nullopt when none is under way.
    std::optional<Card> EndByPause();
    bool started() const { return !current_.keys.empty(); }

    // How long a pause ends a card whose strokes came so far: three times the longest interval
    // between them plus 50 ms, at most kLongestPause; kLongestPause for fewer than two.
    static std::chrono::nanoseconds PauseLimit(std::span<const common::Clock::TimePoint> strokes);

private:
    struct Held {
        std::uint16_t code;
        std::optional<std::size_t> stroke;  // its entry in current_.strokes; none for modifiers
    };
    void Press(const platform::KeyEvent& event);
    void Release(const platform::KeyEvent& event);

    Card current_;
    std::vector<Held> held_;  // keys pressed within the card, not yet released
};

// A card as a test read reports it.
struct CardReport {
    std::size_t number = 0;  // 1, 2, ...
    std::vector<std::string> positions;
    CardEnd end = CardEnd::Pause;
    std::string usText;      // what the keys type on a US layout (UTF-8, unescaped), Num
                             // Lock as `locks` says, Caps Lock off
    std::string layoutText;  // what they type on `layout`, with the lock keys as `locks` says
    std::string layout;      // "fr(bepo)"
    std::string layoutSource;
    std::optional<KeyTiming> timing;
    std::optional<HoldTiming> holds;
    std::size_t overlaps = 0;  // strokes pressed while an earlier one's key was held
    // The strokes, from the first press: when each went down and up, for the picture of them.
    std::vector<common::Clock::TimePoint> strokes;
    std::vector<StrokeRelease> releases;
    platform::LockKeys locks;            // as the keyboard's LEDs showed them
    std::optional<CardNumber> asNumber;  // what usText means as a number
    std::optional<std::string> warning;  // the layout's: when layoutText is not usText
    // Every warning of the card, the layout's first, then Caps Lock, overlaps, short holds.
    std::vector<std::string> warnings;
    common::Clock::TimePoint lastEvent{};
};

// The report of card `number`: its positions and timing, what its keys type on `us` and on
// `layout` (whose name and `layoutSource` the report carries; `locks` as the keyboard showed
// them, the layout's text typed with them), and its warnings.
CardReport DescribeCard(const Card& card, std::size_t number, const platform::KeyboardLayout& us,
                        const platform::KeyboardLayout& layout, const std::string& layoutSource,
                        const platform::LockKeys& locks = {});

// The warning when `layoutText` differs from `usText`; nullopt when they are the same.
std::optional<std::string> LayoutWarning(std::string_view layout, std::string_view usText,
                                         std::string_view layoutText);

// The warnings a card's key strokes and lock keys give, each as a line says it (without
// "warning: "): Caps Lock on, overlapping key strokes, keys held for less than kShortHoldMs.
std::vector<std::string> StrokeWarnings(const std::optional<HoldTiming>& holds,
                                        std::size_t overlaps, const platform::LockKeys& locks);
inline constexpr const char* kCapsLockWarning =
    "Caps Lock is on: letters the reader types arrive in the other case";
inline constexpr const char* kOverlapWarning =
    "keys overlap: some remote desktops and virtual machines lose or double such key strokes; "
    "a longer key interval (set-interval) may not help";

// `text` between double quotes as a warning quotes it: shown as ShownTypedText shows it, with a
// double quote inside escaped too (\"), so where the text ends is never in doubt.
std::string QuotedTypedText(std::string_view text);

// Text typed on a keyboard as a line may show it: valid UTF-8 characters stay as they are,
// a backslash is doubled, control characters (C0, DEL, C1) and bytes that are not UTF-8 become
// \xNN, the line and paragraph separators and the bidirectional formatting characters
// \uNNNN. One-to-one.
std::string ShownTypedText(std::string_view text);

// A time between key strokes as a card's lines show it: milliseconds with one decimal, the
// resolution the kernel's microsecond timestamps make sensible ("49.9").
std::string MillisecondsText(double ms);

// How a card's keys were held, as every front end shows it: "min 5.0 ms, median 5.0 ms, max
// 5.0 ms over 10 keys; overlaps 0", or "no key let go within the card; overlaps 1".
std::string HoldText(const std::optional<HoldTiming>& holds, std::size_t overlaps);

// "Caps Lock off, Num Lock on"; a lock key that could not be read is "unknown".
std::string LockKeysText(const platform::LockKeys& locks);
// What a test read says once, before listening, when a lock key could not be read: "cannot
// read Caps Lock (why): the layout's text is typed with it off"; nullopt when both were read.
std::optional<std::string> LockKeysNote(const platform::LockKeys& locks);

}  // namespace orvane::config
