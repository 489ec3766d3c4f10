/*
 * Cuts a time-ordered run of key events into cards and turns a finished card into a report.
 * CardAssembler gathers the card under way in current_ and the keys still down in held_, whose
 * entries point into that card's strokes by index, so the two are reset together. Feed hands out
 * cards closed by a terminator; for the others PauseEnd gives the deadline and EndByPause takes
 * the card. DescribeCard then runs a card through both layouts, the timing and hold measurements
 * and the warning builders. The text helpers at the end put results into words and escape the
 * typed text they quote.
 */
#include "config/key_reading.h"

#include <algorithm>
#include <cstdio>

namespace orvane::config {

namespace {

using platform::KeyEvent;
using TimePoint = common::Clock::TimePoint;

// Linux key codes (input-event-codes.h) the rules here name.
constexpr std::uint16_t kKeyEsc = 1;
constexpr std::uint16_t kKeyBackspace = 14;
constexpr std::uint16_t kKeyTab = 15;
constexpr std::uint16_t kKeyEnter = 28;
constexpr std::uint16_t kKeyLeftCtrl = 29;
constexpr std::uint16_t kKeyGrave = 41;
constexpr std::uint16_t kKeyLeftShift = 42;
constexpr std::uint16_t kKeyBackslash = 43;
constexpr std::uint16_t kKeyRightShift = 54;
constexpr std::uint16_t kKeyLeftAlt = 56;
constexpr std::uint16_t kKeySpace = 57;
constexpr std::uint16_t kKeyCapsLock = 58;
constexpr std::uint16_t kKeyNumLock = 69;
constexpr std::uint16_t kKey102nd = 86;
constexpr std::uint16_t kKeyKpEnter = 96;
constexpr std::uint16_t kKeyRightCtrl = 97;
constexpr std::uint16_t kKeyRightAlt = 100;
constexpr std::uint16_t kKeyLeftMeta = 125;
constexpr std::uint16_t kKeyRightMeta = 126;

// Both Enter keys give the same ending. nullopt means the key belongs to the card's content.
std::optional<CardEnd> Terminator(std::uint16_t code) {
    if (code == kKeyEnter || code == kKeyKpEnter) return CardEnd::Enter;
    if (code == kKeyTab) return CardEnd::Tab;
    return std::nullopt;
}

// The floating-point duration keeps the fraction: 49.9 ms stays 49.9, where a cast to whole
// milliseconds would cut it to 49.
double Milliseconds(common::Clock::Duration duration) {
    return std::chrono::duration<double, std::milli>(duration).count();
}

// One UTF-8 sequence at `text[i]`: its code point and length, or nullopt when it is not valid
// UTF-8 (cut, overlong, a surrogate, beyond U+10FFFF).
std::optional<std::pair<char32_t, std::size_t>> DecodeUtf8(std::string_view text, std::size_t i) {
    // Read as unsigned, because a plain char may be signed and bytes from 0x80 up would then
    // compare as negative. The caller must pass an `i` inside the text, as the lead byte is read
    // unchecked.
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[i + k]); };
    const unsigned char lead = byte(0);
    std::size_t length = 0;
    char32_t point = 0;
    if (lead < 0x80) return std::pair<char32_t, std::size_t>{lead, 1};
    // C0 and C1 could only begin overlong forms of ASCII, and F5 upward would lie beyond U+10FFFF,
    // so neither is taken as a lead byte. The mask keeps the lead's own bits of the code point: E2
    // leaves 2.
    if (lead >= 0xC2 && lead <= 0xDF)
        length = 2, point = lead & 0x1Fu;
    else if (lead >= 0xE0 && lead <= 0xEF)
        length = 3, point = lead & 0x0Fu;
    else if (lead >= 0xF0 && lead <= 0xF4)
        length = 4, point = lead & 0x07u;
    else
        return std::nullopt;
    // Has to come before the loop, which reads as far as text[i + length - 1].
    if (i + length > text.size()) return std::nullopt;
    for (std::size_t k = 1; k < length; ++k) {
        if ((byte(k) & 0xC0u) != 0x80u) return std::nullopt;
        // Each continuation byte adds six bits: E2 80 A8 goes from 0x2 to 0x80 to 0x2028.
        point = (point << 6) | (byte(k) & 0x3Fu);
    }
    // The smallest code point that needs each length, indexed by that length. E0 80 80 decodes to
    // 0, below the 0x800 of three bytes, and is refused as overlong. Length 1 has already returned
    // above.
    const char32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
    if (point < least[length] || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF)) {
        return std::nullopt;
    }
    return std::pair<char32_t, std::size_t>{point, length};
}

struct Spread {
    double min = 0;
    double median = 0;  // of an even count, the mean of the middle two
    double max = 0;
};
// Of at least one value; sorts them.
Spread SpreadOf(std::vector<double>& values) {
    std::sort(values.begin(), values.end());
    // For 4, 5, 7, 9 the middle index is 2 and the median is (5 + 7) / 2 = 6; for 4, 5, 7 it is 1
    // and the median is 5.
    const std::size_t middle = values.size() / 2;
    const double median =
        values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2.0;
    return {values.front(), median, values.back()};
}

// These are valid characters that can break a line or reorder the text around them when displayed,
// so ShownTypedText escapes them although they decode well.
bool IsFormatting(char32_t point) {
    return point == 0x2028 || point == 0x2029 || point == 0x200E || point == 0x200F ||
           (point >= 0x202A && point <= 0x202E) || (point >= 0x2066 && point <= 0x2069);
}

}  // namespace

const char* CardEndName(CardEnd end) {
    switch (end) {
        case CardEnd::Enter: return "Enter";
        case CardEnd::Tab: return "Tab";
        // Leaves the switch, so the return below also serves a value that is none of the
        // enumerators.
        case CardEnd::Pause: break;
    }
    return "pause";
}

// Feed keeps a key named here out of a card's keys and strokes, so it neither starts a card nor
// counts in the timing; its events are still recorded for the layouts.
bool IsModifier(std::uint16_t code) {
    switch (code) {
        case kKeyLeftCtrl:
        case kKeyRightCtrl:
        case kKeyLeftShift:
        case kKeyRightShift:
        case kKeyLeftAlt:
        case kKeyRightAlt:
        case kKeyLeftMeta:
        case kKeyRightMeta:
        case kKeyCapsLock:
        case kKeyNumLock: return true;
        default: return false;
    }
}

std::string KeyPositionName(std::uint16_t code) {
    // The main block's rows, left to right, as Linux numbers their keys.
    struct Row {
        std::uint16_t first;
        std::uint16_t last;
        const char* prefix;
    };
    // The codes between these rows (14, 15, 28, 29, 41 to 43) are keys outside the numbered
    // columns, which the switch below names.
    constexpr Row kRows[] = {{2, 13, "AE"}, {16, 27, "AD"}, {30, 40, "AC"}, {44, 53, "AB"}};
    for (const Row& row : kRows) {
        if (code >= row.first && code <= row.last) {
            // On every card's every key: formatted by hand, not through printf.
            const int column = code - row.first + 1;
            // Code 25 falls in the row that starts at 16, so its column is 10 and the name "AD10".
            // No row has more than twelve keys, so two digits are enough.
            return {row.prefix[0], row.prefix[1], static_cast<char>('0' + column / 10),
                    static_cast<char>('0' + column % 10)};
        }
    }
    switch (code) {
        case kKeyEsc: return "ESC";
        case kKeyBackspace: return "BKSP";
        case kKeyTab: return "TAB";
        case kKeyEnter: return "RTRN";
        case kKeyLeftCtrl: return "LCTL";
        case kKeyGrave: return "TLDE";
        case kKeyLeftShift: return "LFSH";
        case kKeyBackslash: return "BKSL";
        case kKeyRightShift: return "RTSH";
        case kKeyLeftAlt: return "LALT";
        case kKeySpace: return "SPCE";
        case kKeyCapsLock: return "CAPS";
        case kKey102nd: return "LSGT";
        case kKeyKpEnter: return "KPEN";
        case kKeyRightCtrl: return "RCTL";
        case kKeyRightAlt: return "RALT";
        default: break;
    }
    return "K" + std::to_string(code);
}

std::optional<KeyTiming> MeasureTiming(std::span<const TimePoint> strokes) {
    if (strokes.size() < 2) return std::nullopt;
    std::vector<double> gaps;
    gaps.reserve(strokes.size() - 1);
    for (std::size_t i = 1; i < strokes.size(); ++i) {
        // A stroke stamped earlier than the one before it counts as a gap of 0 rather than a
        // negative time.
        gaps.push_back(std::max(0.0, Milliseconds(strokes[i] - strokes[i - 1])));
    }
    const Spread spread = SpreadOf(gaps);
    KeyTiming timing;
    timing.intervals = gaps.size();
    timing.minMs = spread.min;
    timing.medianMs = spread.median;
    timing.maxMs = spread.max;
    // Taken from the median, so one stalled stroke hardly moves the setting: gaps of 50, 50 and
    // 400 ms give 50 ms and the setting 5, where their mean would give 17.
    timing.keyInterval = KeyInterval::Nearest(timing.medianMs);
    return timing;
}

std::optional<HoldTiming> MeasureHolds(std::span<const TimePoint> strokes,
                                       std::span<const StrokeRelease> releases) {
    std::vector<double> holds;
    holds.reserve(releases.size());
    // Strokes and releases are paired by index, and the shorter span ends the loop. A stroke
    // without a release, such as the terminator's, is skipped rather than counted as a hold of 0.
    for (std::size_t i = 0; i < strokes.size() && i < releases.size(); ++i) {
        if (releases[i].release) {
            holds.push_back(std::max(0.0, Milliseconds(*releases[i].release - strokes[i])));
        }
    }
    // SpreadOf needs at least one value, so this check must stay ahead of it.
    if (holds.empty()) return std::nullopt;
    const Spread spread = SpreadOf(holds);
    return HoldTiming{holds.size(), spread.min, spread.median, spread.max};
}

std::chrono::nanoseconds CardAssembler::PauseLimit(std::span<const TimePoint> strokes) {
    if (strokes.size() < 2) return kLongestPause;
    common::Clock::Duration longest{0};
    for (std::size_t i = 1; i < strokes.size(); ++i) {
        longest = std::max(longest, strokes[i] - strokes[i - 1]);
    }
    // Strokes 50 ms apart give 3 * 50 + 50 = 200 ms; strokes 1000 ms apart would give 3050 ms and
    // are held to 3000. The fixed 50 ms keeps the limit above zero when strokes share a timestamp.
    const auto limit = 3 * longest + std::chrono::milliseconds(50);
    return std::min<std::chrono::nanoseconds>(limit, kLongestPause);
}

// The card under way stays in current_ between calls, so its events may arrive split over several
// batches, and one batch may complete several cards.
std::vector<Card> CardAssembler::Feed(std::span<const KeyEvent> events) {
    std::vector<Card> done;
    for (const KeyEvent& event : events) {
        if (event.action == KeyEvent::Action::Repeat) continue;
        if (event.action == KeyEvent::Action::Release) {
            Release(event);
            continue;
        }
        if (const auto end = Terminator(event.code)) {
            // started() looks at the typing keys only, so a modifier pressed before a lone
            // terminator stays in current_ for the card that follows.
            if (!started()) continue;  // a terminator alone types no card
            // Must run before the card is moved out: the terminator's press time and overlap enter
            // strokes and releases, and so the last interval counts. Its key and event are not
            // added.
            Press(event);
            current_.end = *end;
            done.push_back(std::move(current_));
            // A moved-from card has unspecified contents, so a fresh one replaces it. held_ has to
            // be emptied with it, or a late release would use an index of the finished card on the
            // new card's releases.
            current_ = Card{};
            held_.clear();
            continue;
        }
        // A modifier held before the first key belongs to the card it shifts.
        current_.events.push_back(event);
        if (IsModifier(event.code)) {
            current_.lastEvent = event.time;
            // Held without a stroke index: the modifier's release must still reach the events, but
            // it has no entry in releases and never makes the next key an overlap.
            held_.push_back({event.code, std::nullopt});
        } else {
            current_.keys.push_back(event.code);
            Press(event);
        }
    }
    return done;
}

void CardAssembler::Press(const KeyEvent& event) {
    StrokeRelease stroke;
    // Checked before this key joins held_ below, or each stroke would overlap itself. Shift held
    // under a letter does not count, since its entry has no stroke.
    stroke.overlapped = std::any_of(held_.begin(), held_.end(),
                                    [](const Held& held) { return held.stroke.has_value(); });
    current_.strokes.push_back(event.time);
    // strokes and releases grow together, so the one index stored in held_ fits both.
    current_.releases.push_back(stroke);
    current_.lastEvent = event.time;
    held_.push_back({event.code, current_.strokes.size() - 1});
}

void CardAssembler::Release(const KeyEvent& event) {
    const auto held = std::find_if(held_.begin(), held_.end(),
                                   [&](const Held& key) { return key.code == event.code; });
    if (held == held_.end()) return;  // pressed before this card, or its terminator
    // A modifier has no stroke, so its release only goes into the events, where the layout sees
    // the key come up.
    if (held->stroke) current_.releases[*held->stroke].release = event.time;
    held_.erase(held);
    current_.events.push_back(event);
    current_.lastEvent = event.time;
}

std::optional<TimePoint> CardAssembler::PauseEnd() const {
    if (!started()) return std::nullopt;
    // Counted from the last event, not the last press: with strokes 50 ms apart and the last key
    // let go at 105 ms, the card ends at 305 ms. The deadline can move with each Feed, so a value
    // from before it is stale.
    return current_.lastEvent + PauseLimit(current_.strokes);
}

// Does not look at the time: the caller decides that the PauseEnd deadline has passed. Calling it
// earlier cuts the card short, and the keys that follow start a new one.
std::optional<Card> CardAssembler::EndByPause() {
    if (!started()) return std::nullopt;
    Card card = std::move(current_);
    card.end = CardEnd::Pause;
    current_ = Card{};
    held_.clear();
    return card;
}

CardReport DescribeCard(const Card& card, std::size_t number, const platform::KeyboardLayout& us,
                        const platform::KeyboardLayout& layout, const std::string& layoutSource,
                        const platform::LockKeys& locks) {
    CardReport report;
    report.number = number;
    for (const std::uint16_t key : card.keys) report.positions.push_back(KeyPositionName(key));
    report.end = card.end;
    // Num Lock decides what the keypad's keys mean on every layout, US included; Caps Lock is
    // the desk's, never the reader's.
    const platform::LockKeys numLockOnly{false, locks.numLock, {}};
    // Typed from the events rather than the keys, because only the events hold the modifiers and
    // the order in which they went down and up.
    report.usText = us.Type(card.events, numLockOnly);
    report.layoutText = layout.Type(card.events, locks);
    report.layout = layout.name();
    report.layoutSource = layoutSource;
    report.timing = MeasureTiming(card.strokes);
    report.holds = MeasureHolds(card.strokes, card.releases);
    // Counts the terminator's stroke too, when it was pressed with an earlier key still down.
    report.overlaps = static_cast<std::size_t>(
        std::count_if(card.releases.begin(), card.releases.end(),
                      [](const StrokeRelease& stroke) { return stroke.overlapped; }));
    report.strokes = card.strokes;
    report.releases = card.releases;
    report.locks = locks;
    // Read from the US text, because the desktop's layout may have turned the digits into other
    // characters.
    report.asNumber = ReadCardNumber(report.usText);
    // The layout's own difference: with Caps Lock on, the text it types without it, so Caps
    // Lock is not taken for the layout (its own warning says so); quoted as it arrives.
    const bool caps = locks.capsLock.value_or(false);
    const std::string uncapped = caps ? layout.Type(card.events, numLockOnly) : std::string();
    // With Caps Lock on, a layout that types "abc" without it matches a US "abc" and gives no
    // layout warning, even though "ABC" arrives. LayoutWarning compares once more, against the
    // text as it arrives, and may still return nothing.
    if ((caps ? uncapped : report.layoutText) != report.usText) {
        report.warning = LayoutWarning(report.layout, report.usText, report.layoutText);
    }
    if (report.warning) report.warnings.push_back(*report.warning);
    for (std::string& warning : StrokeWarnings(report.holds, report.overlaps, locks)) {
        report.warnings.push_back(std::move(warning));
    }
    report.lastEvent = card.lastEvent;
    return report;
}

std::optional<std::string> LayoutWarning(std::string_view layout, std::string_view usText,
                                         std::string_view layoutText) {
    if (usText == layoutText) return std::nullopt;
    return "on the " + std::string(layout) + " layout this reader's keys type " +
           QuotedTypedText(layoutText) + ", not " + QuotedTypedText(usText) +
           ": give this reader's keyboard a US layout, or load a reader script made for the " +
           std::string(layout) + " layout";
}

std::vector<std::string> StrokeWarnings(const std::optional<HoldTiming>& holds,
                                        std::size_t overlaps, const platform::LockKeys& locks) {
    std::vector<std::string> warnings;
    // An unknown Caps Lock gives no warning here; LockKeysNote is what reports it.
    if (locks.capsLock.value_or(false)) warnings.emplace_back(kCapsLockWarning);
    if (overlaps > 0) warnings.emplace_back(kOverlapWarning);
    // The shortest hold decides, so a single key held for 1.5 ms is enough, while exactly 2 ms
    // does not warn. Without any measured hold there is nothing to judge.
    if (holds && holds->minMs < kShortHoldMs) {
        warnings.push_back("keys are held for less than " + std::to_string(kShortHoldMs) +
                           " ms (the shortest " + MillisecondsText(holds->minMs) +
                           " ms): some remote desktops and virtual machines lose such key "
                           "strokes; a longer key interval (set-interval) may not help");
    }
    return warnings;
}

std::string QuotedTypedText(std::string_view text) {
    std::string quoted = "\"";
    for (const char c : ShownTypedText(text)) {
        // ShownTypedText has already doubled typed backslashes, so this one cannot be mistaken for
        // a typed one: a typed \" becomes \\\" between the quotes.
        if (c == '"') quoted += '\\';
        quoted += c;
    }
    return quoted + '"';
}

std::string ShownTypedText(std::string_view text) {
    std::string shown;
    for (std::size_t i = 0; i < text.size();) {
        const auto decoded = DecodeUtf8(text, i);
        char escape[16];
        if (!decoded) {
            std::snprintf(escape, sizeof escape, "\\x%02X", static_cast<unsigned char>(text[i]));
            shown += escape;
            // Skips only the bad byte, so a good character right after it survives: C3 41 shows as
            // \xC3A.
            ++i;
            continue;
        }
        const auto [point, length] = *decoded;
        if (point < 0x20 || (point >= 0x7F && point <= 0x9F)) {
            std::snprintf(escape, sizeof escape, "\\x%02X", static_cast<unsigned>(point));
            shown += escape;
        } else if (IsFormatting(point)) {
            std::snprintf(escape, sizeof escape, "\\u%04X", static_cast<unsigned>(point));
            shown += escape;
        } else if (point == '\\') {
            // Four typed characters \x0A show as \\x0A and so stay apart from an escaped line
            // feed, \x0A.
            shown += "\\\\";
        } else {
            // Copies the original bytes, which DecodeUtf8 has just checked, so nothing needs
            // encoding again.
            shown.append(text.substr(i, length));
        }
        i += length;
    }
    return shown;
}

std::string MillisecondsText(double ms) {
    char text[32];
    // Rounds to the nearest tenth: 49.94 shows as 49.9 and 49.96 as 50.0.
    std::snprintf(text, sizeof text, "%.1f", ms);
    return text;
}

std::string HoldText(const std::optional<HoldTiming>& holds, std::size_t overlaps) {
    // Counted over all strokes, while the hold figures cover only those released within the card,
    // so overlaps can be above zero even when no hold was measured.
    const std::string counted = "; overlaps " + std::to_string(overlaps);
    if (!holds) return "no key let go within the card" + counted;
    return "min " + MillisecondsText(holds->minMs) + " ms, median " +
           MillisecondsText(holds->medianMs) + " ms, max " + MillisecondsText(holds->maxMs) +
           " ms over " + std::to_string(holds->keys) + (holds->keys == 1 ? " key" : " keys") +
           counted;
}

std::string LockKeysText(const platform::LockKeys& locks) {
    const auto state = [](const std::optional<bool>& on) {
        return on ? (*on ? "on" : "off") : "unknown";
    };
    // Starts from a std::string because `state` returns a plain character pointer, and two of
    // those cannot be joined with +.
    return std::string("Caps Lock ") + state(locks.capsLock) + ", Num Lock " + state(locks.numLock);
}

std::optional<std::string> LockKeysNote(const platform::LockKeys& locks) {
    if (locks.capsLock && locks.numLock) return std::nullopt;
    const bool both = !locks.capsLock && !locks.numLock;
    // At least one state is unknown at this point, so when not both are, a known Caps Lock means
    // that Num Lock is the missing one.
    const std::string unknown = both             ? "Caps Lock and Num Lock"
                                : locks.capsLock ? "Num Lock"
                                                 : "Caps Lock";
    return "cannot read " + unknown + " (" + ShownTypedText(locks.error) +
           "): the layout's text is typed with " + (both ? "them" : "it") + " off";
}

}  // namespace orvane::config
