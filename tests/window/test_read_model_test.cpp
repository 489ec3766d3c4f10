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
    std::string Type(std::span<const platform::KeyEvent> events,
                     const platform::LockKeys&) const override {
        std::string text;
        for (const platform::KeyEvent& event : events) {
            if (event.action != platform::KeyEvent::Action::Press) continue;
            for (char c = '0'; c <= '9'; ++c) {
                if (emulator::UsKeyFor(c)->code == event.code) {
                    text += shift_ ? static_cast<char>('0' + (c - '0' + 1) % 10) : c;
                }
            }
        }
        return text;
    }

private:
    bool shift_;
};

class RecordingTestReadView final : public TestReadView {
public:
    void Render(const TestReadState& next) override { states.push_back(next); }
    void Close() override { closed = true; }

    std::vector<TestReadState> states;
    bool closed = false;
};

struct Dialog {
    explicit Dialog(std::vector<emulator::Tap> taps, std::uint32_t count) {
        bus.SetClock(clock);
        emulator::VirtualDeviceConfig reader;
        reader.taps = std::move(taps);
        bus.Add(reader);
        TestReadModel::Settings settings;
        settings.post = orvane::test_support::RunAtOnce;
        settings.clock = &clock;
        settings.count = count;
        settings.inlineRun = true;
        model = std::make_unique<TestReadModel>(keyboards, view, std::move(settings));
    }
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
    std::unique_ptr<TestReadModel> model;
};

TEST(TestReadModelTest, ShowsEachCardAsItEndsThenThatListeningEnded) {
    Dialog dialog({{milliseconds(100), "0013\n"}, {milliseconds(900), "42\t"}}, 2);
    dialog.model->Start("Tolvo Reader", "emu:0", dialog.Layouts(true));
    const std::vector<TestReadState>& states = dialog.view.states;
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
    EXPECT_EQ(first.title, "Card 1: 4 keys, ended by Enter");
    EXPECT_EQ(first.keys, "Keys: AE10 AE10 AE01 AE03");
    EXPECT_EQ(first.usText, "US layout: 0013");
    EXPECT_EQ(first.layout, "shifted layout (from a test): 1124");
    EXPECT_EQ(first.timing,
              "Between key strokes: min 20.0 ms, median 20.0 ms, max 20.0 ms: key "
              "interval 2 (20 ms)");
    EXPECT_THAT(first.warning, HasSubstr("Warning: on the shifted layout"));
    EXPECT_EQ(last.cards[1].title, "Card 2: 2 keys, ended by Tab");
    // Each card was rendered as it ended, one state per card.
    EXPECT_EQ(states[states.size() - 2].cards.size(), 2u);
    EXPECT_EQ(states[states.size() - 3].cards.size(), 1u);
}

TEST(TestReadModelTest, SaysWhyItCannotListenAndStopsWhenAsked) {
    Dialog dialog({}, 0);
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
    EXPECT_TRUE(typing.view.states.back().cards.empty());

    // Stop from the GUI thread while listening: here, from the render that says it listens.
    Dialog stopping({}, 0);
    bool stopped = false;
    struct StopOnListen final : TestReadView {
        TestReadModel* model = nullptr;
        bool* stopped = nullptr;
        std::vector<TestReadState> states;
        void Render(const TestReadState& state) override {
            states.push_back(state);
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
    TestReadModel model(stopping.keyboards, view, std::move(settings));
    view.model = &model;
    view.stopped = &stopped;
    model.Start("Tolvo Reader", "emu:0", stopping.Layouts(false));
    ASSERT_TRUE(stopped);
    EXPECT_EQ(view.states.back().statusText, "Stopped. 0 cards read.");
    EXPECT_FALSE(view.states.back().listening);
    EXPECT_LE(stopping.clock.elapsed(), config::kTestReadSlice) << "within one slice";
}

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
    model.OnInitDialog();

    model.OnPick(1);
    model.OnTestRead();
    model.OnType("Nobody");
    model.OnTestRead();
    EXPECT_EQ(view.opened, std::vector<std::string>{"Second at emu:1"});
    EXPECT_THAT(view.state.notes, ::testing::Contains("Reason: no reader addressed"));
}

}  // namespace
}  // namespace orvane::window
