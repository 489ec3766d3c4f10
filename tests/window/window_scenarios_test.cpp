// The window's scenarios (tests/support/window_scenarios.h) against the model itself, without a
// toolkit: a view that records what it is asked to show, commands run inline (a post that runs
// each closure at once), and what happens meanwhile done from inside an exchange, where the
// emulator's clock waits for a reader's latency.
#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "emulated_scenario.h"
#include "exchange_clock.h"
#include "inline_post.h"
#include "link/device_link.h"
#include "link/serial_link.h"
#include "platform/null_backends.h"
#include "window/dialog_model.h"
#include "window_scenarios.h"

namespace orvane::test_support::scenarios {
namespace {

using namespace std::chrono_literals;
using window::DialogState;

// Keeps the last state together with a history of statuses, boxes and chooser openings, and counts
// the ended commands, so that the driver can check the order of events as well as the result.
class RecordingView final : public window::DialogView {
public:
    void Render(const DialogState& next) override {
        // A status is recorded when it changes, not at each render. The first is always taken,
        // even if it equals that of the empty initial state.
        if (renders == 0 || next.statusText != state.statusText)
            statuses.push_back(next.statusText);
        state = next;
        ++renders;
    }
    void ShowMessage(const std::string& text) override {
        // Beside the text, what the window showed when the box came up: the status then, and
        // whether a command still seemed to be running, by a visible progress or an enabled
        // cancel.
        boxes.push_back(
            {text, state.statusText,
             state.progress.mode != window::ProgressState::Mode::Hidden || state.cancelEnabled});
    }
    std::optional<std::string> ChooseScriptFile(const std::string& initialPath) override {
        // Noted before the answer is looked up, so the size of this list counts the openings,
        // cancelled ones included; Choose relies on that.
        initialPaths.push_back(initialPath);
        // With no answer queued the chooser counts as cancelled, the same as a queued nullopt.
        if (choices.empty()) return std::nullopt;
        std::optional<std::string> answer = choices.front();
        choices.pop_front();
        return answer;
    }
    void ShowAbout() override {}
    void Close() override {
        closed = true;
        // Freezes the count at the close, so RunCommand can tell afterwards whether the command
        // had ended by then.
        endedBeforeClose = ended;
    }
    void CommandEnded() override { ++ended; }

    DialogState state;
    int renders = 0;
    std::vector<std::string> statuses;
    std::vector<Box> boxes;
    std::deque<std::optional<std::string>> choices;
    std::vector<std::string> initialPaths;
    bool closed = false;
    int ended = 0;  // commands the view was told had ended
    int endedBeforeClose = 0;
};

// Turns a scenario's steps into calls on the model and the model's states into what a scenario
// compares. Since commands are inline, each step is complete when Do returns.
class ModelDriver final : public WindowDriver {
public:
    // Decides which scenarios are run at all, see the instantiation below. Named pipes in the file
    // system are left out on Windows.
    unsigned capabilities() const override {
#ifdef _WIN32
        return kHoldsAReport | kMovesTime | kAnyChooserAnswer;
#else
        return kHoldsAReport | kMovesTime | kAnyChooserAnswer | kFifos;
#endif
    }

    // The readers must be on the bus before OnInitDialog, whose first refresh fills the list.
    void Open(const Scenario& scenario) override {
        files_ = std::make_unique<ScenarioFiles>(scenario.files);
        bus_.SetClock(clock_);
        // Every report waits, so a scenario can act while an exchange is under way.
        readers_ = std::make_unique<EmulatedReaders>(bus_, scenario.readers, 1us);
        window::ModelSettings settings;
        settings.post = test_support::RunAtOnce;
        settings.mode = window::CommandWorker::Mode::Inline;
        settings.clock = &clock_;
        model_ = std::make_unique<window::DialogModel>(link_, view_, std::move(settings));
        model_->OnInitDialog();
    }

    // meanwhile matters only to the two commands; the other steps have no exchange to act in.
    void Do(const Step& step, const std::function<void()>& meanwhile) override {
        window::DialogModel& m = *model_;
        switch (step.act) {
            case Act::Refresh: m.OnRefresh(); break;
            case Act::Pick: m.OnPick(step.number); break;
            case Act::Type: m.OnType(step.text); break;
            case Act::Arrow:
                // The sign is the direction and the size the number of presses: -3 is three steps
                // of -1, each a separate input to the model.
                for (int i = 0; i < std::abs(step.number); ++i)
                    m.OnIntervalStep(step.number > 0 ? 1 : -1);
                break;
            case Act::Choose: Choose(step.text); break;
            case Act::SetTime:
            case Act::LoadConfig: RunCommand(step, meanwhile); break;
            case Act::Cancel: m.OnCancel(); break;
            case Act::Close: m.OnCloseRequest(); break;
            case Act::FollowHotplug: m.FollowHotplug(bus_.watch(), 10ms); break;
            case Act::Advance:
                // Moving the clock does not call the model, so the tick follows by hand: one tick,
                // however many 10 ms periods the step covers.
                clock_.advance(std::chrono::milliseconds(step.number));
                m.OnHotplugTick();
                break;
            // Looks at once, without moving the clock.
            case Act::HotplugLook: m.OnHotplugCheck(); break;
            // This and the next two change the emulated readers only; no input is given to the
            // model here.
            case Act::Plug: readers_->Plug(step.number); break;
            case Act::Unplug: readers_->Unplug(step.number); break;
            case Act::Replug: readers_->Replug(step.number); break;
            case Act::Check: break;
        }
    }

    Seen Look() override {
        // The view shows what the model holds.
        if (!(view_.state == model_->state()) && !viewBehind_) {
            // Reported once for a driver, or each later Look would repeat the same problem.
            viewBehind_ = true;
            Problem("the view was shown a state other than the model's");
        }
        // Filled from what the view was given rather than from the model, as an operator would see
        // it.
        const DialogState& s = view_.state;
        Seen seen;
        seen.closed = view_.closed;
        for (const window::DeviceItem& entry : s.entries) seen.entries.push_back(entry.text);
        // Makes the optional hold a list even when there are no entries, so "no paths" differs
        // from "paths not known".
        seen.entryPaths.emplace();
        for (const window::DeviceItem& entry : s.entries) seen.entryPaths->push_back(entry.path);
        seen.listIndex = s.listIndex;
        seen.field = s.fieldText;
        seen.address = s.addressText;
        seen.status = s.statusText;
        seen.notes = s.notes;
        seen.toolTip = s.statusToolTip;
        seen.interval = s.keyInterval;
        seen.scriptPath = s.scriptPath;
        // A mismatch is written into the value itself, so a comparison with the expected path
        // fails and says why.
        if (model_->scriptPath() != s.scriptPath) seen.scriptPath += " (not the model's)";
        if (!view_.initialPaths.empty()) seen.chooserOpenedOn = view_.initialPaths.back();
        seen.chooserOpens = static_cast<int>(view_.initialPaths.size());
        seen.inputs = s.inputsEnabled ? "enabled" : "disabled";
        seen.cancelShown = s.cancelShown;
        seen.cancelEnabled = s.cancelEnabled;
        seen.cancelText = s.cancelText;
        using Mode = window::ProgressState::Mode;
        seen.progress = Progress{s.progress.mode == Mode::Hidden ? Progress::Mode::Hidden
                                 : s.progress.mode == Mode::Busy ? Progress::Mode::Busy
                                                                 : Progress::Mode::Steps,
                                 s.progress.done, s.progress.total};
        // Hidden as soon as the model says it is closing, which can be before Close is called.
        seen.windowShown = !s.closing && !view_.closed;
        seen.boxes = view_.boxes;
        seen.statuses = view_.statuses;
        readers_->Fill(seen);
        return seen;
    }

    // Nothing runs in the background, so waiting could not change the answer: the condition is
    // asked once.
    bool WaitUntil(const std::function<bool()>& settled) override { return settled(); }

    std::string PathOf(const std::string& name) const override { return files_->PathOf(name); }

private:
    // The answer has to be queued first, because the chooser is asked from inside OnOpenConfig. An
    // empty name stands for a cancelled chooser. An answer nobody took is removed again, or the
    // next opening would get it.
    void Choose(const std::string& file) {
        const std::size_t opens = view_.initialPaths.size();
        view_.choices.push_back(file.empty() ? std::nullopt
                                             : std::optional<std::string>(PathOf(file)));
        model_->OnOpenConfig();
        // The chooser did not open (a command runs): its answer is nobody's.
        if (view_.initialPaths.size() == opens) view_.choices.pop_back();
    }

    void RunCommand(const Step& step, const std::function<void()>& meanwhile) {
        // A command the window takes ends, inline, within its input, and tells the view so once;
        // a window asked to close during it closes after that.
        const bool starts = view_.state.inputsEnabled;
        // Taken before the command, as the check below is on the difference: the view's count runs
        // over the whole scenario.
        const int ended = view_.ended;
        bool reached = false;
        // 0 means that nothing happens meanwhile. Otherwise the clock calls back at that report,
        // counted within the exchange, while the command is still on the stack.
        if (step.heldAt > 0) {
            clock_.At(step.heldAt, [&] {
                reached = true;
                meanwhile();
            });
        }
        if (step.act == Act::SetTime) {
            model_->OnSetTime();
        } else {
            model_->OnLoadConfig();
        }
        // Without this a scenario whose command ended early would pass without its meanwhile steps
        // ever being done.
        if (step.heldAt > 0 && !reached)
            Problem("the command never reached report " + std::to_string(step.heldAt));
        // A command refused because the inputs were disabled owes the view no notice of an end.
        if (!starts) return;
        ++started_;
        // Exactly one notice for each command: none would leave a view waiting, and two would show
        // up here as "2 times".
        if (view_.ended != ended + 1)
            Problem("the view was told " + std::to_string(view_.ended - ended) +
                    " times that the command ended");
        // With one command taken, a close that came before its end has frozen 0, and 0 < 1 is
        // reported.
        if (view_.closed && view_.endedBeforeClose < started_)
            Problem("the window closed before its command ended");
    }

    ExchangeClock clock_;
    emulator::EmulatedBus bus_;
    link::CxComm serial_{std::make_unique<platform::NoSerialPort>()};
    link::DeviceLink link_{bus_, serial_};
    RecordingView view_;
    std::unique_ptr<ScenarioFiles> files_;
    std::unique_ptr<EmulatedReaders> readers_;
    // Last of the members that refer to one another, so it is destroyed before the view, the link,
    // the bus and the clock it uses.
    std::unique_ptr<window::DialogModel> model_;
    bool viewBehind_ = false;
    int started_ = 0;  // commands the window took
};

class WindowScenario : public ::testing::TestWithParam<Scenario> {};

}  // namespace

// GoogleTest finds this by the argument's namespace, hence outside the unnamed one; a failed test
// then shows the scenario's name instead of its bytes.
void PrintTo(const Scenario& scenario, std::ostream* out) { *out << scenario.name; }

namespace {

// A new driver for each scenario, so no reader, file or clock time is carried over. All failures
// are reported, not just the first.
TEST_P(WindowScenario, OnTheModel) {
    ModelDriver driver;
    const std::vector<std::string> failures = RunScenario(GetParam(), driver);
    for (const std::string& failure : failures) ADD_FAILURE() << failure;
}

// The temporary driver is never opened; it only tells its capabilities, which choose the
// scenarios. GoogleTest needs the names to be unique and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Table, WindowScenario,
                         ::testing::ValuesIn(ScenariosFor(ModelDriver().capabilities())),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace orvane::test_support::scenarios
