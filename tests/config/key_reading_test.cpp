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

constexpr TimePoint At(int ms) { return TimePoint(milliseconds(ms)); }

std::vector<TimePoint> Times(std::initializer_list<double> ms) {
    std::vector<TimePoint> times;
    for (const double m : ms) {
        times.emplace_back(std::chrono::duration_cast<common::Clock::Duration>(
            std::chrono::duration<double, std::milli>(m)));
    }
    return times;
}

TEST(KeyTimingTest, MinMedianMaxAndTheIntervalSettingTheyImply) {
    struct Case {
        std::vector<TimePoint> strokes;
        double min, median, max;
        std::uint8_t setting;
    };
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
        EXPECT_EQ(timing->intervals, c.strokes.size() - 1);
        EXPECT_NEAR(timing->minMs, c.min, 1e-6);
        EXPECT_NEAR(timing->medianMs, c.median, 1e-6);
        EXPECT_NEAR(timing->maxMs, c.max, 1e-6);
        EXPECT_EQ(timing->keyInterval.units(), c.setting);
    }
    EXPECT_FALSE(MeasureTiming(Times({5})).has_value()) << "one stroke has no interval";
    EXPECT_FALSE(MeasureTiming({}).has_value());
}

TEST(KeyPositionTest, MainBlockKeysHaveTheirIsoNames) {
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

std::vector<Card> Feed(CardAssembler& assembler, const std::vector<KeyEvent>& events) {
    return assembler.Feed(events);
}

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
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        CardAssembler assembler;
        const auto cards = Feed(assembler, emulator::TypeText(c.typed, At(0), milliseconds(20)));
        ASSERT_EQ(cards.size(), c.cards);
        for (const Card& card : cards) {
            EXPECT_EQ(card.end, c.end);
            EXPECT_EQ(card.keys.size(), c.keys);
            EXPECT_EQ(card.strokes.size(), c.keys + 1) << "the terminator's stroke is timed";
            for (const KeyEvent& event : card.events) {
                EXPECT_NE(event.code, 28) << "Enter is not part of the card's text";
            }
        }
    }
}

TEST(CardAssemblerTest, APauseClearlyLongerThanTheCardsIntervalEndsIt) {
    CardAssembler assembler;
    EXPECT_FALSE(assembler.PauseEnd().has_value()) << "nothing under way";
    // Two strokes 50 ms apart: the card ends 3 x 50 + 50 = 200 ms after its last event.
    EXPECT_TRUE(Feed(assembler, emulator::TypeText("12", At(1000), milliseconds(50))).empty());
    ASSERT_TRUE(assembler.PauseEnd().has_value());
    EXPECT_EQ(*assembler.PauseEnd(), At(1050) + milliseconds(5) + milliseconds(200));
    const auto card = assembler.EndByPause();
    ASSERT_TRUE(card.has_value());
    EXPECT_EQ(card->end, CardEnd::Pause);
    EXPECT_THAT(card->keys, ElementsAre(2, 3));
    EXPECT_FALSE(assembler.started());

    // One stroke: no interval known yet, so the longest pause; never more than that.
    EXPECT_EQ(CardAssembler::PauseLimit(Times({0})), CardAssembler::kLongestPause);
    EXPECT_EQ(CardAssembler::PauseLimit(Times({0, 2550})), CardAssembler::kLongestPause);
    EXPECT_EQ(CardAssembler::PauseLimit(Times({0, 10, 20})), milliseconds(80));
}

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
    EXPECT_EQ(cards[0].events.size(), 2u);
    EXPECT_EQ(cards[0].lastEvent, At(520));
    EXPECT_FALSE(assembler.started());
}

TEST(TypedTextTest, ShownOneToOneWithControlsEscaped) {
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

TEST(LayoutWarningTest, NamesTheLayoutBothTextsAndWhatToDo) {
    EXPECT_FALSE(LayoutWarning("us", "0013", "0013").has_value());
    const auto warning = LayoutWarning("fr", "0013", "\xC3\xA0\xC3\xA0&\"");
    ASSERT_TRUE(warning.has_value());
    for (const char* part : {"fr layout", "\"\xC3\xA0\xC3\xA0&\"\"", "not \"0013\"", "US layout",
                             "reader script made for the fr layout"}) {
        EXPECT_THAT(*warning, HasSubstr(part));
    }
}

// The layout of these tests: each key types the letter of its position's row ('e', 'd', 'c',
// 'b') and shifted its upper case, so the US text and a "layout" text can be told apart
// without a real keymap.
class RowLayout final : public platform::KeyboardLayout {
public:
    std::string name() const override { return "rows"; }
    std::string Type(std::span<const KeyEvent> events) const override {
        std::string text;
        bool shift = false;
        for (const KeyEvent& event : events) {
            if (event.code == emulator::kLeftShiftCode) {
                shift = event.action != KeyEvent::Action::Release;
            } else if (event.action == KeyEvent::Action::Press) {
                const std::string name = KeyPositionName(event.code);
                const char row = name[0] == 'A' ? static_cast<char>(name[1] - 'A' + 'a') : '?';
                text += shift ? static_cast<char>(row - 'a' + 'A') : row;
            }
        }
        return text;
    }
};

TEST(TestReadLoopTest, ReportsEachCardAsItEndsWithBothTextsAndTiming) {
    common::ManualClock clock;
    emulator::EmulatedBus bus;
    bus.SetClock(clock);
    emulator::VirtualDeviceConfig config;
    config.taps = {{milliseconds(500), "0013748911\n"}, {milliseconds(2000), "42"}};
    bus.Add(config);
    emulator::EmulatedKeyboards keyboards(bus, clock);
    auto opened = keyboards.OpenReaderKeyboard("emu:0", true);
    ASSERT_NE(opened.capture, nullptr);

    const RowLayout rows;
    std::vector<CardReport> reports;
    TestReadIo io;
    io.capture = opened.capture.get();
    io.clock = &clock;
    io.us = &rows;
    io.layout = &rows;
    io.layoutSource = "a test";
    io.card = [&](const CardReport& card) { reports.push_back(card); };
    const TestReadResult result = RunTestRead({2, milliseconds(10'000)}, io);

    EXPECT_EQ(result.end, TestReadEnd::Done);
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0].number, 1u);
    EXPECT_EQ(reports[0].end, CardEnd::Enter);
    EXPECT_EQ(reports[0].positions.size(), 10u);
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

TEST(TestReadLoopTest, GivesUpWhenNoCardComesAndStopsWhenAskedOrWhenTheReaderGoes) {
    common::ManualClock clock;
    emulator::EmulatedBus bus;
    bus.SetClock(clock);
    emulator::VirtualDeviceConfig quiet;
    bus.Add(quiet);
    emulator::VirtualDeviceConfig leaving;
    leaving.detachAt = milliseconds(700);
    leaving.taps = {{milliseconds(650), "12"}};
    bus.Add(leaving);
    emulator::EmulatedKeyboards keyboards(bus, clock);
    const RowLayout rows;

    const auto run = [&](const std::string& path, TestReadOptions options,
                         std::function<bool()> stop) {
        auto opened = keyboards.OpenReaderKeyboard(path, false);
        EXPECT_NE(opened.capture, nullptr);
        TestReadIo io;
        io.capture = opened.capture.get();
        io.clock = &clock;
        io.us = &rows;
        io.layout = &rows;
        io.stop = std::move(stop);
        io.card = [](const CardReport&) { ADD_FAILURE() << "no card was typed"; };
        return RunTestRead(options, io);
    };
    // Unplugged while the card "12" waits for its pause: the card is not reported as whole.
    EXPECT_EQ(run("emu:1", {1, std::nullopt}, nullptr).end, TestReadEnd::Gone);

    const auto start = clock.now();
    EXPECT_EQ(run("emu:0", {1, milliseconds(5000)}, nullptr).end, TestReadEnd::NoCard);
    EXPECT_GE(clock.now() - start, milliseconds(5000));
    EXPECT_LT(clock.now() - start, milliseconds(5000) + kTestReadSlice);

    int looks = 0;
    EXPECT_EQ(run("emu:0", {1, std::nullopt}, [&] { return ++looks > 3; }).end,
              TestReadEnd::Interrupted);
}

}  // namespace
}  // namespace orvane::config
