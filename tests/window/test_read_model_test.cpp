// The test read dialog's rules without a toolkit: the main window opens it on the addressed
// reader only, and the dialog shows each card an emulated reader types (on a ManualClock, the
// listening run inline with a post that runs each closure at once), says why it could not
// listen, and stops when asked.
#include "window/test_read_model.h"

#include "config/test_read.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "emulator/emulated_bus.h"
#include "emulator/emulated_keyboards.h"
#include "emulator/key_typing.h"
#include "inline_post.h"
#include "link/device_link.h"
#include "platform/null_backends.h"
#include "window/dialog_model.h"

namespace orvane::window {
namespace {

using std::chrono::milliseconds;
using ::testing::HasSubstr;

// The layout of these tests types what a US one does, with its digits shifted by one ("1"
// types "2"), so a layout that changes the text is at hand without a real keymap.
class ShiftedDigits final : public platform::KeyboardLayout {
public:
    explicit ShiftedDigits(bool shift) : shift_(shift) {}
    std::string name() const override { return shift_ ? "shifted" : "us"; }
    // Only presses of digit keys give text: releases, Enter, Tab and the lock state are passed
    // over, so the result depends on the events alone.
    std::string Type(std::span<const platform::KeyEvent> events,
                     const platform::LockKeys&) const override {
        std::string text;
        for (const platform::KeyEvent& event : events) {
            // A stroke is a press and a release; counting both would type each digit twice.
            if (event.action != platform::KeyEvent::Action::Press) continue;
            for (char c = '0'; c <= '9'; ++c) {
                // The key codes come from the emulator's own US table, so this layout reads the
                // very keys the emulated reader strikes.
                if (emulator::UsKeyFor(c)->code == event.code) {
                    // Shifted, "0013" becomes "1124"; the modulo turns "9" into "0" instead of the
                    // character after "9".
                    text += shift_ ? static_cast<char>('0' + (c - '0' + 1) % 10) : c;
                }
            }
        }
        return text;
    }

private:
    bool shift_;
};

// Keeps each state in the order rendered, not just the last, so a test can look back at what was
// shown before and during the listening.
class RecordingTestReadView final : public TestReadView {
public:
    void Render(const TestReadState& next) override { states.push_back(next); }
    void Close() override { closed = true; }

    std::vector<TestReadState> states;
    bool closed = false;
};

// One reader, at emu:0, with a model ready to start on it. The run is inline, so when Start
// returns the listening is over and the view holds its whole history.
struct Dialog {
    // capsLock false is a Caps Lock known to be off, while nullopt is a keyboard that hides it.
    // The model ends the listening after count cards, as the first test shows with 2.
    explicit Dialog(std::vector<emulator::Tap> taps, std::uint32_t count,
                    std::optional<bool> capsLock = false) {
        bus.SetClock(clock);
        emulator::VirtualDeviceConfig reader;
        reader.taps = std::move(taps);
        reader.capsLock = capsLock;
        bus.Add(reader);
        TestReadModel::Settings settings;
        settings.post = orvane::test_support::RunAtOnce;
        // The same clock as the bus and the keyboards use, so that the taps' times and the
        // listening pass together without real waiting.
        settings.clock = &clock;
        settings.count = count;
        settings.inlineRun = true;
        model = std::make_unique<TestReadModel>(keyboards, view, std::move(settings));
    }
    // The first layout is the plain US one in either case; the argument changes the second only.
    // "a test" is the source that a card's layout line names, and the empty strings leave the
    // errors and notes for a test to fill in.
    TestReadLayouts Layouts(bool shifted) {
        return {std::make_shared<ShiftedDigits>(false),
                std::make_shared<ShiftedDigits>(shifted),
                "a test",
                "",
                "",
                ""};
    }

    common::ManualClock clock;
    emulator::EmulatedBus bus;
    emulator::EmulatedKeyboards keyboards{bus, clock};
    RecordingTestReadView view;
    // Declared last and so destroyed first, while the keyboards, the view and the clock it was
    // given still exist.
    std::unique_ptr<TestReadModel> model;
};

// The states come as opening, listening, one for each card, then the end. The first card's text
// differs between the two layouts, so it has a warning as well.
TEST(TestReadModelTest, ShowsEachCardAsItEndsThenThatListeningEnded) {
    Dialog dialog({{milliseconds(100), "0013\n"}, {milliseconds(900), "42\t"}}, 2);
    dialog.model->Start("Tolvo Reader", "emu:0", dialog.Layouts(true));
    const std::vector<TestReadState>& states = dialog.view.states;
    // An assertion that stops the test, because the lines below index from both ends of the list.
    ASSERT_GE(states.size(), 4u);
    EXPECT_EQ(states[0].statusText, "Opening the keyboard of Tolvo Reader (emu:0)...");
    EXPECT_EQ(states[1].statusText, "Tap a card on Tolvo Reader (emu:0)...");
    EXPECT_TRUE(states[1].listening);
    EXPECT_TRUE(states[1].stopEnabled);
    EXPECT_EQ(states[1].note, "") << "the emulator's keyboard is taken for the dialog alone";
    EXPECT_FALSE(states[1].keepFocus);

    const TestReadState& last = states.back();
    EXPECT_FALSE(last.listening);
    EXPECT_FALSE(last.stopEnabled);
    EXPECT_EQ(last.statusText, "2 cards read.");
    ASSERT_EQ(last.cards.size(), 2u);
    const CardLines& first = last.cards[0];
    // The ending key is named but not counted: "0013" and Enter are five strokes and 4 keys.
    EXPECT_EQ(first.title, "Card 1: 4 keys, ended by Enter");
    // XKB names keys by place: AE01 to AE10 are the digit row from 1 to 0, so 0, 0, 1, 3 are AE10
    // AE10 AE01 AE03.
    EXPECT_EQ(first.keys, "Keys: AE10 AE10 AE01 AE03");
    EXPECT_EQ(first.usText, "US layout: 0013");
    // The same strokes read through the second layout, each digit one up.
    EXPECT_EQ(first.layout, "shifted layout (from a test): 1124");
    // The gap of 20 ms is given back as the setting that makes it, in steps of 10 ms: 2.
    EXPECT_EQ(first.timing,
              "Between key strokes: min 20.0 ms, median 20.0 ms, max 20.0 ms: key "
              "interval 2 (20 ms)");
    EXPECT_EQ(first.holds,
              "Keys held: min 5.0 ms, median 5.0 ms, max 5.0 ms over 4 keys; overlaps 0");
    EXPECT_EQ(first.locks, "Lock keys: Caps Lock off, Num Lock off");
    // The text is taken as a decimal number, leading zeros dropped: 13 is hex 0D, and with the
    // four bytes reversed 0D000000, which is 13 * 16777216 = 218103808.
    EXPECT_EQ(first.number, "Number: as hex 0000000D; bytes reversed 0D000000 = 218103808");
    ASSERT_EQ(first.warnings.size(), 1u);
    EXPECT_THAT(first.warnings[0], HasSubstr("Warning: on the shifted layout"));
    EXPECT_EQ(first.Lines().size(), 9u) << "seven lines, the number and the warning";
    EXPECT_EQ(first.strip.bars.size(), 5u) << "four keys and Enter";
    EXPECT_EQ(first.strip.label, "median gap 20.0 ms");
    EXPECT_EQ(last.cards[1].title, "Card 2: 2 keys, ended by Tab");
    // The same for 42: hex 2A, reversed 42 * 16777216 = 704643072.
    EXPECT_EQ(last.cards[1].number, "Number: as hex 0000002A; bytes reversed 2A000000 = 704643072");
    // Each card was rendered as it ended, one state per card.
    EXPECT_EQ(states[states.size() - 2].cards.size(), 2u);
    // Counted from the end: the last state is the end of listening, the one before it came with
    // card 2, and this one with card 1 alone.
    EXPECT_EQ(states[states.size() - 3].cards.size(), 1u);
}

// What the dialog notes before listening, once: lock keys it cannot read, dead keys the
// system cannot compose.
TEST(TestReadModelTest, NotesWhatTheTextsCannotTakeIntoAccount) {
    // nullopt makes the keyboard hide its Caps Lock, the first of the two things to be noted.
    Dialog hidden({{milliseconds(100), "1\n"}}, 1, std::nullopt);
    TestReadLayouts layouts = hidden.Layouts(false);
    // Given without a full stop: the dialog puts "Note: " before it and the full stop after it.
    layouts.note = "dead keys type nothing here: no Compose table";
    hidden.model->Start("Tolvo Reader", "emu:0", layouts);
    ASSERT_GE(hidden.view.states.size(), 2u);
    // Both notes stand in the state that says it listens, one to a line, the lock keys first.
    EXPECT_EQ(hidden.view.states[1].note,
              "Note: cannot read Caps Lock (the emulated keyboard hides its LEDs): the layout's "
              "text is typed with it off.\nNote: dead keys type nothing here: no Compose table.");
    // Only Caps Lock is unknown; Num Lock is still read. The card is shown all the same.
    EXPECT_EQ(hidden.view.states.back().cards.at(0).locks,
              "Lock keys: Caps Lock unknown, Num Lock off");
}

// The strip's geometry, as both views draw it: a 106-pixel strip (100 for the time line
// between the margins and the narrowest bar), two lanes of 10 pixels.
TEST(KeyStripTest, BarsToScaleInAlternateLanesWithTheirMarks) {
    using Drawn = StripGeometry::Bar;
    // A bar starts at 2 + start * 100 / length and is at least 2 pixels wide. In the burst, 1 ms
    // of 1000 is a tenth of a pixel, so both first bars land on x = 2 and only their lanes keep
    // them apart. The last case has length 0, which must not be divided by.
    const struct {
        const char* what;
        KeyStrip strip;
        std::vector<Drawn> bars;
    } cases[] = {
        {"a steady rhythm: 0, 50, 100 ms, each held 5 ms, Enter unreleased at the end",
         {{{0, 5, false}, {50, 55, false}, {100, 100, false}}, 100, "median gap 50.0 ms"},
         {{{2, 0, 5, 10}, false}, {{52, 10, 5, 10}, false}, {{102, 0, 2, 10}, false}}},
        {"an overlap: the second key pressed while the first is held, marked",
         {{{0, 60, false}, {50, 100, true}}, 100, "median gap 50.0 ms"},
         {{{2, 0, 60, 10}, false}, {{52, 10, 50, 10}, true}}},
        {"a hold of 0.1 ms still shows, marked",
         {{{0, 0.1, true}, {100, 100, false}}, 100, "median gap 100.0 ms"},
         {{{2, 0, 2, 10}, true}, {{102, 10, 2, 10}, false}}},
        {"a burst: two keys 1 ms apart in a 1000 ms card",
         {{{0, 1, true}, {1, 2, true}, {1000, 1000, false}}, 1000, "median gap 500.0 ms"},
         {{{2, 0, 2, 10}, true}, {{2, 10, 2, 10}, true}, {{102, 0, 2, 10}, false}}},
        {"one key stroke: no time to scale",
         {{{0, 0, false}}, 0, "one key stroke"},
         {{{2, 0, 2, 10}, false}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const StripGeometry geometry = KeyStripGeometry(c.strip, 106, 20, 12);
        EXPECT_EQ(geometry.bars, c.bars);
        // The axis lies just under the lanes and is 102 wide, so it also runs under a narrowest
        // bar that starts at the very end, x = 102 to 104.
        EXPECT_EQ(geometry.axis, (StripRect{2, 20, 102, 1}));
        // Below the one-pixel axis, 20 + 1 = 21, over the full width without margins.
        EXPECT_EQ(geometry.label, (StripRect{0, 21, 106, 12}));
        EXPECT_EQ(geometry.labelText, c.strip.label);
    }
    EXPECT_TRUE(KeyStripGeometry({}, 0, 0, 0).bars.empty()) << "nothing to draw, nothing drawn";
}

// A card's strip from its key strokes: the marks come from the overlaps and the short holds.
TEST(KeyStripTest, ACardsStrokesBecomeItsBars) {
    // The first card holds each key for 1 ms, short enough to be marked; the second has no hold of
    // its own but overlapping strokes.
    Dialog dialog({{milliseconds(0), "12\n", std::chrono::microseconds(1000), false},
                   {milliseconds(500), "34\n", std::nullopt, true}},
                  2);
    dialog.model->Start("Tolvo Reader", "emu:0", dialog.Layouts(false));
    const std::vector<CardLines>& cards = dialog.view.states.back().cards;
    ASSERT_EQ(cards.size(), 2u);
    // Times count from the card's first key. Enter's press ends the card, so its release is not
    // part of it: the bar runs from 40 to 40 and has no short hold to mark.
    EXPECT_EQ(
        cards[0].strip,
        (KeyStrip{{{0, 1, true}, {20, 21, true}, {40, 40, false}}, 40, "median gap 20.0 ms"}));
    // Each key let go right after the next one's press: the second and Enter overlap, the
    // second still held at Enter, so drawn to the end.
    EXPECT_EQ(
        cards[1].strip,
        (KeyStrip{{{0, 20, false}, {20, 40, true}, {40, 40, true}}, 40, "median gap 20.0 ms"}));
}

// Three ways out of listening: a path the bus does not have, no US layout to read the keys with,
// and a stop asked for from within a render.
TEST(TestReadModelTest, SaysWhyItCannotListenAndStopsWhenAsked) {
    Dialog dialog({}, 0);
    // The bus has emu:0 only. The name is shown as given; it is the path that the error is about.
    dialog.model->Start("Gone Reader", "emu:7", dialog.Layouts(false));
    EXPECT_EQ(dialog.view.states.back().statusText,
              "Cannot listen to Gone Reader (emu:7): no such reader: emu:7");
    EXPECT_FALSE(dialog.view.states.back().listening);

    // Without a US layout (no XKB data) it says so instead of listening.
    Dialog typing({{milliseconds(10), "12\n"}}, 1);
    typing.model->Start("Tolvo Reader", "emu:0",
                        {nullptr, nullptr, "", "no keymap for us", "", ""});
    EXPECT_EQ(typing.view.states.back().statusText,
              "Cannot show what Tolvo Reader (emu:0) types: no US layout: no keymap for us");
    EXPECT_FALSE(typing.view.states.back().listening);
    // A tap was waiting at 10 ms, so an empty list shows that the listening never began.
    EXPECT_TRUE(typing.view.states.back().cards.empty());

    // Stop from the GUI thread while listening: here, from the render that says it listens.
    Dialog stopping({}, 0);
    bool stopped = false;
    // The view has to exist before the model that takes it, yet must call that model, hence the
    // pointers filled in afterwards.
    struct StopOnListen final : TestReadView {
        TestReadModel* model = nullptr;
        bool* stopped = nullptr;
        std::vector<TestReadState> states;
        void Render(const TestReadState& state) override {
            states.push_back(state);
            // Stops once only: the flag is set before OnStop, so a render that comes out of the
            // stop, or a later one still listening, does not ask again.
            if (state.listening && state.stopEnabled && !*stopped) {
                *stopped = true;
                model->OnStop();
            }
        }
        void Close() override {}
    } view;
    TestReadModel::Settings settings;
    settings.post = orvane::test_support::RunAtOnce;
    settings.clock = &stopping.clock;
    settings.inlineRun = true;
    // A second model on the same emulated keyboards; the one inside "stopping" is never started.
    TestReadModel model(stopping.keyboards, view, std::move(settings));
    // Both pointers must be set before Start, since with an inline run the render that uses them
    // comes from inside it.
    view.model = &model;
    view.stopped = &stopped;
    model.Start("Tolvo Reader", "emu:0", stopping.Layouts(false));
    ASSERT_TRUE(stopped);
    EXPECT_EQ(view.states.back().statusText, "Stopped. 0 cards read.");
    EXPECT_FALSE(view.states.back().listening);
    // No card is due, so nothing but the stop ends the run, and the emulated time shows how soon
    // it was noticed.
    EXPECT_LE(stopping.clock.elapsed(), config::kTestReadSlice) << "within one slice";
}

// Records each request to open the dialog, with the name and path it was given, and the last state
// for its notes.
class OpeningView final : public DialogView {
public:
    void Render(const DialogState& next) override { state = next; }
    void ShowMessage(const std::string&) override {}
    std::optional<std::string> ChooseScriptFile(const std::string&) override { return {}; }
    void ShowAbout() override {}
    void Close() override {}
    void ShowTestRead(const std::string& name, const std::string& path) override {
        opened.push_back(name + " at " + path);
    }
    DialogState state;
    std::vector<std::string> opened;
};

TEST(TestReadModelTest, TheMainWindowOpensItOnTheAddressedReaderOnly) {
    common::ManualClock clock;
    emulator::EmulatedBus bus;
    bus.SetClock(clock);
    emulator::VirtualDeviceConfig first;
    first.productString = u"First";
    bus.Add(first);
    emulator::VirtualDeviceConfig second;
    second.productString = u"Second";
    bus.Add(second);
    link::CxComm serial(std::make_unique<platform::NoSerialPort>());
    link::DeviceLink link(bus, serial);
    OpeningView view;
    ModelSettings settings;
    settings.post = orvane::test_support::RunAtOnce;
    settings.mode = CommandWorker::Mode::Inline;
    settings.clock = &clock;
    DialogModel model(link, view, std::move(settings));
    // Fills the list from the bus; before that there is no entry 1 to pick.
    model.OnInitDialog();

    model.OnPick(1);
    model.OnTestRead();
    // No reader has this name, so typing it takes the address away from the picked one, and the
    // next request has nothing to open on.
    model.OnType("Nobody");
    model.OnTestRead();
    // Comparing the whole list also proves that the second request opened nothing.
    EXPECT_EQ(view.opened, std::vector<std::string>{"Second at emu:1"});
    EXPECT_THAT(view.state.notes, ::testing::Contains("Reason: no reader addressed"));
}

}  // namespace
}  // namespace orvane::window
