/*
 * Runs window scenarios against the real Qt dialog over an emulated bus. Do() turns steps into
 * clicks, key presses or direct calls, and Look() reads the widgets back into a Seen value. Open()
 * must come first, since it creates the window, files and readers that the others dereference. A
 * command runs off the GUI thread, so RunCommand() keeps the event loop turning until
 * commandFinished or the time bound, and can hold the command at a chosen report through the clock
 * and a gate. Boxes and the file chooser are answered by a recorder, so nothing modal blocks a
 * scenario.
 */
#include "qt_window_driver.h"

#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>
#include <chrono>
#include <deque>
#include <optional>
#include <vector>

#include "emulated_scenario.h"
#include "exchange_clock.h"
#include "link/device_link.h"
#include "link/serial_link.h"
#include "platform/null_backends.h"
#include "ui/main_dialog.h"
#include "ui/operator_prompts.h"

namespace orvane::test_support::scenarios {
namespace {

using namespace std::chrono_literals;

// How long a command or a change the scenario waits for may take at most.
constexpr int kBoundMs = 20000;

std::string Utf8(const QString& text) { return text.toUtf8().toStdString(); }
// Text ends at the first NUL, because c_str() passes no length.
QString FromUtf8(const std::string& text) { return QString::fromUtf8(text.c_str()); }

// Answers the window's boxes and the chooser, and remembers what they were asked.
class RecordingPrompts final : public ui::OperatorPrompts {
public:
    // Takes the window's state at the moment the box opens, as it may change once this returns.
    // The owner must hold all three named widgets.
    void ShowMessage(QWidget* owner, const QString& text) override {
        const auto* status = owner->findChild<QLabel*>(QStringLiteral("m_statusLine"));
        const auto* bar = owner->findChild<QWidget*>(QStringLiteral("m_progressBar"));
        const auto* cancel = owner->findChild<QWidget*>(QStringLiteral("m_cancelButton"));
        boxes.push_back({Utf8(text), Utf8(status->text()),
                         bar->isVisible() || (cancel->isVisible() && cancel->isEnabled())});
    }
    // The path is recorded before the queue is looked at, so an opening counts even when no answer
    // is queued and the chooser acts as cancelled.
    std::optional<QString> ChooseScriptFile(QWidget*, const QString& initialPath) override {
        initialPaths.push_back(Utf8(initialPath));
        if (choices.empty()) return std::nullopt;
        std::optional<QString> answer = choices.front();
        choices.pop_front();
        return answer;
    }
    void ShowAbout(QWidget*) override {}

    std::vector<Box> boxes;
    // Answers in order of use; a nullopt entry is a cancelled chooser.
    std::deque<std::optional<QString>> choices;
    std::vector<std::string> initialPaths;
};

// Splitting an empty text would give one empty line, so it is handled first: "" gives no lines,
// "a\nb" gives two.
std::vector<std::string> NoteLines(const QString& text) {
    std::vector<std::string> lines;
    if (text.isEmpty()) return lines;
    for (const QString& line : text.split(QLatin1Char('\n'))) lines.push_back(Utf8(line));
    return lines;
}

class QtWindowDriver final : public WindowDriver {
public:
    QtWindowDriver() : serial_(std::make_unique<platform::NoSerialPort>()), link_(bus_, serial_) {}
    // A command may still be held at the gate, so the gate opens before the window goes. The
    // window is destroyed here, while the link and prompts it was given still exist.
    ~QtWindowDriver() override {
        if (gate_) gate_->Open();
        window_.reset();
    }

    // The test's data function and its test body each build the scenario table from a new driver's
    // flags and share only a row index, so these must be the same for every instance.
    unsigned capabilities() const override {
        return kHoldsAReport | kMovesTime | kAnyChooserAnswer | kFifos;
    }

    // The readers are on the bus before the window is built, so it can list them from the start.
    // The spy is in place before the window shows, so no rejection is missed.
    void Open(const Scenario& scenario) override {
        files_ = std::make_unique<ScenarioFiles>(scenario.files);
        bus_.SetClock(clock_);
        // Every report waits, so a scenario can hold a command at one.
        readers_ = std::make_unique<EmulatedReaders>(bus_, scenario.readers, 1us);
        window_ = std::make_unique<ui::CTolvoConfigDlg>(link_, prompts_);
        rejected_ = std::make_unique<QSignalSpy>(window_.get(), &QDialog::rejected);
        window_->show();
    }

    void Do(const Step& step, const std::function<void()>& meanwhile) override {
        switch (step.act) {
            case Act::Refresh: Click("m_refreshButton"); break;
            case Act::Pick:
                // setCurrentIndex() does not emit activated(), which stands for the operator's
                // choice, so it is emitted by hand. Calls from code also reach a disabled list,
                // hence the check.
                if (List()->isEnabled()) {
                    List()->setCurrentIndex(step.number);
                    Q_EMIT List()->activated(step.number);
                }
                break;
            case Act::Type:
                if (List()->isEnabled()) List()->setEditText(FromUtf8(step.text));
                break;
            case Act::Arrow:
                // The sign gives the direction and the size the count: -3 presses Down three
                // times, 0 presses nothing.
                for (int i = 0; i < std::abs(step.number); ++i)
                    QTest::keyClick(Find<QSpinBox>("m_intervalEdit"),
                                    step.number > 0 ? Qt::Key_Up : Qt::Key_Down);
                break;
            case Act::Choose: Choose(step.text); break;
            case Act::SetTime: RunCommand("m_setTimeButton", step, meanwhile); break;
            case Act::LoadConfig: RunCommand("m_loadConfigButton", step, meanwhile); break;
            case Act::Cancel: Click("m_cancelButton"); break;
            case Act::Close: QTest::keyClick(window_.get(), Qt::Key_Escape); break;
            // The scenario says when the window looks: no period passes by itself.
            case Act::FollowHotplug:
                window_->FollowHotplug(bus_.watch(), std::chrono::hours(1));
                break;
            case Act::Advance:
                // Time moves before the look, so the check already sees the new time.
                clock_.advance(std::chrono::milliseconds(step.number));
                window_->OnHotplugCheck();
                break;
            case Act::HotplugLook: window_->OnHotplugCheck(); break;
            case Act::Plug: readers_->Plug(step.number); break;
            case Act::Unplug: readers_->Unplug(step.number); break;
            case Act::Replug: readers_->Replug(step.number); break;
            case Act::Check: break;
        }
    }

    Seen Look() override {
        Seen seen;
        seen.closed = rejected_->count() > 0;
        QComboBox* list = List();
        // Sets an empty list, so a window with no entries differs from paths that were never
        // reported.
        seen.entryPaths.emplace();
        for (int i = 0; i < list->count(); ++i) {
            seen.entries.push_back(Utf8(list->itemText(i)));
            seen.entryPaths->push_back(Utf8(list->itemData(i, Qt::ToolTipRole).toString()));
        }
        // The list keeps its row while the operator types (the text cursor stays), so which
        // entry the model holds picked shows in the address, not in the row.
        seen.listIndex.reset();
        seen.field = Utf8(list->currentText());
        seen.address = Utf8(Find<QLabel>("m_addressLabel")->text());
        QLabel* status = Find<QLabel>("m_statusLine");
        seen.status = Utf8(status->text());
        seen.toolTip = Utf8(status->toolTip());
        seen.notes = NoteLines(Find<QLabel>("m_noteLine")->text());
        seen.interval = Find<QSpinBox>("m_intervalEdit")->value();
        seen.scriptPath = Utf8(Find<QLineEdit>("m_scriptPathEdit")->text());
        // A field that disagrees with the path the window holds gets a suffix, so the mismatch
        // shows up in the compared text.
        if (Utf8(window_->scriptPath()) != seen.scriptPath)
            seen.scriptPath += " (not the window's)";
        if (!prompts_.initialPaths.empty()) seen.chooserOpenedOn = prompts_.initialPaths.back();
        seen.chooserOpens = static_cast<int>(prompts_.initialPaths.size());
        seen.inputs = Inputs();
        QPushButton* cancel = Find<QPushButton>("m_cancelButton");
        // Visibility relative to the window stays meaningful after the window itself is hidden.
        seen.cancelShown = cancel->isVisibleTo(window_.get());
        seen.cancelEnabled = cancel->isEnabled();
        seen.cancelText = Utf8(cancel->text());
        QProgressBar* bar = Find<QProgressBar>("m_progressBar");
        // A hidden bar gives the default Progress. A range of 0 to 0 is Qt's busy indicator;
        // otherwise value 2 of maximum 5 gives Steps with 2 and 5.
        if (!bar->isVisibleTo(window_.get())) {
            seen.progress = Progress{};
        } else if (bar->minimum() == 0 && bar->maximum() == 0) {
            seen.progress = Progress{Progress::Mode::Busy};
        } else {
            seen.progress = Progress{Progress::Mode::Steps, static_cast<std::size_t>(bar->value()),
                                     static_cast<std::size_t>(bar->maximum())};
        }
        seen.windowShown = window_->isVisible();
        seen.boxes = prompts_.boxes;
        readers_->Fill(seen);
        return seen;
    }

    // The condition is tested before the clock, so one already met returns at once. qWait()
    // processes events, which lets signals from the worker thread arrive.
    bool WaitUntil(const std::function<bool()>& settled) override {
        QElapsedTimer timer;
        timer.start();
        for (;;) {
            if (settled()) return true;
            if (timer.elapsed() > kBoundMs) return false;
            QTest::qWait(5);
        }
    }

    std::string PathOf(const std::string& name) const override { return files_->PathOf(name); }

private:
    template <typename T>
    T* Find(const char* name) const {
        T* widget = window_->findChild<T*>(QString::fromLatin1(name));
        if (widget == nullptr) qFatal("no widget %s", name);
        return widget;
    }
    QComboBox* List() const { return Find<QComboBox>("m_deviceList"); }
    // A click as the operator's: a hidden or disabled button takes none.
    void Click(const char* name) { QTest::mouseClick(Find<QPushButton>(name), Qt::LeftButton); }

    // Sums up the inputs in one text: "enabled", "disabled", or for a mix something like "only
    // m_refreshButton m_deviceList". The cancel button is reported separately.
    std::string Inputs() const {
        const char* names[] = {"m_refreshButton",    "m_setTimeButton", "m_openConfigButton",
                               "m_loadConfigButton", "m_intervalEdit",  "m_deviceList",
                               "m_scriptPathEdit"};
        std::string enabled;
        int count = 0;
        for (const char* name : names) {
            if (!Find<QWidget>(name)->isEnabled()) continue;
            enabled += std::string(count++ == 0 ? "" : " ") + name;
        }
        if (count == 0) return "disabled";
        if (count == static_cast<int>(std::size(names))) return "enabled";
        return "only " + enabled;
    }

    void Choose(const std::string& file) {
        const std::size_t opens = prompts_.initialPaths.size();
        prompts_.choices.push_back(file.empty() ? std::nullopt
                                                : std::optional<QString>(FromUtf8(PathOf(file))));
        Click("m_openConfigButton");
        // No new opening means the button took no click. The unused answer is removed, or a later
        // chooser would receive it.
        if (prompts_.initialPaths.size() == opens) prompts_.choices.pop_back();
    }

    void RunCommand(const char* button, const Step& step, const std::function<void()>& meanwhile) {
        // A disabled button emits no commandFinished, so waiting for it would use up the whole
        // bound.
        if (!Find<QPushButton>(button)->isEnabled()) {
            Click(button);  // takes no click: nothing starts
            return;
        }
        // The spy and the gate are both set before the click, so neither a quick finish nor the
        // held report can slip past.
        QSignalSpy finished(window_.get(), &ui::CTolvoConfigDlg::commandFinished);
        if (step.heldAt > 0) {
            gate_ = std::make_unique<Gate>();
            clock_.At(step.heldAt, [gate = gate_.get()] { gate->Pass(); });
        }
        Click(button);
        if (step.heldAt > 0) {
            // The worker waits in the reader's latency; the GUI thread (this one) goes on.
            if (WaitUntil([&] { return gate_->waiting() > 0; })) {
                meanwhile();
            } else {
                Problem("the command never reached report " + std::to_string(step.heldAt));
            }
            // Opened even when the report was never reached; a worker arriving later would
            // otherwise stay held and the wait below would run out.
            gate_->Open();
        }
        // The signal may already have come while WaitUntil() processed events, and wait() only
        // notices a new one, so the count is checked first.
        if (finished.count() == 0 && !finished.wait(kBoundMs)) Problem("the command did not end");
    }

    // Members are destroyed in reverse order, so what the link and the window are built on must
    // stay declared above them.
    ExchangeClock clock_;
    emulator::EmulatedBus bus_;
    link::CxComm serial_;
    link::DeviceLink link_;
    RecordingPrompts prompts_;
    std::unique_ptr<Gate> gate_;
    std::unique_ptr<ScenarioFiles> files_;
    std::unique_ptr<EmulatedReaders> readers_;
    std::unique_ptr<ui::CTolvoConfigDlg> window_;
    std::unique_ptr<QSignalSpy> rejected_;
};

}  // namespace

// Each call gives a new driver with no window yet; capabilities() can be asked before Open().
std::unique_ptr<WindowDriver> MakeQtWindowDriver() { return std::make_unique<QtWindowDriver>(); }

}  // namespace orvane::test_support::scenarios
