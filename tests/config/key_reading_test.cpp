// A test read's pure part: cards cut from key events, key positions, timing and the implied
// key interval, the layout warning and how typed text is shown. Events are made with the
// emulator's typing (a US reader), so the cases read as the cards a reader types.
#include "config/key_reading.h"
#include "config/test_read.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "emulator/emulated_bus.h"
#include "emulator/emulated_keyboards.h"
#include "emulator/key_typing.h"

namespace orvane::config {
namespace {

using platform::KeyEvent;
using std::chrono::milliseconds;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using TimePoint = common::Clock::TimePoint;

// Puts hand-made key events on a timeline that starts at the clock's zero, has a CardAssembler cut
// them into cards, and passes the cards' strokes, releases and events on to the functions that
// measure, describe and warn. Functions that need no card, such as ReadCardNumber and
// ShownTypedText, get plain text instead. The two TestReadLoopTest cases run the whole loop, with
// an emulated bus, its keyboards and the loop sharing one manual clock, so time limits can be
// checked without real waiting.
constexpr TimePoint At(int ms) { return TimePoint(milliseconds(ms)); }

// Takes fractions of a millisecond, which At cannot express. The cast cuts each value to the
// clock's own tick, so results measured from these times are compared with a small tolerance
// instead of for equality.
std::vector<TimePoint> Times(std::initializer_list<double> ms) {
    std::vector<TimePoint> times;
    for (const double m : ms) {
        times.emplace_back(std::chrono::duration_cast<common::Clock::Duration>(
            std::chrono::duration<double, std::milli>(m)));
    }
    return times;
}

// MeasureTiming works on the gaps between neighbouring strokes, and the setting comes from the
// median gap, not from the mean or the extremes.
TEST(KeyTimingTest, MinMedianMaxAndTheIntervalSettingTheyImply) {
    struct Case {
        std::vector<TimePoint> strokes;
        double min, median, max;
        std::uint8_t setting;
    };
    // In the second row the gaps are 49.6, 50.5 and 49.9; sorted, the middle one is 49.9, which
    // rounds to 5 units. With an even number of gaps the two middle ones are averaged: 14 and 15
    // give 14.5. The last row's 3000 ms would be 300 units and ends at 255, the largest setting.
    const Case cases[] = {
        {Times({0, 50, 100, 150}), 50, 50, 50, 5},
        {Times({0, 49.6, 100.1, 150}), 49.6, 49.9, 50.5, 5},
        {Times({0, 10, 30, 60}), 10, 20, 30, 2},
        {Times({0, 20, 40, 60, 200}), 20, 20, 140, 2},    // one late stroke moves the max only
        {Times({0, 14, 29}), 14, 14.5, 15, 1},            // 14.5 ms rounds to 1 unit
        {Times({0, 0.4, 0.9}), 0.4, 0.45, 0.5, 0},        // interval 0: as fast as it can
        {Times({0, 3000, 6000}), 3000, 3000, 3000, 255},  // beyond the setting's range
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "median " << c.median);
        const auto timing = MeasureTiming(c.strokes);
        ASSERT_TRUE(timing.has_value());
        // One gap fewer than strokes: four strokes at 0, 50, 100 and 150 give three.
        EXPECT_EQ(timing->intervals, c.strokes.size() - 1);
        EXPECT_NEAR(timing->minMs, c.min, 1e-6);
        EXPECT_NEAR(timing->medianMs, c.median, 1e-6);
        EXPECT_NEAR(timing->maxMs, c.max, 1e-6);
        EXPECT_EQ(timing->keyInterval.units(), c.setting);
    }
    // Without a gap there is no median and so no setting to imply. The result is then empty, which
    // a caller must check before reading any field.
    EXPECT_FALSE(MeasureTiming(Times({5})).has_value()) << "one stroke has no interval";
    EXPECT_FALSE(MeasureTiming({}).has_value());
}

TEST(KeyPositionTest, MainBlockKeysHaveTheirIsoNames) {
    // Within a row the number in the name follows the key code: code 2 is AE01 and 13 is AE12
    // (code less 1), 16 is AD01 (less 15), 30 is AC01 (less 29), 44 is AB01 (less 43). The first
    // and last keys of the rows guard these offsets. Keys outside the runs have names of their
    // own, and a code without a name becomes K and its number, as 183 does.
    const struct {
        std::uint16_t code;
        const char* name;
    } cases[] = {{2, "AE01"},  {11, "AE10"}, {13, "AE12"}, {16, "AD01"}, {27, "AD12"},
                 {30, "AC01"}, {40, "AC11"}, {44, "AB01"}, {53, "AB10"}, {28, "RTRN"},
                 {57, "SPCE"}, {42, "LFSH"}, {41, "TLDE"}, {86, "LSGT"}, {183, "K183"}};
    for (const auto& c : cases) {
        EXPECT_EQ(KeyPositionName(c.code), c.name) << c.code;
    }
}

// Returns the cards that these events completed. A card still under way stays in the assembler,
// where PauseEnd and EndByPause find it, so the same assembler must be used for both.
std::vector<Card> Feed(CardAssembler& assembler, const std::vector<KeyEvent>& events) {
    return assembler.Feed(events);
}

// The terminator plays two parts: it is left out of the card's keys and events, but its press is
// kept as the last stroke, because the gap before it is as good a timing sample as any other.
TEST(CardAssemblerTest, EnterOrTabEndsACardAndTheTerminatorIsNoKeyOfIt) {
    const struct {
        const char* typed;
        std::size_t cards;
        CardEnd end;
        std::size_t keys;
    } cases[] = {
        {"0013748911\n", 1, CardEnd::Enter, 10},
        {"0013748911\t", 1, CardEnd::Tab, 10},
        {"12\n34\n", 2, CardEnd::Enter, 2},
        {"\n\n", 0, CardEnd::Enter, 0},        // a terminator alone types no card
        {"AB:12\n", 1, CardEnd::Enter, 5},     // shift is no key stroke of its own
        {"0013748911", 0, CardEnd::Enter, 0},  // no terminator: the card waits for a pause
    };
    // In rows that expect no card the inner loop does not run, so their end and key count are
    // placeholders. For "AB:12" three of the characters need Shift, yet the count is 5.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        // A new assembler for each row, since the row without a terminator leaves its card under
        // way and the next row's keys would join it.
        CardAssembler assembler;
        const auto cards = Feed(assembler, emulator::TypeText(c.typed, At(0), milliseconds(20)));
        ASSERT_EQ(cards.size(), c.cards);
        for (const Card& card : cards) {
            EXPECT_EQ(card.end, c.end);
            EXPECT_EQ(card.keys.size(), c.keys);
            // Ten digits and Enter give 11 strokes, hence 10 gaps to measure.
            EXPECT_EQ(card.strokes.size(), c.keys + 1) << "the terminator's stroke is timed";
            for (const KeyEvent& event : card.events) {
                EXPECT_NE(event.code, 28) << "Enter is not part of the card's text";
            }
        }
    }
}

// A card without a terminator is ended by its caller: PauseEnd says when the silence has lasted
// long enough, and EndByPause then hands the card over. The limit follows the card's own typing
// speed, so a slow reader's card is not cut in two.
TEST(CardAssemblerTest, APauseClearlyLongerThanTheCardsIntervalEndsIt) {
    CardAssembler assembler;
    EXPECT_FALSE(assembler.PauseEnd().has_value()) << "nothing under way";
    // Two strokes 50 ms apart: the card ends 3 x 50 + 50 = 200 ms after its last event.
    EXPECT_TRUE(Feed(assembler, emulator::TypeText("12", At(1000), milliseconds(50))).empty());
    ASSERT_TRUE(assembler.PauseEnd().has_value());
    // The presses fall at 1000 and 1050 and the last key is let go 5 ms later, at 1055. The pause
    // is counted from that release, not from the last press, so it ends at 1255.
    EXPECT_EQ(*assembler.PauseEnd(), At(1050) + milliseconds(5) + milliseconds(200));
    // The card comes out although no time has passed: EndByPause does not look at a clock, and
    // comparing PauseEnd with the present time is left to the caller.
    const auto card = assembler.EndByPause();
    ASSERT_TRUE(card.has_value());
    EXPECT_EQ(card->end, CardEnd::Pause);
    // These are key codes, not digits: 2 is the key of "1" and 3 the key of "2".
    EXPECT_THAT(card->keys, ElementsAre(2, 3));
    // Handing the card over empties the assembler, so the next key starts a new card.
    EXPECT_FALSE(assembler.started());

    // One stroke: no interval known yet, so the longest pause; never more than that.
    EXPECT_EQ(CardAssembler::PauseLimit(Times({0})), CardAssembler::kLongestPause);
    // The formula alone would give 3 x 2550 + 50 = 7700 ms, so the cap applies. In the next line
    // gaps of 10 ms give 3 x 10 + 50 = 80 ms.
    EXPECT_EQ(CardAssembler::PauseLimit(Times({0, 2550})), CardAssembler::kLongestPause);
    EXPECT_EQ(CardAssembler::PauseLimit(Times({0, 10, 20})), milliseconds(80));
}

// A card begins with a press. A release without one must not start a card, or the tail of the
// previous card's Enter would leave an empty card waiting for its pause.
TEST(CardAssemblerTest, RepeatsAndReleasesOfEarlierKeysAreNotPartOfACard) {
    CardAssembler assembler;
    const std::vector<KeyEvent> events = {
        {5, KeyEvent::Action::Release, At(0)},  // pressed before we listened
        {2, KeyEvent::Action::Press, At(10)},     {2, KeyEvent::Action::Repeat, At(500)},
        {2, KeyEvent::Action::Release, At(510)},  {28, KeyEvent::Action::Press, At(520)},
        {28, KeyEvent::Action::Release, At(530)},  // the terminator's release: after the card
    };
    const auto cards = Feed(assembler, events);
    ASSERT_EQ(cards.size(), 1u);
    EXPECT_THAT(cards[0].keys, ElementsAre(2));
    // The press and the release of key 2 remain; the repeat at 500 and Enter's press are left out.
    EXPECT_EQ(cards[0].events.size(), 2u);
    // Enter's press still counts as the card's last event, although it is not among the events
    // kept.
    EXPECT_EQ(cards[0].lastEvent, At(520));
    // Enter's release at 530 came after the card was handed over and started nothing new.
    EXPECT_FALSE(assembler.started());
}

// How long keys are held and how many key strokes overlap, on staged timelines: a reader's
// "123" and Enter typed 20 ms apart, held as each case says.
TEST(KeyHoldTest, HoldsOverlapsAndTheirWarnings) {
    using std::chrono::microseconds;
    // A hold is counted for a key whose release arrives before the card ends. At 30 ms held and 20
    // ms apart the presses fall at 0, 20, 40 and Enter's at 60, the releases at 30, 50 and 70. The
    // third release comes after Enter, so two holds are measured, while the second, the third and
    // Enter's stroke each begin with the previous key still down: three overlaps. The first stroke
    // has nothing before it to overlap.
    const struct {
        const char* what;
        emulator::TypingStyle style;
        std::optional<HoldTiming> holds;  // min, median, max over `keys`
        std::size_t overlaps;
        std::vector<bool> overlapped;  // per stroke, Enter's last
        std::vector<const char*> warnings;
    } cases[] = {
        {"the default hold, one key after another",
         {},
         HoldTiming{3, 5, 5, 5},
         0,
         {false, false, false, false},
         {}},
        {"held 1 ms: under 2 ms",
         {microseconds(1000), false},
         HoldTiming{3, 1, 1, 1},
         0,
         {false, false, false, false},
         {"keys are held for less than 2 ms (the shortest 1.0 ms)"}},
        {"held exactly 2 ms: not under 2 ms",
         {microseconds(2000), false},
         HoldTiming{3, 2, 2, 2},
         0,
         {false, false, false, false},
         {}},
        {"each key let go right after the next one's press: every later stroke overlaps, the "
         "last digit still held at Enter",
         {microseconds(1000), true},
         HoldTiming{2, 20, 20, 20},
         3,
         {false, true, true, true},
         {"keys overlap: some remote desktops and virtual machines lose or double such key "
          "strokes; a longer key interval (set-interval) may not help"}},
        {"held 30 ms at 20 ms: each key overlaps the next",
         {microseconds(30000), false},
         HoldTiming{2, 30, 30, 30},
         3,
         {false, true, true, true},
         {"keys overlap"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CardAssembler assembler;
        const auto cards =
            Feed(assembler, emulator::TypeText("123\n", At(0), milliseconds(20), c.style));
        ASSERT_EQ(cards.size(), 1u);
        const Card& card = cards[0];
        std::vector<bool> overlapped;
        // There is one release entry for each stroke, in stroke order, even when the key was not
        // let go in time. MeasureHolds pairs the two lists, so they must stay equally long.
        for (const StrokeRelease& release : card.releases) overlapped.push_back(release.overlapped);
        EXPECT_EQ(overlapped, c.overlapped);
        // Enter's entry exists but holds no release time, which keeps the terminator out of the
        // measured holds: three keys in the first row, not four.
        EXPECT_FALSE(card.releases.back().release) << "the card ends at Enter's press";
        const auto holds = MeasureHolds(card.strokes, card.releases);
        // The values are read without a further check below, so a mismatch has to end the test
        // here.
        ASSERT_EQ(holds.has_value(), c.holds.has_value());
        EXPECT_EQ(holds->keys, c.holds->keys);
        EXPECT_NEAR(holds->minMs, c.holds->minMs, 1e-6);
        EXPECT_NEAR(holds->medianMs, c.holds->medianMs, 1e-6);
        EXPECT_NEAR(holds->maxMs, c.holds->maxMs, 1e-6);
        // The warnings are built from the measured holds and the number of overlapped strokes, not
        // from the card itself.
        const std::vector<std::string> warnings =
            StrokeWarnings(holds, std::count(overlapped.begin(), overlapped.end(), true), {});
        // Checked before the loop, which uses the same index for both lists.
        ASSERT_EQ(warnings.size(), c.warnings.size());
        for (std::size_t i = 0; i < warnings.size(); ++i) {
            EXPECT_THAT(warnings[i], HasSubstr(c.warnings[i]));
        }
    }
    // No strokes give no result, not a HoldTiming full of zeros.
    EXPECT_FALSE(MeasureHolds({}, {}).has_value());
}

// Releases are matched to presses by key code, not by order of arrival, so a key let go late still
// gets its own release time.
TEST(KeyHoldTest, AReleaseOfAKeyPressedBeforeTheCardOrOfItsTerminatorIsNoHold) {
    CardAssembler assembler;
    const std::vector<KeyEvent> events = {
        {4, KeyEvent::Action::Press, At(0)},  // a key held before: ends in a pause card below
        {2, KeyEvent::Action::Press, At(100)},    {4, KeyEvent::Action::Release, At(105)},
        {2, KeyEvent::Action::Release, At(110)},  {28, KeyEvent::Action::Press, At(120)},
        {28, KeyEvent::Action::Release, At(125)},
    };
    const auto cards = Feed(assembler, events);
    ASSERT_EQ(cards.size(), 1u);
    // Three strokes make three entries: key 4 is down from 0 to 105, key 2 from 100 to 110, and
    // Enter goes down at 120. Key 2 starts while key 4 is down and overlaps; by Enter's press both
    // are up, so Enter does not.
    ASSERT_EQ(cards[0].releases.size(), 3u);
    EXPECT_EQ(cards[0].releases[0].release, At(105));
    EXPECT_TRUE(cards[0].releases[1].overlapped) << "pressed while the key of 3 was held";
    EXPECT_EQ(cards[0].releases[1].release, At(110));
    EXPECT_FALSE(cards[0].releases[2].overlapped);
    EXPECT_FALSE(assembler.started()) << "Enter's release belongs to no card";
}

// ReadCardNumber takes text of decimal digits as decimal, even though it would also be valid hex,
// and turns to hex when a letter from A to F appears, in either case.
TEST(CardNumberTest, DecimalOrHexTextInTheOtherBaseAndWithItsBytesReversed) {
    // The value is padded to 4, 7 or 8 bytes before its bytes are reversed, and the width changes
    // the reversed number. 4294967296 needs 5 bytes and is padded to 7, 00000100000000; reversed
    // that is 00000000010000, or 65536. Signs, blanks, a 0x prefix and values beyond 64 bits give
    // no number at all, not a shortened one. A null `shown` means that the sentence is not checked
    // for that row.
    const struct {
        const char* text;
        std::optional<CardNumber> number;
        const char* shown;
    } cases[] = {
        {"0013748911",
         CardNumber{false, 13748911, 4, "13748911", "00D1CAAF", "AFCAD100", "2949304576"},
         "as hex 00D1CAAF; bytes reversed AFCAD100 = 2949304576"},
        {"04a1b2c3",
         CardNumber{true, 0x04A1B2C3, 4, "77705923", "04A1B2C3", "C3B2A104", "3283263748"},
         "as decimal 77705923; bytes reversed C3B2A104 = 3283263748"},
        {"0", CardNumber{false, 0, 4, "0", "00000000", "00000000", "0"},
         "as hex 00000000; bytes reversed 00000000 = 0"},
        // Beyond 4 bytes: 7 (a double-size UID), then 8.
        {"4294967296",
         CardNumber{false, 0x100000000, 7, "4294967296", "00000100000000", "00000000010000",
                    "65536"},
         nullptr},
        {"04A1B2C3D4E5F6",
         CardNumber{true, 0x04A1B2C3D4E5F6, 7, "1303689068602870", "04A1B2C3D4E5F6",
                    "F6E5D4C3B2A104", "69495546249912580"},
         nullptr},
        {"18446744073709551615",
         CardNumber{false, 0xFFFFFFFFFFFFFFFF, 8, "18446744073709551615", "FFFFFFFFFFFFFFFF",
                    "FFFFFFFFFFFFFFFF", "18446744073709551615"},
         nullptr},
        {"18446744073709551616", std::nullopt, nullptr},  // 2^64: longer than 64 bits
        {"1FFFFFFFFFFFFFFFF", std::nullopt, nullptr},
        {"", std::nullopt, nullptr},
        {"12 34", std::nullopt, nullptr},
        {"0x1F", std::nullopt, nullptr},
        {"-12", std::nullopt, nullptr},
        {"1G", std::nullopt, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto number = ReadCardNumber(c.text);
        // Compares the optionals whole, so a row without a number also fails if one is returned.
        EXPECT_EQ(number, c.number);
        if (number && c.shown) {
            EXPECT_EQ(CardNumberText(*number), c.shown);
        }
    }
}

TEST(TypedTextTest, ShownOneToOneWithControlsEscaped) {
    // Readable UTF-8 passes through unchanged, and a backslash is doubled so that a typed one
    // cannot be mistaken for an escape. A valid control character is escaped once as a character,
    // so the two bytes C2 85 become \x85, whereas bytes that are not UTF-8 are escaped one by one.
    // The literal before "abc" is split because a C++ hex escape takes every hex digit that
    // follows and would swallow those letters.
    const struct {
        std::string text;
        std::string shown;
    } cases[] = {
        {"0013748911", "0013748911"},
        {"\xC3\xA0\xC3\xA0&\"\xC3\xA8'_\xC3\xA7&&", "\xC3\xA0\xC3\xA0&\"\xC3\xA8'_\xC3\xA7&&"},
        {"a\\b", "a\\\\b"},
        {"\r\t\x7F", "\\x0D\\x09\\x7F"},
        {"\xC2\x85", "\\x85"},  // C1 control NEL
        {"\xE2\x80\xAE"
         "abc",
         "\\u202Eabc"},                       // right-to-left override
        {"\xFF\xC3", "\\xFF\\xC3"},           // not UTF-8, and a cut sequence
        {"\xED\xA0\x80", "\\xED\\xA0\\x80"},  // a surrogate is not UTF-8
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ShownTypedText(c.text), c.shown) << c.shown;
    }
}

// The warning depends on the two texts being different; equal texts give none.
TEST(LayoutWarningTest, NamesTheLayoutBothTextsAndWhatToDo) {
    EXPECT_FALSE(LayoutWarning("us", "0013", "0013").has_value());
    const auto warning = LayoutWarning("fr", "0013", "\xC3\xA0\xC3\xA0&\"");
    ASSERT_TRUE(warning.has_value());
    // Each part is looked for separately, so the wording between them may change. The quote that
    // ends the typed text must appear with a backslash, or it would seem to close the quotation
    // early.
    for (const char* part : {"fr layout", "type \"\xC3\xA0\xC3\xA0&\\\"\", not", "not \"0013\"",
                             "US layout", "reader script made for the fr layout"}) {
        EXPECT_THAT(*warning, HasSubstr(part));
    }
    // A quote or a backslash inside a text never ends its quoting, and controls are escaped.
    const struct {
        // Escaping is done for the content and the outer quotes are added around it: the four
        // characters a\"b become a\\\"b between quotes, and an empty text still shows as a pair of
        // quotes.
        const char* text;
        const char* quoted;
    } quotes[] = {
        {"\"", R"("\"")"},
        {"a\\\"b", R"("a\\\"b")"},
        {"\r", R"("\x0D")"},
        {"", R"("")"},
    };
    for (const auto& q : quotes) EXPECT_EQ(QuotedTypedText(q.text), q.quoted) << q.quoted;
}

// The layout of these tests: each key types the letter of its position's row ('e', 'd', 'c',
// 'b') and shifted its upper case, so the US text and a "layout" text can be told apart
// without a real keymap.
// (Caps Lock turns the case too, as it does letters.)
class RowLayout final : public platform::KeyboardLayout {
public:
    std::string name() const override { return "rows"; }
    std::string Type(std::span<const KeyEvent> events,
                     const platform::LockKeys& locks) const override {
        std::string text;
        // The starting case comes from Caps Lock, as a card may hold no Shift event at all. An
        // unknown state counts as off.
        bool shift = locks.capsLock.value_or(false);
        for (const KeyEvent& event : events) {
            if (event.code == emulator::kLeftShiftCode) {
                // Shift and Caps Lock cancel each other: with Caps Lock on, pressing Shift gives
                // lower case and letting it go returns to upper. A repeat counts as still held.
                shift =
                    (event.action != KeyEvent::Action::Release) != locks.capsLock.value_or(false);
            } else if (event.action == KeyEvent::Action::Press) {
                // The second letter of the position's name is the row: code 2 is AE01 and types
                // 'e', code 30 is AC01 and types 'c'. So "12a" becomes "eec".
                const std::string name = KeyPositionName(event.code);
                const char row = name[0] == 'A' ? static_cast<char>(name[1] - 'A' + 'a') : '?';
                text += shift ? static_cast<char>(row - 'a' + 'A') : row;
            }
        }
        return text;
    }
};

// A layout that types what a US one does, to tell the layout's difference from Caps Lock's.
class SameAsRows final : public platform::KeyboardLayout {
public:
    // Its name differs from "rows" while its text does not, so a layout warning based on names
    // alone would show up.
    std::string name() const override { return "same"; }
    std::string Type(std::span<const KeyEvent> events,
                     const platform::LockKeys& locks) const override {
        return RowLayout().Type(events, locks);
    }
};

// Caps Lock types the layout's text in the other case and says so, without being taken for
// the layout's own difference; the card's number and the order of its warnings.
TEST(DescribeCardTest, TheLockKeysTheLayoutsTextAndTheWarnings) {
    // The keys are held for half a millisecond and pressed 1 ms apart, so each row gets the
    // short-hold warning and no overlap. That gives the Caps Lock warning something to be ordered
    // against.
    CardAssembler assembler;
    const auto cards = Feed(assembler, emulator::TypeText("12a\n", At(0), milliseconds(1),
                                                          {std::chrono::microseconds(500), false}));
    ASSERT_EQ(cards.size(), 1u);
    const RowLayout rows;
    const SameAsRows same;
    const struct {
        const char* what;
        const platform::KeyboardLayout& layout;
        platform::LockKeys locks;
        const char* layoutText;
        bool layoutWarning;
        std::vector<const char*> warnings;
    } cases[] = {
        {"Caps Lock off", same, {false, true, {}}, "eec", false, {"held for less than 2 ms"}},
        {"Caps Lock on: the other case, its warning, no layout warning",
         same,
         {true, false, {}},
         "EEC",
         false,
         {"Caps Lock is on", "held for less than 2 ms"}},
        {"unknown counts as off",
         same,
         {std::nullopt, std::nullopt, "x"},
         "eec",
         false,
         {"held for less than 2 ms"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const CardReport report = DescribeCard(cards[0], 1, rows, c.layout, "a test", c.locks);
        // The US text stays in lower case even with Caps Lock on, although this layout would turn
        // the case if it were told. DescribeCard therefore has to keep Caps Lock out of the US
        // text.
        EXPECT_EQ(report.usText, "eec");
        EXPECT_EQ(report.layoutText, c.layoutText);
        // With Caps Lock on, the two texts are "eec" and "EEC" and there is still no layout
        // warning, so comparing them directly would not do: the difference made by Caps Lock must
        // be set aside first.
        EXPECT_EQ(report.warning.has_value(), c.layoutWarning);
        EXPECT_EQ(report.locks, c.locks);
        ASSERT_EQ(report.warnings.size(), c.warnings.size());
        for (std::size_t i = 0; i < c.warnings.size(); ++i) {
            EXPECT_THAT(report.warnings[i], HasSubstr(c.warnings[i]));
        }
        ASSERT_TRUE(report.asNumber.has_value()) << "the US text's number, whatever the layout";
        // Read from the US text "eec" as hex: 14 x 256 + 14 x 16 + 12 = 3820.
        EXPECT_EQ(report.asNumber->decimal, "3820");  // 0xEEC
    }
}

// The keypad's 1 (KEY_KP1) as layouts type it: a digit with Num Lock on, nothing without.
class KeypadLayout final : public platform::KeyboardLayout {
public:
    std::string name() const override { return "keypad"; }
    std::string Type(std::span<const KeyEvent> events,
                     const platform::LockKeys& locks) const override {
        std::string text;
        for (const KeyEvent& event : events) {
            // The lock state is passed in with each call and is not among the events, so the same
            // events can give "1" or nothing.
            if (event.code == 79 && event.action == KeyEvent::Action::Press &&
                locks.numLock.value_or(false)) {
                text += '1';
            }
        }
        return text;
    }
};

// Num Lock decides what a reader typing on the keypad means on every layout, the US one
// included, so it is never taken for the layout's own difference.
TEST(DescribeCardTest, NumLockTypesTheKeypadOnBothTexts) {
    // The key is held for 5 ms and is up well before Enter at 20, so neither a short hold nor an
    // overlap can add a warning of its own.
    CardAssembler assembler;
    const std::vector<KeyEvent> events = {{79, KeyEvent::Action::Press, At(0)},
                                          {79, KeyEvent::Action::Release, At(5)},
                                          {28, KeyEvent::Action::Press, At(20)}};
    const auto cards = Feed(assembler, events);
    ASSERT_EQ(cards.size(), 1u);
    const KeypadLayout keypad;
    for (const bool num : {true, false}) {
        SCOPED_TRACE(num ? "Num Lock on" : "Num Lock off");
        const CardReport report =
            DescribeCard(cards[0], 1, keypad, keypad, "a test", {false, num, {}});
        // The US text follows Num Lock, unlike Caps Lock, which DescribeCard keeps out of it. Both
        // texts therefore change together and no difference is left to warn about.
        EXPECT_EQ(report.usText, num ? "1" : "");
        EXPECT_EQ(report.layoutText, report.usText);
        EXPECT_TRUE(report.warnings.empty());
    }
}

TEST(TestReadLoopTest, ReportsEachCardAsItEndsWithBothTextsAndTiming) {
    common::ManualClock clock;
    emulator::EmulatedBus bus;
    // Bus, keyboards and loop must share this clock: the loop's waiting moves it forward, and that
    // in turn makes the taps fall due.
    bus.SetClock(clock);
    emulator::VirtualDeviceConfig config;
    // The first tap ends with Enter. The second has no terminator, so its card can be finished
    // only by the pause after it.
    config.taps = {{milliseconds(500), "0013748911\n"}, {milliseconds(2000), "42"}};
    bus.Add(config);
    emulator::EmulatedKeyboards keyboards(bus, clock);
    auto opened = keyboards.OpenReaderKeyboard("emu:0", true);
    ASSERT_NE(opened.capture, nullptr);

    const RowLayout rows;
    std::vector<CardReport> reports;
    TestReadIo io;
    // TestReadIo borrows what it points to; `opened` keeps the capture alive and has to outlast
    // RunTestRead.
    io.capture = opened.capture.get();
    io.clock = &clock;
    io.us = &rows;
    io.layout = &rows;
    io.layoutSource = "a test";
    io.card = [&](const CardReport& card) { reports.push_back(card); };
    // Asks for two cards and gives up after 10 s without one; the second tap at 2 s is well within
    // that.
    const TestReadResult result = RunTestRead({2, milliseconds(10'000)}, io);

    EXPECT_EQ(result.end, TestReadEnd::Done);
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0].number, 1u);
    EXPECT_EQ(reports[0].end, CardEnd::Enter);
    EXPECT_EQ(reports[0].positions.size(), 10u);
    // The digit 0 is the tenth key of its row, hence AE10, and each digit types the row letter
    // 'e'.
    EXPECT_EQ(reports[0].positions[0], "AE10");
    EXPECT_EQ(reports[0].usText, "eeeeeeeeee");
    EXPECT_EQ(reports[0].layoutSource, "a test");
    ASSERT_TRUE(reports[0].timing.has_value());
    // The emulator's reader types at the interval it holds: the default until set.
    EXPECT_DOUBLE_EQ(reports[0].timing->medianMs,
                     static_cast<double>(emulator::kDefaultKeyInterval.duration().count()));
    EXPECT_EQ(reports[0].timing->keyInterval, emulator::kDefaultKeyInterval);
    EXPECT_FALSE(reports[0].warning.has_value()) << "the same layout twice";
    EXPECT_EQ(reports[1].end, CardEnd::Pause) << "\"42\" has no terminator";
    EXPECT_EQ(reports[1].positions.size(), 2u);
}

// Covers the ways a read ends without its cards. The readers are addressed in the order they were
// added, so the quiet one is emu:0 and the leaving one emu:1.
TEST(TestReadLoopTest, GivesUpWhenNoCardComesAndStopsWhenAskedOrWhenTheReaderGoes) {
    common::ManualClock clock;
    emulator::EmulatedBus bus;
    bus.SetClock(clock);
    emulator::VirtualDeviceConfig quiet;
    bus.Add(quiet);
    emulator::VirtualDeviceConfig leaving;
    // The keys start at 650 and the reader goes at 700. A pause limit is at least 50 ms after the
    // last event, so the card cannot be finished by its pause before the reader is gone.
    leaving.detachAt = milliseconds(700);
    leaving.taps = {{milliseconds(650), "12"}};
    bus.Add(leaving);
    emulator::EmulatedKeyboards keyboards(bus, clock);
    const RowLayout rows;

    // Opens a new capture for each run, while the clock is shared and keeps its time from one run
    // to the next.
    const auto run = [&](const std::string& path, TestReadOptions options,
                         std::function<bool()> stop) {
        auto opened = keyboards.OpenReaderKeyboard(path, false);
        // An EXPECT, because a googletest ASSERT returns without a value and cannot stand in a
        // lambda that returns one.
        EXPECT_NE(opened.capture, nullptr);
        TestReadIo io;
        io.capture = opened.capture.get();
        io.clock = &clock;
        io.us = &rows;
        io.layout = &rows;
        // May be an empty function, as the first two runs pass; the loop must check before calling
        // it.
        io.stop = std::move(stop);
        io.card = [](const CardReport&) { ADD_FAILURE() << "no card was typed"; };
        return RunTestRead(options, io);
    };
    // Unplugged while the card "12" waits for its pause: the card is not reported as whole.
    EXPECT_EQ(run("emu:1", {1, std::nullopt}, nullptr).end, TestReadEnd::Gone);

    // Taken after the first run, which has already moved the clock.
    const auto start = clock.now();
    EXPECT_EQ(run("emu:0", {1, milliseconds(5000)}, nullptr).end, TestReadEnd::NoCard);
    EXPECT_GE(clock.now() - start, milliseconds(5000));
    // The loop waits in slices and sees the time limit at the end of one, so it may run over by
    // less than one slice.
    EXPECT_LT(clock.now() - start, milliseconds(5000) + kTestReadSlice);

    int looks = 0;
    // With no time limit and no card, the stop function is the one thing that can end this run. It
    // says yes at the fourth look, so the loop has to ask repeatedly, not just once at the start.
    EXPECT_EQ(run("emu:0", {1, std::nullopt}, [&] { return ++looks > 3; }).end,
              TestReadEnd::Interrupted);
}

}  // namespace
}  // namespace orvane::config
