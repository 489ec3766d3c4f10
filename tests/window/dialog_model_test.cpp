// The model's own rules beside the window's scenarios (window_scenarios_test.cpp, which hold
// what every view shows): the hot-plug period, a pick outside the list, the interval as a value,
// a reader this user may not open, the about box. The model runs over the reader emulator with a
// view that records what it is asked to show; commands run inline (a post that runs each closure
// at once), and what happens meanwhile is done from inside an exchange, where the emulator's
// clock waits for a reader's latency.
#include "window/dialog_model.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "emulator/emulated_bus.h"
#include "exchange_clock.h"
#include "inline_post.h"
#include "link/serial_link.h"
#include "platform/null_backends.h"

namespace {

using orvane::emulator::EmulatedBus;
using orvane::emulator::Fault;
using orvane::emulator::VirtualDeviceConfig;
using orvane::test_support::ExchangeClock;
using orvane::window::DialogModel;
using orvane::window::DialogState;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using namespace std::chrono_literals;

constexpr const char* kIdent = "TOLVO-EMU V2.0";

// Records what the model asks of its view.
class RecordingView final : public orvane::window::DialogView {
public:
    void Render(const DialogState& next) override {
        if (renders == 0 || next.statusText != state.statusText)
            events.push_back("status: " + next.statusText);
        state = next;
        ++renders;
    }
    void ShowMessage(const std::string& text) override { events.push_back("box: " + text); }
    std::optional<std::string> ChooseScriptFile(const std::string&) override {
        return std::nullopt;
    }
    void ShowAbout() override { events.push_back("about"); }
    void Close() override { events.push_back("close"); }
    void CommandEnded() override { events.push_back("ended"); }

    DialogState state;
    int renders = 0;
    std::vector<std::string> events;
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
    explicit Rig(const std::vector<VirtualDeviceConfig>& devices, std::string accessHint = "") {
        bus.SetClock(clock);
        for (const VirtualDeviceConfig& device : devices) bus.Add(device);
        orvane::window::ModelSettings settings;
        settings.post = orvane::test_support::RunAtOnce;
        settings.mode = orvane::window::CommandWorker::Mode::Inline;
        settings.clock = &clock;
        settings.accessHint = std::move(accessHint);
        model = std::make_unique<DialogModel>(link, view, std::move(settings));
        model->OnInitDialog();
    }

    // The state the view was last given, which must be the model's.
    const DialogState& state() {
        EXPECT_EQ(view.state, model->state());
        return view.state;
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

// An index outside the list changes nothing (a view's list gives none; the model takes no
// other's word for it).
TEST(DialogModel, APickOutsideTheListChangesNothing) {
    Rig rig({Identified(u"Tolvo Reader", "FIRST"), Identified(u"Tolvo Reader", "SECOND")});
    rig.model->OnPick(1);
    for (const int index : {2, 3, -1}) {
        SCOPED_TRACE(index);
        rig.model->OnPick(index);
        EXPECT_EQ(rig.state().listIndex, 1);
        EXPECT_EQ(rig.state().addressText, "at emu:1");
    }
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

// The interval as a value (a toolkit's spin box tells its value): clamped to what a byte holds,
// and, like every input, put off by nothing and taken by nothing while a command runs.
TEST(DialogModel, AnIntervalValueIsClampedAndStaysDuringACommand) {
    Rig rig({Reader(u"Tolvo Reader")});
    const std::pair<int, int> values[] = {{300, 255}, {-4, 0}, {37, 37}};
    for (const auto& [given, kept] : values) {
        SCOPED_TRACE(given);
        rig.model->OnIntervalChanged(given);
        EXPECT_EQ(rig.state().keyInterval, kept);
        EXPECT_EQ(rig.model->keyInterval(), kept);
    }
    std::optional<std::uint8_t> during;
    rig.clock.At(1, [&] {
        rig.model->OnIntervalChanged(50);
        during = rig.state().keyInterval;
    });
    rig.model->OnLoadConfig();
    EXPECT_EQ(during, 37);
    EXPECT_EQ(rig.state().keyInterval, 37);
}

// A reader this user may not open: the notes say where it is and what the operator can do.
TEST(DialogModel, AReaderItMayNotOpenIsNoted) {
    VirtualDeviceConfig locked = Reader(u"Tolvo Reader");
    locked.openError = orvane::platform::OpenErrorKind::PermissionDenied;
    Rig denied({locked}, "Install the rule.");
    EXPECT_EQ(denied.state().statusText, "Not find any device!");
    ASSERT_EQ(denied.state().notes.size(), 1U);
    EXPECT_THAT(
        denied.state().notes[0],
        ::testing::StartsWith("Found a reader at emu:0 but could not open it: access denied"));
    EXPECT_THAT(denied.state().notes[0], ::testing::EndsWith(". Install the rule."));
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
