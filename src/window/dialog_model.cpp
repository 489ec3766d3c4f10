#include "window/dialog_model.h"

#include <algorithm>
#include <utility>

#include "config/configuration_run.h"
#include "config/script_reader.h"
#include "config/status_texts.h"
#include "window/display_text.h"

namespace orvane::window {

namespace {

// A selector no table reaches: the command selects nothing and fails as for a reader that is
// not there, with the reason "no reader addressed" (DeviceLink::SelectEntry).
link::DeviceSelector NothingAddressed() {
    return link::DeviceSelector::ByIndex(link::DeviceTable::kSlots);
}

std::optional<link::Target> FirstOf(std::vector<link::Target> targets) {
    if (targets.empty()) return std::nullopt;
    return std::move(targets.front());
}

std::string Joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += (text.empty() ? "" : "\n") + line;
    return text;
}

}  // namespace

DialogModel::DialogModel(link::DeviceLink& link, DialogView& view, ModelSettings settings)
    : m_link(link),
      m_view(view),
      m_clock(*settings.clock),
      m_accessHint(std::move(settings.accessHint)),
      m_worker(std::make_unique<CommandWorker>(std::move(settings.post), settings.mode)) {
    // Commands stop between two exchanges once Cancel (or a close) asks them to.
    m_link.SetInterruptCheck([cancel = m_cancel] { return cancel->load(); });
}

// m_worker, destroyed first, waits for the command; asked to stop, it ends after one exchange.
DialogModel::~DialogModel() { m_cancel->store(true); }

DialogState DialogModel::state() const {
    DialogState s;
    for (const Listed& entry : m_listed) s.entries.push_back(entry.shown);
    s.listIndex = m_picked ? static_cast<int>(*m_picked) : -1;
    s.fieldText = m_fieldText;
    s.addressText = m_addressText;
    s.keyInterval = m_keyInterval;
    s.scriptPath = m_scriptPath;
    s.busy = m_busy;
    s.cancelling = m_cancelling;
    s.closing = m_closing;
    s.inputsEnabled = !m_busy;
    s.cancelShown = m_busy && !m_concluded;
    s.cancelEnabled = m_busy && !m_cancelling && !m_concluded;
    s.cancelText = m_cancelling ? kCancellingText : kCancelText;
    s.statusText = m_status;
    s.notes = m_listNotes;
    if (!m_goneNote.empty()) s.notes.push_back(m_goneNote);
    s.notes.insert(s.notes.end(), m_commandNotes.begin(), m_commandNotes.end());
    s.statusToolTip = Joined(s.notes);
    s.progress = m_progress;
    return s;
}

void DialogModel::OnInitDialog() {
    Refresh(RefreshKind::Operator);
    Render();
}

void DialogModel::OnRefresh() {
    if (!TakesInput()) return;
    Refresh(RefreshKind::Operator);
    Render();
}

// Rereads the readers and carries the pick over. An Operator refresh starts afresh, dropping a
// typed name and a lost pick; the other kinds keep both. AfterCommand also leaves the status and
// the command's notes alone, so the result of the command that just ended stays on show.
void DialogModel::Refresh(RefreshKind kind) {
    m_refreshDue = false;
    CollectRemoved();
    std::optional<Listed> picked;
    // A copy, taken before ListTable rebuilds m_listed: m_picked is only an index, and after the
    // reread it may point at another reader or past the end.
    if (m_picked) picked = m_listed[*m_picked];
    m_link.RefreshDevices();
    ListTable();
    NoteListProblems();
    if (kind == RefreshKind::Operator) {
        m_typed = false;
        m_pickLost = false;
    }
    if (!m_pickLost) m_goneNote.clear();
    m_picked.reset();
    if (picked) FollowPick(*picked, kind);
    // Nothing picked, typed or lost: the first reader, as the list shows it first.
    if (!m_picked && !m_typed && !m_pickLost && !m_listed.empty()) m_picked = 0;
    ShowField();
    // Removals count for this refresh only. Kept longer, they would make a reader picked again at
    // such a path look gone at the next refresh.
    m_removed.clear();
    if (kind != RefreshKind::AfterCommand) {
        m_status = m_listed.empty() ? config::kTextNoDevice : config::kTextFindDeviceSuccess;
        m_commandNotes.clear();
    }
}

// Entry i of m_listed is slot i of the link's table. Addressed() relies on this when it passes
// m_picked on as a table index, so no entry may be skipped or sorted here.
void DialogModel::ListTable() {
    const link::DeviceTable& table = m_link.table();
    m_listed.clear();
    for (std::uint32_t i = 0; i < table.count && i < link::DeviceTable::kSlots; ++i) {
        const link::DeviceEntry& entry = table.entries[i];
        m_listed.push_back({entry.name, entry.path, {NameText(entry.name), ShownText(entry.path)}});
    }
}

void DialogModel::NoteListProblems() {
    m_listNotes.clear();
    if (m_link.readersBeyondTable() > 0) {
        // The text gets the total found: 8 readers in the table and 3 beyond it give 11.
        m_listNotes.push_back(
            link::BeyondTableText(m_link.table().count + m_link.readersBeyondTable()) + ".");
    }
    for (const link::UnopenedReader& reader : m_link.unopened()) {
        std::string note =
            "Found a reader at " + ShownText(reader.path) +
            " but could not open it: " + ShownText(link::DescribeFailure(reader.failure)) + ".";
        if (reader.failure.reason == link::FailureReason::AccessDenied && !m_accessHint.empty())
            note += " " + m_accessHint;
        m_listNotes.push_back(std::move(note));
    }
}

// A node the system gave the next device again is a new reader, even at the picked path.
void DialogModel::FollowPick(const Listed& picked, RefreshKind kind) {
    const bool removed =
        std::find(m_removed.begin(), m_removed.end(), picked.path) != m_removed.end();
    if (!removed) {
        if (const auto found =
                FirstOf(link::ResolveQuery(m_link.table(), link::ReaderQuery::Path(picked.path)))) {
            m_picked = found->index;
            return;
        }
    }
    // A pick lost without the operator asking for a refresh must not pass silently to the first
    // reader, or the next command would go to a device nobody chose. m_pickLost holds the choice
    // open until the operator picks, types or refreshes.
    m_pickLost = kind != RefreshKind::Operator;
    m_goneNote = "The picked reader " + picked.shown.text + " (" + picked.shown.path +
                 ") went away" + (m_pickLost ? "; pick a reader." : ".");
}

// Adds to m_removed rather than replacing it, so removals seen over several checks during a
// command all reach the refresh that follows it.
void DialogModel::CollectRemoved() {
    if (!m_hotplug) return;
    for (std::string& path : m_hotplug->Removed()) m_removed.push_back(std::move(path));
}

void DialogModel::ShowField() {
    if (m_picked) {
        m_fieldText = m_listed[*m_picked].shown.text;
    } else if (!m_typed) {
        // Typed text stays as the operator left it, even when it names no reader.
        m_fieldText.clear();
    }
    m_addressText = AddressText();
}

// Resolves the pick, or else the typed name, against the present table; of several readers that
// match, the first is taken. Empty when nothing is picked or typed, or nothing matches.
std::optional<link::Target> DialogModel::Addressed() const {
    if (m_picked) {
        return FirstOf(link::ResolveQuery(
            m_link.table(), link::ReaderQuery::Index(static_cast<std::uint32_t>(*m_picked))));
    }
    if (m_typed)
        return FirstOf(link::ResolveQuery(m_link.table(), link::ReaderQuery::Name(m_fieldText)));
    return std::nullopt;
}

std::string DialogModel::AddressText() const {
    if (const auto target = Addressed()) return "at " + ShownText(target->path);
    if (m_typed && !m_fieldText.empty()) return kAddressNoneOfThatName;
    // An emptied field reads the same as a lost pick. With neither, there is no address text at
    // all, as when the list is empty from the start.
    if (m_typed || m_pickLost) return kAddressNonePicked;
    return {};
}

void DialogModel::OnPick(int index) {
    if (!TakesInput() || index < 0 || static_cast<std::size_t>(index) >= m_listed.size()) return;
    m_picked = static_cast<std::size_t>(index);
    m_typed = false;
    m_pickLost = false;
    m_goneNote.clear();
    ShowField();
    Render();
}

void DialogModel::OnType(const std::string& text) {
    // Text equal to the field's is ignored, so a view that reports back the text it was just given
    // does not turn a pick into a typed name.
    if (!TakesInput() || text == m_fieldText) return;
    m_picked.reset();
    m_typed = true;
    m_pickLost = false;
    m_goneNote.clear();
    m_fieldText = text;
    ShowField();
    Render();
}

void DialogModel::OnIntervalChanged(int value) {
    if (!TakesInput()) return;
    m_keyInterval = config::KeyInterval::Clamped(value).units();
    Render();
}

void DialogModel::OnIntervalStep(int steps) {
    OnIntervalChanged(static_cast<int>(m_keyInterval) + steps);
}

void DialogModel::OnOpenConfig() {
    if (!TakesInput()) return;
    const std::optional<std::string> chosen = m_view.ChooseScriptFile(m_scriptPath);
    m_commandNotes.clear();
    // Failure is set first and stands for a dismissed chooser too; only a file that passes the
    // check below replaces it.
    m_status = config::kTextOpenFileFailure;
    // A confirmed file that cannot be read, or is larger than a script may be, could never be
    // loaded: refuse it now, say why, and keep the previous choice.
    if (chosen) {
        const std::string problem =
            chosen->empty() ? "no file named" : config::ScriptFileProblem(*chosen);
        if (problem.empty()) {
            m_scriptPath = *chosen;
            m_status = config::kTextOpenFileSuccess;
        } else {
            m_commandNotes.push_back("Reason: " + ShownText(problem));
        }
    }
    Render();
}

void DialogModel::OnSetTime() {
    if (!TakesInput()) return;
    const config::KeyInterval interval(m_keyInterval);
    StartCommand([interval](link::DeviceLink& link, const link::DeviceSelector& selector,
                            config::Reporter& reporter) {
        config::SetKeyIntervalCommand(link, selector, interval, reporter);
    });
}

void DialogModel::OnLoadConfig() {
    if (!TakesInput()) return;
    // The path is captured by value, since in Mode::Thread the command runs off the GUI thread and
    // must not read the model's members.
    StartCommand([script = m_scriptPath](link::DeviceLink& link,
                                         const link::DeviceSelector& selector,
                                         config::Reporter& reporter) {
        config::RunConfiguration(link, selector, script, reporter);
    });
}

void DialogModel::OnTestRead() {
    if (!TakesInput()) return;
    const std::optional<link::Target> target = Addressed();
    if (!target) {
        m_commandNotes = {std::string("Reason: ") +
                          link::ReasonName(link::FailureReason::NoReaderAddressed)};
        Render();
        return;
    }
    m_view.ShowTestRead(target->name, target->path);
}

void DialogModel::StartCommand(Command command) {
    // The table stays as it is until the command ends: no refresh runs meanwhile.
    const std::optional<link::Target> target = Addressed();
    const link::DeviceSelector selector = target ? target->selector : NothingAddressed();
    m_addressedName = target ? target->name : std::string();
    m_identification.reset();
    m_cancel->store(false);
    m_cancelling = false;
    m_concluded = false;
    m_commandNotes.clear();
    m_progress = {ProgressState::Mode::Busy, 0, 0};
    m_busy = true;
    Render();
    // Last: an inline worker runs the whole command, its end included, in here.
    m_worker->Start([&link = m_link, selector, command = std::move(command)](
                        config::Reporter& reporter) { command(link, selector, reporter); },
                    *this);
}

// Only asks. m_busy stays set until Finished, so no other command can start while this one winds
// down.
void DialogModel::OnCancel() {
    if (!m_busy || m_cancelling) return;
    m_cancel->store(true);
    m_cancelling = true;
    Render();
}

void DialogModel::OnCloseRequest() {
    if (!m_busy) {
        m_view.Close();
        return;
    }
    // The window stays open until the command has ended; Finished then sees m_closing and closes
    // it.
    m_closing = true;
    m_cancel->store(true);
    m_cancelling = true;
    Render();
}

void DialogModel::OnInterrupted() {
    if (m_busy) m_interruptedCommand = true;
    OnCloseRequest();
}

std::optional<std::string> DialogModel::InterruptionReport() const {
    if (!m_interruptedCommand || m_busy) return std::nullopt;
    std::string line = m_status;
    std::replace(line.begin(), line.end(), '\n', ' ');
    return line;
}

void DialogModel::OnAbout() { m_view.ShowAbout(); }

void DialogModel::FollowHotplug(std::unique_ptr<platform::HotplugMonitor> monitor,
                                std::chrono::milliseconds period) {
    m_hotplug = std::move(monitor);
    m_hotplugPeriod = period;
    m_hotplugDue = m_clock.now() + period;
}

void DialogModel::OnHotplugCheck() {
    // A zero wait never blocks the GUI thread.
    if (!m_hotplug || !m_hotplug->Wait(std::chrono::milliseconds(0))) return;
    CollectRemoved();
    // The link belongs to the running command until it ends.
    if (m_busy) {
        m_refreshDue = true;
        return;
    }
    if (m_closing) return;
    Refresh(RefreshKind::Hotplug);
    Render();
}

// Returns the time left until the next check. With a period of 500 ms, a tick 200 ms after a check
// returns 300 ms. A late tick counts the next period from now, so missed checks are not made up in
// a burst.
common::Clock::Duration DialogModel::OnHotplugTick() {
    const common::Clock::TimePoint now = m_clock.now();
    if (now >= m_hotplugDue) {
        m_hotplugDue = now + m_hotplugPeriod;
        OnHotplugCheck();
    }
    return m_hotplugDue - now;
}

void DialogModel::SetStatus(const std::string& text) {
    // The identification replaces the addressed name from the first status after Identified; texts
    // already shown are not rewritten.
    m_status = StatusText(text, m_identification.value_or(m_addressedName));
    Render();
}

void DialogModel::ShowMessage(const std::string& text) {
    // Nobody is there to read a box once the window was asked to close.
    if (m_closing) return;
    // The box is the command's verdict: nothing is left to wait for or to cancel behind it.
    m_concluded = true;
    m_progress = {};
    Render();
    m_view.ShowMessage(ShownText(text));
}

void DialogModel::Progress(std::size_t done, std::size_t total) {
    m_progress = {ProgressState::Mode::Steps, done, total};
    Render();
}

void DialogModel::SetReason(const std::string& text) {
    m_commandNotes.push_back("Reason: " + ShownText(text));
    Render();
}

void DialogModel::Warn(const std::string& text) {
    m_commandNotes.push_back("Warning: " + ShownText(text));
    Render();
}

void DialogModel::Identified(const std::string& text) { m_identification = text; }

void DialogModel::Finished() {
    m_busy = false;
    m_cancelling = false;
    m_concluded = false;
    m_progress = {};
    if (m_closing) {
        Render();
        m_view.CommandEnded();
        m_view.Close();
        return;
    }
    if (m_refreshDue) Refresh(RefreshKind::AfterCommand);
    Render();
    m_view.CommandEnded();
}

}  // namespace orvane::window
