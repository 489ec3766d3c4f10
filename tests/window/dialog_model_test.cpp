// The window's rules, without a toolkit: the model over the reader emulator, with a view that
// records what it is asked to show. Commands run inline (a post that runs each closure at
// once), so a whole command runs within the input that starts it; what happens meanwhile is
// done from inside an exchange, where the emulator's clock sleeps for a reader's latency.
#include "window/dialog_model.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "config/configuration_run.h"
#include "emulator/emulated_bus.h"
#include "link/serial_link.h"
#include "platform/null_backends.h"
#include "test_support.h"

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace {

using orvane::emulator::EmulatedBus;
using orvane::emulator::Fault;
using orvane::emulator::FaultKind;
using orvane::emulator::VirtualDeviceConfig;
using orvane::test_support::Bytes;
using orvane::test_support::TempDir;
using orvane::window::DialogModel;
using orvane::window::DialogState;
using orvane::window::ProgressState;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using namespace std::chrono_literals;

// The four requests of a LoadConfig without a chosen file, in sending order. They are payloads as
// the emulated reader records them, so a test can compare a whole command's traffic as a list. A
// script write is 0xE4 followed by the script line's bytes: SEND:0102 becomes E4 01 02.
const Bytes kReadIdent{0xF1};
const Bytes kScriptBegin{0xE3, 0xA5, 0x01};
const Bytes kDefaultWrite{0xE4, 0x33, 0x22, 0x00};
const Bytes kScriptEnd{0xE5, 0xA5, 0x01};
constexpr const char* kIdent = "TOLVO-EMU V2.0";

// Manual time, with actions the test runs while a reader takes its latency: at the Nth such
// wait of the run (each report of a reader with a latency waits once; an exchange of one
// report each way waits twice: exchange k waits as 2k-1 and 2k).
class ExchangeClock final : public orvane::common::ManualClock {
public:
    // Counts a wait only when the deadline lies ahead, so a sleep that is already due shifts no
    // numbering. The action runs before the clock moves on to the deadline, which puts it inside
    // the exchange as the command sees it.
    void sleepUntil(TimePoint until) override {
        if (until > now()) {
            ++waits_;
            const auto action = actions_.find(waits_);
            if (action != actions_.end()) {
                // The action is moved out and its entry erased before it runs. It fires once, and
                // it may itself move the clock or register further actions without touching an
                // entry that is still in use.
                const std::function<void()> run = std::move(action->second);
                actions_.erase(action);
                run();
            }
        }
        ManualClock::sleepUntil(until);
    }
    // Counts from the waits already made, so At(1) means the next wait whatever ran before. A
    // second action for the same wait replaces the first.
    void At(int wait, std::function<void()> action) { actions_[waits_ + wait] = std::move(action); }

private:
    // Counts waits over the whole life of the clock and is not reset between commands.
    int waits_ = 0;
    std::map<int, std::function<void()>> actions_;
};

// Records what the model asks of its view.
class RecordingView final : public orvane::window::DialogView {
public:
    // A status event is logged for the first render and then only when the text differs from the
    // one shown before. Renders that change other fields leave no trace in events, and a command
    // that sets the same status again adds none either. The comparison has to come before state is
    // overwritten.
    void Render(const DialogState& next) override {
        if (renders == 0 || next.statusText != state.statusText)
            events.push_back("status: " + next.statusText);
        state = next;
        ++renders;
    }
    // Returns at once, as if the operator had dismissed the box immediately, so an inline command
    // carries straight on. The status line of that moment is kept, which lets a test tell what
    // stood behind the box.
    void ShowMessage(const std::string& text) override {
        events.push_back("box: " + text);
        statusWhenShown.push_back(state.statusText);
    }
    // Answers come from the queue in order. An empty queue and a queued nullopt both mean the
    // operator cancelled. The initial path is noted before either, so the size of initialPaths is
    // the number of times the chooser was opened.
    std::optional<std::string> ChooseScriptFile(const std::string& initialPath) override {
        initialPaths.push_back(initialPath);
        if (choices.empty()) return std::nullopt;
        std::optional<std::string> answer = choices.front();
        choices.pop_front();
        return answer;
    }
    void ShowAbout() override { events.push_back("about"); }
    void Close() override { events.push_back("close"); }
    // Logged like the other events, so a test can check that the end of a command follows its last
    // status or box and comes before a close.
    void CommandEnded() override { events.push_back("ended"); }

    // The last state rendered. Since Render assigns into this same object, a reference to it
    // follows later renders; a test that needs a snapshot has to copy it.
    DialogState state;
    int renders = 0;
    std::vector<std::string> events;
    std::vector<std::string> statusWhenShown;
    std::deque<std::optional<std::string>> choices;
    std::vector<std::string> initialPaths;
};

// The first number of each fault is the exchange it strikes, counted from 1 over the reader's
// life. In a LoadConfig, 1 is ReadIdent, 2 is ScriptBegin, the writes follow from 3, and ScriptEnd
// comes after the last write.
VirtualDeviceConfig Reader(const char16_t* name, std::vector<Fault> faults = {}) {
    VirtualDeviceConfig config;
    config.productString = name;
    config.identification = kIdent;
    config.faults = std::move(faults);
    // Every report waits, so the tests can act while an exchange is under way.
    config.latencyPerReport = std::chrono::microseconds(1);
    return config;
}

// For tests that must tell readers of the same name apart by their answer, or that need an
// identification with special content.
VirtualDeviceConfig Identified(const char16_t* name, const char* identification,
                               std::vector<Fault> faults = {}) {
    VirtualDeviceConfig config = Reader(name, std::move(faults));
    config.identification = identification;
    return config;
}

// One model over an emulated bus, its view recording, opened (the first refresh done).
class Rig {
public:
    // The devices go onto the bus before OnInitDialog, because that call does the first refresh
    // and would otherwise find an empty bus. The model and the bus share one clock, so advancing
    // it moves both the hot-plug period and the readers' attach and detach times.
    explicit Rig(const std::vector<VirtualDeviceConfig>& devices, std::string accessHint = "") {
        bus.SetClock(clock);
        for (const VirtualDeviceConfig& device : devices) bus.Add(device);
        orvane::window::ModelSettings settings;
        // Running each closure on the spot, together with the inline mode, is what makes
        // OnLoadConfig and OnSetTime return only after the command has ended. The tests rely on
        // this when they check results on the next line.
        settings.post = [](std::function<void()> closure) { closure(); };
        settings.mode = orvane::window::CommandWorker::Mode::Inline;
        settings.clock = &clock;
        settings.accessHint = std::move(accessHint);
        model = std::make_unique<DialogModel>(link, view, std::move(settings));
        model->OnInitDialog();
    }

    // The state the view was last given, which must be the model's.
    const DialogState& state() {
        // Checks on every access that the model has rendered its latest change. A model that
        // altered its state without calling Render would fail here, in whichever test looks at the
        // state next.
        EXPECT_EQ(view.state, model->state());
        return view.state;
    }
    // The index is the order in which devices were added to the bus, not the position in the
    // window's list. The two drift apart once a reader is unplugged.
    std::vector<Bytes> requests(std::size_t device = 0) {
        return bus.device(device).reader().requests();
    }
    std::vector<std::string> entryTexts() {
        std::vector<std::string> texts;
        for (const auto& entry : state().entries) texts.push_back(entry.text);
        return texts;
    }
    // The view's events from now on.
    void ForgetEvents() { view.events.clear(); }

    // Members are destroyed in reverse order, so the model goes first, while the view, link, bus
    // and clock it was given still exist. Keep the model last and the link after the bus and
    // serial it is built on.
    ExchangeClock clock;
    EmulatedBus bus;
    orvane::link::CxComm serial{std::make_unique<orvane::platform::NoSerialPort>()};
    orvane::link::DeviceLink link{bus, serial};
    RecordingView view;
    std::unique_ptr<DialogModel> model;
};

// Covers the two ways the window can open: with no reader, where the index is -1 and the field
// empty, and with readers, where the first is picked without any input from the operator.
TEST(DialogModel, OpensWithTheFirstRefresh) {
    struct Case {
        std::vector<VirtualDeviceConfig> readers;
        std::vector<std::string> entries;
        std::string field;
        int listIndex;
        std::string address;
        std::string status;
    };
    const Case cases[] = {
        {{}, {}, "", -1, "", "Not find any device!"},
        {{Reader(u"Tolvo Reader A"), Reader(u"Tolvo Reader B")},
         {"Tolvo Reader A", "Tolvo Reader B"},
         "Tolvo Reader A",
         0,
         "at emu:0",
         "Find device successful."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        Rig rig(c.readers);
        const DialogState& s = rig.state();
        EXPECT_EQ(rig.entryTexts(), c.entries);
        EXPECT_EQ(s.fieldText, c.field);
        EXPECT_EQ(s.listIndex, c.listIndex);
        EXPECT_EQ(s.addressText, c.address);
        EXPECT_EQ(s.statusText, c.status);
        EXPECT_THAT(s.notes, IsEmpty());
        EXPECT_EQ(s.statusToolTip, "");
        EXPECT_EQ(s.keyInterval, 10);
        EXPECT_EQ(s.scriptPath, "");
        EXPECT_TRUE(s.inputsEnabled);
        EXPECT_FALSE(s.busy || s.cancelShown || s.cancelEnabled || s.closing);
        EXPECT_EQ(s.progress.mode, ProgressState::Mode::Hidden);
        // Listing has to open readers, but none may stay open afterwards.
        EXPECT_EQ(rig.bus.openHandles(), 0U);
    }
}

// A refresh keeps a pick as long as the picked reader is still there: index 1 is still reader B
// after C has joined the list. Without a pick, the refresh falls back to the first entry.
TEST(DialogModel, RefreshRebuildsTheListAndKeepsThePick) {
    Rig rig({Reader(u"Tolvo Reader A"), Reader(u"Tolvo Reader B")});
    rig.model->OnPick(1);
    rig.bus.Add(Reader(u"Tolvo Reader C"));
    rig.model->OnRefresh();
    EXPECT_EQ(rig.entryTexts(),
              (std::vector<std::string>{"Tolvo Reader A", "Tolvo Reader B", "Tolvo Reader C"}));
    EXPECT_EQ(rig.state().listIndex, 1);
    EXPECT_EQ(rig.state().fieldText, "Tolvo Reader B");

    // Typed text gives way to the first name.
    rig.model->OnType("typed by hand");
    rig.model->OnRefresh();
    EXPECT_EQ(rig.state().fieldText, "Tolvo Reader A");
    EXPECT_EQ(rig.state().listIndex, 0);

    // Every reader gone: the list and its field empty out.
    for (std::size_t i = 0; i < rig.bus.size(); ++i) rig.bus.device(i).Unplug();
    rig.model->OnRefresh();
    EXPECT_THAT(rig.state().entries, IsEmpty());
    EXPECT_EQ(rig.state().fieldText, "");
    EXPECT_EQ(rig.state().statusText, "Not find any device!");
}

// SetTime is a single exchange, so each fault strikes exchange 1. The table separates what the
// window says from what the reader holds, because the two can differ.
TEST(DialogModel, SetTime) {
    struct Case {
        const char* label;
        std::vector<Fault> faults;
        int steps;  // arrow clicks from the start value 10
        std::string status;
        std::vector<std::string> notes;
        std::optional<std::uint8_t> stored;  // what the reader holds afterwards
        bool received;                       // the request reached the reader
    };
    // A failure does not mean the reader is unchanged. With a bad checksum or no answer the
    // request has already arrived, so the reader stores 10 although the window reports a failure.
    // With a refused send or an unplugged reader nothing arrives, and the stored value stays
    // empty.
    const Case cases[] = {
        {"start value", {}, 0, "Set Time Success!", {}, 10, true},
        {"stepped value", {}, -3, "Set Time Success!", {}, 7, true},
        {"bad checksum",
         {{1, FaultKind::BadChecksum, 1}},
         0,
         "Set Time Failure!",
         {"Reason: answer malformed (checksum mismatch)"},
         10,
         true},
        {"refused send",
         {{1, FaultKind::RefusedSend, 1}},
         0,
         "Set Time Failure!",
         {"Reason: send refused"},
         std::nullopt,
         false},
        {"no answer",
         {{1, FaultKind::RefusedFetch, 1}},
         0,
         "Set Time Failure!",
         {"Reason: no answer"},
         10,
         true},
        {"unplugged",
         {{1, FaultKind::Unplugged, 1}},
         0,
         "Set Time Failure!",
         {"Reason: reader gone (emu:0)"},
         std::nullopt,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Rig rig({Reader(u"Tolvo Reader", c.faults)});
        rig.model->OnIntervalStep(c.steps);
        // Taken from the window before the command runs, so the request is checked against the
        // number the operator saw. Three steps down from 10 show 7, and the request must then be
        // E2 07 00 00.
        const std::uint8_t shown = rig.state().keyInterval;
        // Drops the status event of the opening refresh, so that the list below holds the
        // command's events alone.
        rig.ForgetEvents();
        rig.model->OnSetTime();
        // The outcome appears in the status line and no box is shown, unlike LoadConfig, which
        // ends in a box.
        EXPECT_THAT(rig.view.events, ElementsAre("status: " + c.status, "ended"));
        EXPECT_EQ(rig.state().notes, c.notes);
        const std::vector<Bytes> sent{{0xE2, shown, 0x00, 0x00}};
        EXPECT_EQ(rig.requests(), c.received ? sent : std::vector<Bytes>{});
        EXPECT_EQ(rig.bus.device(0).reader().keyInterval(), c.stored);
        EXPECT_EQ(rig.bus.openHandles(), 0U);
    }
}

// Checks one LoadConfig from four sides: the order of status lines and boxes, the notes, the
// requests that reached the reader and the script it keeps. Faults are placed by exchange number.
// With three.cfg the order is ReadIdent, ScriptBegin, three writes, ScriptEnd, so a fault at 4
// hits the second write.
TEST(DialogModel, LoadConfigTellsTheOutcomeInOrder) {
    TempDir dir;
    const std::string three = dir.Write("three.cfg", "SEND:0102\nSEND:0304\nSEND:0506\n");
    // Shown raw, the line break in this identification would put a second line reading Config
    // Success! into the status, just as a real success does. The expected form has the two control
    // bytes spelled as the visible characters \x0D\x0A, which keeps the text on one line.
    const std::string forged = "READER V1\r\nConfig Success!";
    const std::string forgedShown = "READER V1\\x0D\\x0AConfig Success!";
    struct Case {
        const char* label;
        VirtualDeviceConfig reader;
        std::string script;
        std::vector<std::string> events;
        std::vector<std::string> notes;
        std::vector<Bytes> requests;
        std::vector<Bytes> stored;  // the script the reader holds afterwards
    };
    // With no file chosen, the model sends one built-in write between ScriptBegin and ScriptEnd.
    const std::vector<Bytes> whole{kReadIdent, kScriptBegin, kDefaultWrite, kScriptEnd};
    // The reader stores the line's bytes without the leading E4 of the request: the write E4 33 22
    // 00 is kept as 33 22 00.
    const std::vector<Bytes> defaultScript{{0x33, 0x22, 0x00}};
    // A refused send is missing from the requests, while a refused fetch leaves its request in the
    // list, since only the answer was lost. The stored script is empty wherever ScriptEnd did not
    // arrive, even if writes did. A lost identification or ScriptBegin answer only adds a warning:
    // the load goes on, and without an identification ScriptBegin is left out.
    const Case cases[] = {
        {"no script",
         Reader(u"Tolvo Reader"),
         "",
         {"status: TOLVO-EMU V2.0", "box: Config Success!",
          "status: TOLVO-EMU V2.0\nConfig Success!", "ended"},
         {},
         whole,
         defaultScript},
        {"the second of three writes refused",
         Reader(u"Tolvo Reader", {{4, FaultKind::RefusedSend, 1}}),
         three,
         {"status: TOLVO-EMU V2.0", "status: Write script failure!", "box: Config Failure!",
          "ended"},
         {"Reason: send refused"},
         {kReadIdent, kScriptBegin, {0xE4, 0x01, 0x02}},
         {}},
        // The warning is on view beside the status line, not only in a tooltip.
        {"ScriptBegin not acknowledged",
         Reader(u"Tolvo Reader", {{2, FaultKind::RefusedFetch, 1}}),
         "",
         {"status: TOLVO-EMU V2.0", "box: Config Success!",
          "status: TOLVO-EMU V2.0\nConfig Success!", "ended"},
         {std::string("Warning: ") + orvane::config::kWarningScriptBeginUnacknowledged},
         whole,
         defaultScript},
        {"no identification: the name heads the success line",
         Reader(u"Tolvo Reader", {{1, FaultKind::RefusedFetch, 1}}),
         "",
         {"box: Config Success!", "status: Tolvo Reader\nConfig Success!", "ended"},
         {std::string("Warning: ") + orvane::config::kWarningScriptBeginNotSent},
         {kReadIdent, kDefaultWrite, kScriptEnd},
         defaultScript},
        // A reader cannot make the status line say what the box does not.
        {"a forged success line, ScriptEnd refused",
         Identified(u"Tolvo Reader", forged.c_str(), {{4, FaultKind::RefusedSend, 1}}),
         "",
         {"status: " + forgedShown, "box: Config Failure!", "ended"},
         {"Reason: send refused"},
         {kReadIdent, kScriptBegin, kDefaultWrite},
         {}},
        {"a forged success line, then the real one",
         Identified(u"Tolvo Reader", forged.c_str()),
         "",
         {"status: " + forgedShown, "box: Config Success!",
          "status: " + forgedShown + "\nConfig Success!", "ended"},
         {},
         whole,
         defaultScript},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Rig rig({c.reader});
        // The script is chosen as the operator would choose it, through OpenConfig. This happens
        // before ForgetEvents, because opening a file writes a status line of its own that is not
        // part of the expected events.
        if (!c.script.empty()) {
            rig.view.choices.push_back(c.script);
            rig.model->OnOpenConfig();
        }
        rig.ForgetEvents();
        rig.model->OnLoadConfig();
        EXPECT_EQ(rig.view.events, c.events);
        EXPECT_EQ(rig.state().notes, c.notes);
        EXPECT_EQ(rig.requests(), c.requests);
        EXPECT_EQ(rig.bus.device(0).reader().storedScript(), c.stored);
        EXPECT_EQ(rig.bus.openHandles(), 0U);
        // Checked after failures as well as successes: whatever the outcome, the inputs must come
        // back and the progress display must go.
        EXPECT_TRUE(rig.state().inputsEnabled);
        EXPECT_EQ(rig.state().progress.mode, ProgressState::Mode::Hidden);
    }
}

// While the box is up, the status line still shows the bare identification. The line with Config
// Success! is added after the box has been answered.
TEST(DialogModel, TheSuccessBoxComesBeforeTheSuccessLine) {
    Rig rig({Reader(u"Tolvo Reader")});
    rig.model->OnLoadConfig();
    EXPECT_THAT(rig.view.statusWhenShown, ElementsAre(kIdent));
    EXPECT_EQ(rig.requests(),
              (std::vector<Bytes>{kReadIdent, kScriptBegin, kDefaultWrite, kScriptEnd}));
}

// With inline commands, an input made from a clock action arrives in the middle of the command.
// Each input is set up so that it would have a visible effect if the model let it through.
TEST(DialogModel, WhileACommandRunsItsInputStays) {
    TempDir dir;
    const std::string other = dir.Write("other.cfg", "SEND:01\n");
    // Each input, tried during a LoadConfig, must change nothing and send nothing.
    struct Case {
        const char* label;
        std::function<void(DialogModel&)> input;
    };
    const Case cases[] = {
        {"Refresh", [](DialogModel& m) { m.OnRefresh(); }},
        {"SetTime", [](DialogModel& m) { m.OnSetTime(); }},
        {"LoadConfig", [](DialogModel& m) { m.OnLoadConfig(); }},
        {"OpenConfig", [](DialogModel& m) { m.OnOpenConfig(); }},
        {"a pick", [](DialogModel& m) { m.OnPick(1); }},
        {"typing", [](DialogModel& m) { m.OnType("Tolvo Reader B"); }},
        {"the interval", [](DialogModel& m) { m.OnIntervalChanged(50); }},
        {"an arrow", [](DialogModel& m) { m.OnIntervalStep(1); }},
        {"a hot-plug look", [](DialogModel& m) { m.OnHotplugCheck(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Rig rig({Reader(u"Tolvo Reader A"), Reader(u"Tolvo Reader B")});
        rig.model->FollowHotplug(rig.bus.watch());
        // Added after the list was built, so that a refresh or a hot-plug look during the command
        // would have a new entry to show.
        rig.bus.Add(Reader(u"Tolvo Reader C"));
        // Gives OpenConfig a file to return. That the chooser was not opened is seen from
        // initialPaths being empty.
        rig.view.choices.push_back(other);
        std::optional<DialogState> during, after;
        // The first wait belongs to the ReadIdent request. The state is copied before and after
        // the input, because rig.state() refers to an object that later renders overwrite.
        rig.clock.At(1, [&] {
            during = rig.state();
            c.input(*rig.model);
            after = rig.state();
        });
        rig.model->OnLoadConfig();
        // Both copies are empty if the action did not run. Stopping here avoids reading an empty
        // optional below.
        ASSERT_TRUE(during && after);
        EXPECT_EQ(*after, *during);
        EXPECT_TRUE(during->busy);
        EXPECT_FALSE(during->inputsEnabled);
        EXPECT_TRUE(during->cancelShown && during->cancelEnabled);
        EXPECT_EQ(during->cancelText, "Cancel");
        EXPECT_EQ(during->progress.mode, ProgressState::Mode::Busy);
        EXPECT_EQ(rig.view.initialPaths.size(), 0U);
        // Four requests are exactly one LoadConfig with the built-in script. A SetTime or a second
        // LoadConfig that slipped through would raise the number, at once or after the first had
        // ended.
        EXPECT_EQ(rig.requests(0).size(), 4U);
        EXPECT_THAT(rig.requests(1), IsEmpty());
        EXPECT_EQ(rig.state().statusText, std::string(kIdent) + "\nConfig Success!");
        EXPECT_EQ(rig.state().listIndex, 0);
        EXPECT_EQ(rig.state().keyInterval, 10);
    }
}

// Progress has no step count until the script begins. From then on it counts completed writes, so
// it reads 0 of 2 while the first write is under way.
TEST(DialogModel, ProgressShowsTheWritesOnceTheScriptIsUnderWay) {
    TempDir dir;
    const std::string two = dir.Write("two.cfg", "SEND:01\nSEND:02\n");
    struct Case {
        const char* label;
        bool load;
        int wait;  // exchange k waits as 2k-1 and 2k
        ProgressState progress;
    };
    // two.cfg makes five exchanges: ReadIdent waits as 1 and 2, ScriptBegin as 3 and 4, the first
    // write as 5 and 6, the second as 7 and 8, ScriptEnd as 9 and 10. Each case looks at the first
    // wait of its exchange.
    const Case cases[] = {
        {"SetTime", false, 1, {ProgressState::Mode::Busy, 0, 0}},
        {"LoadConfig, ReadIdent", true, 1, {ProgressState::Mode::Busy, 0, 0}},
        {"LoadConfig, first write", true, 5, {ProgressState::Mode::Steps, 0, 2}},
        {"LoadConfig, second write", true, 7, {ProgressState::Mode::Steps, 1, 2}},
        {"LoadConfig, ScriptEnd", true, 9, {ProgressState::Mode::Steps, 2, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Rig rig({Reader(u"Tolvo Reader")});
        rig.view.choices.push_back(two);
        rig.model->OnOpenConfig();
        std::optional<ProgressState> seen;
        rig.clock.At(c.wait, [&] { seen = rig.state().progress; });
        if (c.load) {
            rig.model->OnLoadConfig();
        } else {
            rig.model->OnSetTime();
        }
        // If the wait was not reached, seen is empty and compares unequal to any progress, so a
        // wrong wait number fails the test instead of passing unnoticed.
        EXPECT_EQ(seen, c.progress);
        EXPECT_EQ(rig.state().progress.mode, ProgressState::Mode::Hidden);
    }
}

// Cancelling takes effect between exchanges: the one under way completes and the next is not
// begun. The status line then tells the operator whether the reader's script was touched.
TEST(DialogModel, CancelShowsThatItIsUnderWayAndStopsBeforeTheNextExchange) {
    TempDir dir;
    const std::string three = dir.Write("three.cfg", "SEND:01\nSEND:02\nSEND:03\n");
    struct Case {
        const char* label;
        bool load;
        int wait;
        std::size_t requests;
        std::string status;
    };
    // Wait 7 belongs to exchange 4, which with three.cfg is the second write. That write still
    // arrives, giving four requests (ReadIdent, ScriptBegin, two writes) and the text "after write
    // 2 of 3". At wait 1 only ReadIdent has been sent, so the old script is intact.
    const Case cases[] = {
        {"during ReadIdent", true, 1, 1,
         "Interrupted before the script began: the reader's script is unchanged."},
        {"during the second write", true, 7, 4,
         "Interrupted after write 2 of 3: the reader holds an unfinished script; load it "
         "again."},
        // The exchange under way is never cut: SetTime's only one completes.
        {"during SetTime's exchange", false, 1, 1, "Set Time Success!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Rig rig({Reader(u"Tolvo Reader")});
        rig.view.choices.push_back(three);
        rig.model->OnOpenConfig();
        std::optional<DialogState> cancelling;
        rig.clock.At(c.wait, [&] {
            rig.model->OnCancel();
            // Copied between the two presses, so it shows the effect of the first one alone.
            cancelling = rig.state();
            rig.model->OnCancel();  // a second press changes nothing
        });
        rig.ForgetEvents();
        if (c.load) {
            rig.model->OnLoadConfig();
        } else {
            rig.model->OnSetTime();
        }
        ASSERT_TRUE(cancelling);
        EXPECT_TRUE(cancelling->busy && cancelling->cancelling && cancelling->cancelShown);
        EXPECT_FALSE(cancelling->cancelEnabled);
        EXPECT_EQ(cancelling->cancelText, "Cancelling...");
        EXPECT_EQ(rig.requests().size(), c.requests);
        EXPECT_EQ(rig.state().statusText, c.status);
        // An interrupted load is not reported as a failure: its outcome stands in the status line,
        // and no box asks for an answer.
        EXPECT_THAT(rig.view.events,
                    ::testing::Not(::testing::Contains(::testing::StartsWith("box:"))));
        EXPECT_FALSE(rig.state().cancelShown || rig.state().cancelling);
        EXPECT_EQ(rig.state().cancelText, "Cancel");
        EXPECT_EQ(rig.bus.openHandles(), 0U);

        // The next command runs whole again.
        rig.ForgetEvents();
        // Guards against a cancel request that outlives its command and would stop the next one
        // before its first exchange.
        rig.model->OnLoadConfig();
        EXPECT_THAT(rig.view.events, ::testing::Contains("box: Config Success!"));
    }
}

// Closing during a command is a cancel followed by a delayed close. The window must stay until the
// command has ended, since the command still uses the link and reports to the view.
TEST(DialogModel, CloseRequest) {
    struct Case {
        const char* label;
        int wait;  // 0: no command runs
        std::size_t requests;
        std::vector<std::string> events;
    };
    // Here the built-in script makes four exchanges, so wait 7 is ScriptEnd. There is nothing left
    // to stop at that point: the load succeeds and writes its status line, but the box is left out
    // because the window is closing.
    const Case cases[] = {
        {"no command", 0, 0, {"close"}},
        // The command stops before its next exchange; the window closes once it has.
        {"during ReadIdent",
         1,
         1,
         {"status: TOLVO-EMU V2.0",
          "status: Interrupted before the script began: the reader's script is unchanged.", "ended",
          "close"}},
        // The last exchange completes; its box has nobody to read it any more.
        {"during ScriptEnd", 7, 4, {"status: TOLVO-EMU V2.0\nConfig Success!", "ended", "close"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Rig rig({Reader(u"Tolvo Reader")});
        rig.ForgetEvents();
        if (c.wait == 0) {
            rig.model->OnCloseRequest();
        } else {
            std::optional<DialogState> closing;
            rig.clock.At(c.wait, [&] {
                // Clears what the command reported before the close, so the expected events start
                // at the request. In the ScriptEnd case this removes the identification line,
                // which had been shown long before.
                rig.ForgetEvents();
                rig.model->OnCloseRequest();
                closing = rig.state();
                // The close request must not close the view right away. The close event may come
                // only after "ended".
                EXPECT_THAT(rig.view.events, IsEmpty());
            });
            rig.model->OnLoadConfig();
            ASSERT_TRUE(closing);
            EXPECT_TRUE(closing->closing && closing->cancelling);
        }
        EXPECT_EQ(rig.view.events, c.events);
        EXPECT_EQ(rig.requests().size(), c.requests);
        EXPECT_EQ(rig.bus.openHandles(), 0U);
    }
}

// A pick stands for one particular reader, even if others share its name. Typed text is only a
// name and is looked up in the list, where the first match wins.
TEST(DialogModel, APickAddressesThatReaderAndTypedTextANameByTheCoresRule) {
    Rig rig({Identified(u"Tolvo Reader", "FIRST"), Identified(u"Tolvo Reader", "SECOND"),
             Reader(u"Tolvo Reader \u00C5")});
    rig.model->OnPick(1);
    EXPECT_EQ(rig.state().fieldText, "Tolvo Reader");
    EXPECT_EQ(rig.state().addressText, "at emu:1");
    rig.model->OnLoadConfig();
    // Reader 0 has the same name and comes first, so a load that went by the field's text would
    // have landed there.
    EXPECT_THAT(rig.requests(0), IsEmpty());
    EXPECT_EQ(rig.requests(1).size(), 4U);
    EXPECT_EQ(rig.state().statusText, "SECOND\nConfig Success!");

    // The field echoing the picked name is no typing: the pick stays.
    rig.model->OnType("Tolvo Reader");
    EXPECT_EQ(rig.state().listIndex, 1);
    // An index outside the list changes nothing.
    rig.model->OnPick(3);
    rig.model->OnPick(-1);
    EXPECT_EQ(rig.state().listIndex, 1);

    struct Case {
        std::string typed;
        int reader;  // which reader the SetKeyInterval reaches; -1: none
        std::string address;
    };
    const Case cases[] = {
        {"Tolvo Reader", 0, "at emu:0"},  // the first of that name
        {"Tolvo Reader \xC3\x85", 2, "at emu:2"},
        {"Tolvo Reader \\xC5", 2, "at emu:2"},  // as orvane-cli list spells it
        {"Tolvo Reader Z", -1, "no listed reader of that name"},
        {"tolvo reader", -1, "no listed reader of that name"},  // names match byte for byte
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        // Reader 1 already holds four requests from the load above, and the count grows from case
        // to case, so each case compares with the numbers it started from.
        std::size_t before[3];
        for (std::size_t r = 0; r < 3; ++r) before[r] = rig.requests(r).size();
        // Clearing the field first drops the pick. Without this the first case would type the text
        // already shown, which counts as an echo of the pick, and the request would go to reader 1
        // instead of reader 0.
        rig.model->OnType("");
        EXPECT_EQ(rig.state().addressText, "no reader picked");
        rig.model->OnType(c.typed);
        EXPECT_EQ(rig.state().listIndex, -1);
        EXPECT_EQ(rig.state().fieldText, c.typed);
        EXPECT_EQ(rig.state().addressText, c.address);
        rig.model->OnSetTime();
        for (int r = 0; r < 3; ++r) {
            EXPECT_EQ(rig.requests(r).size(), before[r] + (c.reader == r ? 1 : 0)) << r;
        }
        EXPECT_EQ(rig.state().statusText,
                  c.reader >= 0 ? "Set Time Success!" : "Set Time Failure!");
        // An unmatched name fails before anything is sent, which is why the reason speaks of
        // addressing and not of a reader that did not answer.
        EXPECT_EQ(rig.state().notes, c.reader >= 0
                                         ? std::vector<std::string>{}
                                         : std::vector<std::string>{"Reason: no reader addressed"});
    }
}

// The carriage return in the name is listed as the four visible characters \x0D and the escape
// byte as \x1B. Typing that spelling must find the reader again, because the operator has no other
// way to enter such a name.
TEST(DialogModel, ReaderNamesShowEscapedAndCanStillBeTyped) {
    Rig rig({Reader(u"Plain"), Reader(u"Evil\rName\x1B")});
    EXPECT_EQ(rig.entryTexts(), (std::vector<std::string>{"Plain", "Evil\\x0DName\\x1B"}));
    rig.model->OnType("Evil\\x0DName\\x1B");
    EXPECT_EQ(rig.state().addressText, "at emu:1");
    rig.model->OnSetTime();
    EXPECT_EQ(rig.requests(1).size(), 1U);
}

// How a picked reader goes away while the list follows hot-plug.
enum class Going { Unplugged, Detached, NodeReused };

// Losing the picked reader must not move the pick to another one. Both readers here share a name,
// so falling back to a name or to the first entry would send the next command to the wrong device.
TEST(DialogModel, WhenThePickedReaderGoesNothingIsAddressed) {
    const std::pair<const char*, Going> ways[] = {
        {"unplugged", Going::Unplugged},
        {"detached on the timeline", Going::Detached},
        // The system gave the next device the same node: a new reader, not the one picked.
        {"unplugged and another attached at its path", Going::NodeReused},
    };
    for (const auto& [label, going] : ways) {
        SCOPED_TRACE(label);
        VirtualDeviceConfig second = Identified(u"Tolvo Reader", "SECOND");
        // This reader leaves when the clock reaches 100 ms, without a call from the test.
        if (going == Going::Detached) second.detachAt = 100ms;
        Rig rig({Identified(u"Tolvo Reader", "FIRST"), second});
        rig.model->FollowHotplug(rig.bus.watch(), 10ms);
        rig.model->OnPick(1);
        if (going != Going::Detached) rig.bus.device(1).Unplug();
        if (going == Going::NodeReused) rig.bus.device(1).Replug();
        // One advance serves two purposes: it reaches the detach time and it exceeds the 10 ms
        // period, so the tick below does look at the bus.
        rig.clock.advance(100ms);
        rig.model->OnHotplugTick();

        const DialogState& s = rig.state();
        // With the node reused, the new device is listed again at the same path but is not picked.
        // The path alone therefore does not identify a reader.
        EXPECT_EQ(rig.entryTexts().size(), going == Going::NodeReused ? 2U : 1U);
        EXPECT_EQ(s.fieldText, "");
        EXPECT_EQ(s.listIndex, -1);
        EXPECT_EQ(s.addressText, "no reader picked");
        const std::string gone = "The picked reader Tolvo Reader (emu:1) went away; pick a reader.";
        EXPECT_THAT(s.notes, ElementsAre(gone));
        EXPECT_EQ(s.statusToolTip, gone);

        // No command reaches another reader meanwhile.
        rig.ForgetEvents();
        rig.model->OnLoadConfig();
        rig.model->OnSetTime();
        EXPECT_THAT(rig.requests(0), IsEmpty());
        // LoadConfig shows its box without changing the status line, while SetTime reports in the
        // status line and shows no box.
        EXPECT_THAT(rig.view.events, ElementsAre("box: Config Failure!", "ended",
                                                 "status: Set Time Failure!", "ended"));
        // The note about the lost pick survives both commands, since it is still true. Only the
        // reason belongs to the last command.
        EXPECT_THAT(rig.state().notes, ElementsAre(gone, "Reason: no reader addressed"));

        // Other readers coming and going leave it so; a pick ends it.
        rig.bus.Add(Reader(u"Tolvo Reader C"));
        // Completes another 10 ms period; without it the tick would not look and reader C would go
        // unnoticed.
        rig.clock.advance(10ms);
        rig.model->OnHotplugTick();
        EXPECT_EQ(rig.state().fieldText, "");
        EXPECT_THAT(rig.state().notes, ElementsAre(gone));
        rig.model->OnPick(0);
        EXPECT_EQ(rig.state().addressText, "at emu:0");
        EXPECT_THAT(rig.state().notes, IsEmpty());
    }
}

// Combines two rules: a hot-plug change seen during a command is put off to its end, and it must
// not cost the operator either message. The note about the lost pick and the command's own reason
// both appear, in that order.
TEST(DialogModel, APickLostDuringACommandStaysLostAfterIt) {
    Rig rig({Identified(u"Tolvo Reader", "FIRST"), Identified(u"Tolvo Reader", "SECOND")});
    rig.model->FollowHotplug(rig.bus.watch());
    rig.model->OnPick(1);
    // The picked reader goes during SetTime's answer; the list waits for the command.
    rig.clock.At(2, [&] {
        rig.bus.device(1).Unplug();
        rig.model->OnHotplugCheck();
        EXPECT_EQ(rig.state().entries.size(), 2U);
    });
    // The action above runs at the second wait, which belongs to the answer. The request has gone
    // out by then, and the reader vanishes before its answer is fetched.
    rig.model->OnSetTime();
    EXPECT_EQ(rig.state().entries.size(), 1U);
    EXPECT_EQ(rig.state().fieldText, "");
    EXPECT_EQ(rig.state().statusText, "Set Time Failure!");
    EXPECT_THAT(rig.state().notes,
                ElementsAre("The picked reader Tolvo Reader (emu:1) went away; pick a reader.",
                            "Reason: reader gone (emu:1)"));
    EXPECT_THAT(rig.requests(0), IsEmpty());
}

// Differs from the hot-plug case: the operator asked for the list, so the first reader is picked
// as on opening, and the note no longer ends in "pick a reader." The next refresh finds nothing
// missing and drops the note.
TEST(DialogModel, RefreshByTheOperatorAfterThePickWentStartsAtTheFirst) {
    Rig rig({Reader(u"Tolvo Reader"), Reader(u"Tolvo Reader")});
    rig.model->OnPick(1);
    rig.bus.device(1).Unplug();
    rig.model->OnRefresh();
    EXPECT_EQ(rig.state().listIndex, 0);
    EXPECT_EQ(rig.state().fieldText, "Tolvo Reader");
    EXPECT_EQ(rig.state().addressText, "at emu:0");
    EXPECT_THAT(rig.state().notes,
                ElementsAre("The picked reader Tolvo Reader (emu:1) went away."));
    rig.model->OnRefresh();
    EXPECT_THAT(rig.state().notes, IsEmpty());
}

// Without an attach time the reader is present from the start; with one it appears when the clock
// gets there. The path is set explicitly so that it does not depend on the order of adding.
VirtualDeviceConfig Timed(const char16_t* name, const char* path, std::optional<int> attachMs,
                          std::optional<int> detachMs = std::nullopt) {
    VirtualDeviceConfig config = Reader(name);
    config.path = path;
    if (attachMs) config.attachAt = std::chrono::milliseconds(*attachMs);
    if (detachMs) config.detachAt = std::chrono::milliseconds(*detachMs);
    return config;
}

// The steps share one timeline: 100 ms, then 120, then 320. The first tick looks and finds the
// reader that came at 100. The second comes 20 ms into the new period, so it does not look and
// reports 30 ms left. The third looks after the reader left at 300.
TEST(DialogModel, TheListFollowsHotplugOncePerPeriod) {
    Rig rig({});
    rig.bus.Add(Timed(u"Desk", "emu:desk", std::nullopt));
    rig.bus.Add(Timed(u"Plugged", "emu:new", 100, 300));
    rig.model->OnRefresh();
    rig.model->FollowHotplug(rig.bus.watch(), 50ms);
    EXPECT_EQ(rig.entryTexts(), std::vector<std::string>{"Desk"});

    struct Step {
        std::chrono::milliseconds advance;
        std::function<void(DialogModel&)> before;  // an input before the tick, or null
        std::vector<std::string> entries;
        std::string field;
        std::chrono::milliseconds nextLook;  // what the tick says is left of the period
    };
    const Step steps[] = {
        // Attached at 100 ms, but the period is not over before 50 ms have passed.
        {100ms, nullptr, {"Desk", "Plugged"}, "Desk", 50ms},
        {20ms, nullptr, {"Desk", "Plugged"}, "Desk", 30ms},
        // A name typed by hand stays in the field.
        {200ms, [](DialogModel& m) { m.OnType("Typed"); }, {"Desk"}, "Typed", 50ms},
    };
    for (const Step& step : steps) {
        rig.clock.advance(step.advance);
        // An empty std::function throws when called, so steps without an input are skipped.
        if (step.before) step.before(*rig.model);
        EXPECT_EQ(rig.model->OnHotplugTick(), step.nextLook);
        EXPECT_EQ(rig.entryTexts(), step.entries);
        EXPECT_EQ(rig.state().fieldText, step.field);
        // A list that changes by hot-plug leaves the status line alone, so the outcome of the
        // operator's last action is not overwritten.
        EXPECT_EQ(rig.state().statusText, "Find device successful.");
    }

    // Not followed yet: the tick never looks.
    Rig quiet({});
    quiet.bus.Add(Timed(u"Plugged", "emu:new", 10));
    quiet.clock.advance(1s);
    // FollowHotplug was not called for this model, so a reader attached long ago stays unlisted
    // until a refresh.
    quiet.model->OnHotplugTick();
    EXPECT_THAT(quiet.state().entries, IsEmpty());
}

// The reader arrives and the look happens while the command is inside its first exchange. No
// further tick or refresh follows, so the new entry at the end shows that the model itself catches
// up when the command ends.
TEST(DialogModel, HotplugDuringACommandWaitsForItsEnd) {
    Rig rig({Reader(u"Desk")});
    rig.bus.Add(Timed(u"Plugged", "emu:new", 100));
    rig.model->FollowHotplug(rig.bus.watch());
    std::size_t opensDuring = 0;
    rig.clock.At(1, [&] {
        rig.clock.advance(100ms);
        // Measured right around the look, because the command opens its reader as well and a total
        // for the whole run would mix the two.
        const std::size_t opens = rig.bus.totalOpens();
        rig.model->OnHotplugCheck();
        opensDuring = rig.bus.totalOpens() - opens;
        EXPECT_EQ(rig.entryTexts(), std::vector<std::string>{"Desk"});
    });
    rig.model->OnLoadConfig();
    // The link was the command's: nothing was opened for a refresh meanwhile.
    EXPECT_EQ(opensDuring, 0U);
    EXPECT_EQ(rig.entryTexts(), (std::vector<std::string>{"Desk", "Plugged"}));
    // The command's outcome stays in the status line, and the pick on its reader.
    EXPECT_EQ(rig.state().statusText, std::string(kIdent) + "\nConfig Success!");
    EXPECT_EQ(rig.state().fieldText, "Desk");
}

TEST(DialogModel, OpenConfig) {
    TempDir dir;
    const std::string first = dir.Write("first.cfg", "SEND:01\n");
    const std::string other = dir.Write("other.txt", "SEND:02\n");
    const std::string missing = dir.Path("missing.cfg");
    struct Step {
        std::optional<std::string> answer;
        std::string status;
        std::vector<std::string> notes;
        // The path the window holds after this step, which must also be where the next file dialog
        // starts.
        std::string storedAfter;
    };
    // Not const, because a step is inserted below on systems that have FIFOs. An unusable choice
    // and a cancelled dialog leave the previous file in place; the reason note is given only for
    // the unusable one.
    std::vector<Step> steps = {
        {std::nullopt, "Open file failure!", {}, ""},  // cancelled at first use
        {first, "Open file successful!", {}, first},
        {std::nullopt, "Open file failure!", {}, first},  // cancelled: the choice stays
        {missing, "Open file failure!", {"Reason: no such file"}, first},
        {dir.Path(""), "Open file failure!", {"Reason: not a regular file"}, first},
        {other, "Open file successful!", {}, other},  // any extension through "(*.*)"
    };
#ifndef _WIN32
    // A FIFO would block a reader until a writer came: refused, and the reason given.
    const std::string fifo = dir.Path("fifo.cfg");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Inserted before the last step, so that other.txt remains the final choice. The LoadConfig at
    // the end of the test depends on that.
    steps.insert(steps.end() - 1,
                 {fifo, "Open file failure!", {"Reason: not a regular file"}, first});
#endif
    Rig rig({Reader(u"Tolvo Reader")});
    std::string expectedInitial;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.answer.value_or("<cancel>"));
        rig.view.choices.push_back(step.answer);
        rig.model->OnOpenConfig();
        // The file dialog opens at the stored script. After a failed choice this is still the last
        // good file, not the path that was refused.
        EXPECT_EQ(rig.view.initialPaths.back(), expectedInitial);
        EXPECT_EQ(rig.state().statusText, step.status);
        EXPECT_EQ(rig.state().notes, step.notes);
        EXPECT_EQ(rig.state().scriptPath, step.storedAfter);
        EXPECT_EQ(rig.model->scriptPath(), step.storedAfter);
        expectedInitial = step.storedAfter;
    }
    // LoadConfig reads the stored file.
    rig.model->OnLoadConfig();
    // E4 02 comes from other.txt, so the load used the last successful choice and not first.cfg,
    // which would have given E4 01.
    EXPECT_EQ(rig.requests(),
              (std::vector<Bytes>{kReadIdent, kScriptBegin, {0xE4, 0x02}, kScriptEnd}));
}

TEST(DialogModel, IntervalArrowsStopAtEitherEnd) {
    struct Case {
        int start;
        int steps;  // one click each: + the upper arrow, - the lower
        int field;
    };
    // The last two cases run into the end partway: from 250, five of the ten clicks reach 255 and
    // the other five change nothing; from 5, the lower arrow stops at 0 in the same way.
    const Case cases[] = {
        {255, 1, 255}, {0, -1, 0}, {9, 1, 10}, {100, -1, 99}, {250, 10, 255}, {5, -10, 0},
    };
    Rig rig({Reader(u"Tolvo Reader")});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.start);
        rig.model->OnIntervalChanged(c.start);
        for (int i = 0; i < std::abs(c.steps); ++i) rig.model->OnIntervalStep(c.steps > 0 ? 1 : -1);
        EXPECT_EQ(rig.state().keyInterval, c.field);
        EXPECT_EQ(rig.model->keyInterval(), c.field);
    }
    // Values outside 0 to 255 are brought to the nearer end before they become one byte. Plain
    // truncation would turn 300 into 44 and -4 into 252.
    rig.model->OnIntervalChanged(300);
    EXPECT_EQ(rig.state().keyInterval, 255);
    rig.model->OnIntervalChanged(-4);
    EXPECT_EQ(rig.state().keyInterval, 0);
}

// Notes explain what the list cannot show: readers beyond the sixteenth, and a reader that is
// attached but cannot be opened. In the second case the status line says that no device was found,
// so the note is where the operator learns of it.
TEST(DialogModel, NotesAboutTheList) {
    std::vector<VirtualDeviceConfig> many(18, Reader(u"Tolvo Reader"));
    Rig crowded(many);
    EXPECT_EQ(crowded.state().entries.size(), 16U);
    EXPECT_EQ(crowded.state().statusText, "Find device successful.");
    const std::string beyond =
        "18 readers are attached; the first 16 are listed (the device table holds 16).";
    EXPECT_THAT(crowded.state().notes, ElementsAre(beyond));
    EXPECT_EQ(crowded.state().statusToolTip, beyond);

    VirtualDeviceConfig locked = Reader(u"Tolvo Reader");
    locked.openError = orvane::platform::OpenErrorKind::PermissionDenied;
    // The access hint given to the model is appended to the note as its last sentence.
    Rig denied({locked}, "Install the rule.");
    EXPECT_EQ(denied.state().statusText, "Not find any device!");
    ASSERT_EQ(denied.state().notes.size(), 1U);
    EXPECT_THAT(
        denied.state().notes[0],
        ::testing::StartsWith("Found a reader at emu:0 but could not open it: access denied"));
    EXPECT_THAT(denied.state().notes[0], ::testing::EndsWith(". Install the rule."));
}

// The fault strikes the reader's first exchange, so the second SetTime succeeds. Notes and tooltip
// must both be emptied by it, or the old reason would stand beside a success.
TEST(DialogModel, ACommandReplacesTheNotesOfTheOneBefore) {
    Rig rig({Reader(u"Tolvo Reader", {{1, FaultKind::RefusedFetch, 1}})});
    rig.model->OnSetTime();
    EXPECT_THAT(rig.state().notes, ElementsAre("Reason: no answer"));
    EXPECT_EQ(rig.state().statusToolTip, "Reason: no answer");
    rig.model->OnSetTime();
    EXPECT_THAT(rig.state().notes, IsEmpty());
    EXPECT_EQ(rig.state().statusToolTip, "");
}

TEST(DialogModel, About) {
    Rig rig({});
    rig.ForgetEvents();
    rig.model->OnAbout();
    // Nothing but the about event: the status line does not change, and no command is started or
    // ended.
    EXPECT_THAT(rig.view.events, ElementsAre("about"));
}

}  // namespace
