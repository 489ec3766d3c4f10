// The main window's rules, once for every toolkit: what it lists, which reader a command
// addresses, what is enabled when, Cancel, closing during a command, hot-plug, and what the
// status line and its notes say. A view renders DialogState and feeds the operator's actions
// to the inputs below; it decides nothing.
//
// Commands (SetTime, LoadConfig) run on a CommandWorker, so a slow or silent reader never
// freezes the window. While one runs every control that would change its input is disabled,
// the progress shows the script writes (busy until the first), and Cancel stops the command
// before its next exchange, showing "Cancelling..." until it has. Once the command shows its
// verdict's box, the progress and Cancel go: the command has nothing left to send. A close request
// during a command hides the window and cancels the command the same way; its message boxes are not
// shown any more, and the window closes once it has stopped. The GUI thread never waits.
//
// Which reader a command addresses, by the core's rule (link::ResolveQuery):
// - An entry picked from the list (or the one a refresh shows first) addresses that reader,
//   at the path discovery found it at; it follows that path across refreshes.
// - Text the operator typed addresses the first listed reader of that name.
// - When the picked reader goes away and the list refreshes itself (hot-plug), nothing is
//   addressed until the operator picks or types again: the field empties, and the notes name
//   the reader that went. A command then fails as for a missing reader ("no reader
//   addressed"). Refresh pressed by the operator keeps the pick too, and when its reader went
//   starts afresh at the first reader, as it replaces typed text with the first name.
//
// Hot-plug: a refresh of its own when readers come or go, as Refresh does but keeping a typed
// name, and never during a command: a change seen then refreshes the list once the command
// has ended, leaving the command's status line and notes in place.
//
// Everything a reader or the system sends is shown escaped (window/display_text.h).
//
// Threads: every member runs on the GUI thread.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/clock.h"
#include "link/device_link.h"
#include "link/reader_query.h"
#include "platform/hotplug.h"
#include "window/command_worker.h"
#include "window/dialog_view.h"

namespace orvane::window {

struct ModelSettings {
    Post post;  // how the worker's closures reach the GUI thread
    CommandWorker::Mode mode = CommandWorker::Mode::Thread;
    // The hot-plug polling period's clock; must outlive the model.
    common::Clock* clock = &common::SteadyClock();
    // What the operator can do about a reader this user may not open (platform::AccessHint()).
    std::string accessHint;
};

// The addressed reader's label when there is none.
inline constexpr const char* kAddressNoneOfThatName = "no listed reader of that name";
inline constexpr const char* kAddressNonePicked = "no reader picked";

class DialogModel final : private CommandEvents {
public:
    static constexpr std::chrono::milliseconds kHotplugPeriod{250};

    // `link` and `view` must outlive the model. Sets the link's interrupt check (Cancel).
    // Nothing is rendered before OnInitDialog.
    DialogModel(link::DeviceLink& link, DialogView& view, ModelSettings settings);
    // Asks a running command to stop and waits for it without showing anything more.
    ~DialogModel() override;

    DialogModel(const DialogModel&) = delete;
    DialogModel& operator=(const DialogModel&) = delete;

    DialogState state() const;
    bool IsBusy() const { return m_busy; }
    std::uint8_t keyInterval() const { return m_keyInterval; }
    const std::string& scriptPath() const { return m_scriptPath; }

    // The operator's actions. Each renders the state it leaves; while a command runs (or the
    // window closes) those that would change a command's input do nothing.
    void OnInitDialog();  // the window opens: the first refresh
    void OnRefresh();
    void OnPick(int index);  // an entry of the list; an index outside it changes nothing
    // The field's text changed to `text`; the text the field already shows changes nothing
    // (a toolkit may echo the model's own writes).
    void OnType(const std::string& text);
    void OnIntervalChanged(int value);  // clamped to 0..255
    void OnIntervalStep(int steps);     // +1: the upper arrow, -1: the lower; stops at the ends
    void OnOpenConfig();
    void OnSetTime();
    void OnLoadConfig();
    void OnCancel();
    void OnCloseRequest();  // Escape, the close box, Close in the system menu
    // The program was interrupted (a signal): what Escape does, so a command stops before its
    // next exchange and the window then closes.
    void OnInterrupted();
    // Once the window has closed after OnInterrupted: what the status line said when the
    // command it stopped had ended ("Interrupted after write 3 of 10: ..."), its lines joined by
    // a blank, for the program to print; nullopt when no command was running.
    std::optional<std::string> InterruptionReport() const;
    void OnAbout();
    // "Test read...": the test read dialog on the addressed reader (not during a command);
    // with none addressed, the notes say so.
    void OnTestRead();

    // Watches `monitor` (the link's bus's), one look every `period` (on the settings' clock).
    void FollowHotplug(std::unique_ptr<platform::HotplugMonitor> monitor,
                       std::chrono::milliseconds period = kHotplugPeriod);
    // One look at the monitor now: refreshes when readers came or went (after the running
    // command when one runs).
    void OnHotplugCheck();
    // For a view's timer: looks when a period has passed since the previous look; returns the
    // time until the next look is due.
    common::Clock::Duration OnHotplugTick();

private:
    enum class RefreshKind { Operator, Hotplug, AfterCommand };
    struct Listed {
        std::string name;  // the device name's bytes
        std::string path;
        DeviceItem shown;
    };
    using Command =
        std::function<void(link::DeviceLink&, const link::DeviceSelector&, config::Reporter&)>;

    void Refresh(RefreshKind kind);
    void ListTable();
    void NoteListProblems();
    void FollowPick(const Listed& picked, RefreshKind kind);
    void CollectRemoved();
    void ShowField();
    std::optional<link::Target> Addressed() const;
    std::string AddressText() const;
    bool TakesInput() const { return !m_busy && !m_closing; }
    void StartCommand(Command command);
    void Render() { m_view.Render(state()); }

    // CommandEvents: the running command's reports, on the GUI thread.
    void SetStatus(const std::string& text) override;
    void ShowMessage(const std::string& text) override;
    void Progress(std::size_t done, std::size_t total) override;
    void SetReason(const std::string& text) override;
    void Warn(const std::string& text) override;
    void Identified(const std::string& text) override;
    void Finished() override;

    link::DeviceLink& m_link;
    DialogView& m_view;
    common::Clock& m_clock;
    std::string m_accessHint;
    std::shared_ptr<std::atomic<bool>> m_cancel = std::make_shared<std::atomic<bool>>(false);

    std::vector<Listed> m_listed;
    std::optional<std::size_t> m_picked;  // the entry the field shows
    bool m_typed = false;                 // the field holds the operator's text
    bool m_pickLost = false;              // the picked reader went: nothing is addressed
    std::string m_fieldText;
    std::string m_addressText;

    std::uint8_t m_keyInterval = 10;  // config::KeyInterval's units; the field starts at 10 too
    std::string m_scriptPath;         // set only by OpenConfig

    bool m_busy = false;
    bool m_cancelling = false;
    bool m_concluded = false;  // the command showed its verdict's box; only its end is left
    bool m_closing = false;
    bool m_interruptedCommand = false;  // OnInterrupted came while a command ran
    std::string m_status;
    std::vector<std::string> m_listNotes;     // readers left out or not opened
    std::string m_goneNote;                   // the picked reader that went away
    std::vector<std::string> m_commandNotes;  // reasons and warnings of the latest command
    ProgressState m_progress;

    // The running command: the name it addressed its reader by, and the identification the
    // reader gave, which head a two-line status text.
    std::string m_addressedName;
    std::optional<std::string> m_identification;

    std::unique_ptr<platform::HotplugMonitor> m_hotplug;
    std::chrono::milliseconds m_hotplugPeriod = kHotplugPeriod;
    common::Clock::TimePoint m_hotplugDue;
    bool m_refreshDue = false;           // readers came or went while a command ran
    std::vector<std::string> m_removed;  // paths the monitor saw go since the latest refresh

    // Last, so it goes first: it waits for a running command while the rest still exists.
    std::unique_ptr<CommandWorker> m_worker;
};

}  // namespace orvane::window
