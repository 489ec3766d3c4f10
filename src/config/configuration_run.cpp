#include "config/configuration_run.h"

#include <algorithm>
#include <optional>
#include <span>
#include <vector>

#include "config/device_commands.h"
#include "config/script_reader.h"

namespace orvane::config {

namespace {

// ReleaseLink runs last whatever happens, so no reader handle outlives a command.
class LinkRelease {
public:
    explicit LinkRelease(link::DeviceLink& link) : link_(link) {}
    ~LinkRelease() { link_.ReleaseLink(); }
    LinkRelease(const LinkRelease&) = delete;
    LinkRelease& operator=(const LinkRelease&) = delete;

private:
    link::DeviceLink& link_;
};

// Selects the addressed reader; returns the text the operator knows it by, which stands in
// for the identification text until the reader tells its own.
std::string Select(link::DeviceLink& link, const DeviceSelector& selector) {
    link.Select(selector);
    if (selector.by == DeviceSelector::By::Name) return selector.name;
    const link::DeviceEntry* entry = link::SelectedEntry(link.table(), selector);
    return entry != nullptr ? entry->name : std::string();
}

int Send(link::DeviceLink& link, link::CommandBuffer& buffer, std::uint32_t length) {
    return link.Exchange(buffer, length);
}

// True when the reader the selector names sits on the serial carrier, whose requests hold
// fewer bytes than a HID frame.
bool AddressesSerialReader(const link::DeviceLink& link, const DeviceSelector& selector) {
    const link::DeviceEntry* entry = link::SelectedEntry(link.table(), selector);
    return entry != nullptr && entry->kind != link::kLinkKindHid;
}

// Puts the reason of the latest failure beside the status text.
void ReportReason(const link::DeviceLink& link, Reporter& reporter) {
    if (link.lastFailure()) reporter.SetReason(link::DescribeFailure(link.lastFailure()));
}

bool WasInterrupted(const link::DeviceLink& link) {
    return link.lastFailure().reason == link::FailureReason::Interrupted;
}

}  // namespace

std::string InterruptedRunText(bool scriptBegun, std::size_t writesDone, std::size_t writesTotal) {
    if (!scriptBegun)
        return "Interrupted before the script began: the reader's script is unchanged.";
    return "Interrupted after write " + std::to_string(writesDone) + " of " +
           std::to_string(writesTotal) + ": the reader holds an unfinished script; load it again.";
}

RunOutcome RunConfiguration(link::DeviceLink& link, const DeviceSelector& selector,
                            const std::string& scriptPath, Reporter& reporter) {
    if (scriptPath.empty()) return RunConfiguration(link, selector, nullptr, reporter);
    const ScriptCheck script = CheckScript(scriptPath);
    // A loadable script's warnings come first: whoever runs it from a path has not seen them.
    if (script.ok()) {
        for (const ScriptIssue& warning : script.warnings) reporter.Warn(warning.message);
    }
    return RunConfiguration(link, selector, &script, reporter);
}

namespace {

// The script's writes, or nullopt when the script cannot be used: then the failure is reported
// and nothing reaches the reader. The script was read and checked whole before, so a bad one
// never leaves a reader half-configured.
std::optional<std::vector<std::span<const std::uint8_t>>> ScriptWrites(
    const link::DeviceLink& link, const DeviceSelector& selector, const ScriptCheck& script,
    Reporter& reporter) {
    std::vector<ScriptIssue> errors = script.errors;
    if (errors.empty() && AddressesSerialReader(link, selector)) {
        errors = SerialLimitIssues(script);
    }
    if (!script.opened || !errors.empty()) {
        reporter.SetStatus(errors.empty() ? std::string(kTextOpenFileFailure)
                                          : errors.front().message);
        if (!script.opened && !script.openFailure.empty()) reporter.SetReason(script.openFailure);
        reporter.ShowMessage(kTextConfigFailure);
        return std::nullopt;
    }
    std::vector<std::span<const std::uint8_t>> writes;
    for (const CheckedLine& line : script.lines) {
        if (line.kind == ScriptLineKind::Send) writes.emplace_back(line.bytes);
    }
    return writes;
}

// One run's state: the buffer every request shares (bytes beyond a request keep what earlier
// exchanges left), the run result, and how far the script got.
struct Run {
    link::DeviceLink& link;
    Reporter& reporter;
    link::CommandBuffer buffer{};
    int result = link::kExchangeFailed;
    bool identified = false;  // ReadIdent answered
    bool begun = false;       // ScriptBegin acknowledged
    std::size_t done = 0;     // script writes acknowledged
    std::size_t total = 0;
};

// ReadIdent, then ScriptBegin when the reader answered. `identification` becomes the reader's.
void Identify(Run& run, std::string& identification) {
    std::uint32_t length = BuildReadIdent(run.buffer);
    run.result = run.link.Exchange(run.buffer, length);
    if (run.result != link::kExchangeOk) return;
    run.identified = true;
    const std::size_t payload = std::min<std::size_t>(length, run.buffer.size());
    identification = IdentificationText(std::span<const std::uint8_t>(run.buffer.data(), payload));
    run.reporter.Identified(identification);
    run.reporter.SetStatus(identification);
    run.result = Send(run.link, run.buffer, BuildScriptBegin(run.buffer));
    run.begun = run.result == link::kExchangeOk;
}

// The default write, or the script's writes until the first failure.
void SendWrites(Run& run, const std::vector<std::span<const std::uint8_t>>* writes) {
    if (writes == nullptr) {
        run.reporter.Progress(0, 1);
        // The default write decides the run even when ReadIdent failed before it.
        run.result = Send(run.link, run.buffer, BuildDefaultScriptWrite(run.buffer));
        if (run.result == link::kExchangeOk) run.done = 1;
        if (!WasInterrupted(run.link)) run.reporter.Progress(1, 1);
        return;
    }
    // A script without Send lines leaves the run result as ReadIdent/ScriptBegin set it.
    if (run.total > 0) run.reporter.Progress(0, run.total);
    for (std::size_t i = 0; i < run.total; ++i) {
        run.result = Send(run.link, run.buffer, BuildScriptWrite(run.buffer, (*writes)[i]));
        if (WasInterrupted(run.link)) break;  // not sent: no progress to show
        run.reporter.Progress(i + 1, run.total);
        if (run.result != link::kExchangeOk) break;
        run.done = i + 1;
    }
}

// ScriptEnd after writes that all went through, and the verdict.
RunOutcome Conclude(Run& run, bool scripted, const std::string& identification) {
    // Writes may have gone out without an acknowledged ScriptBegin: whatever reached the
    // reader went into whatever script it had open.
    if (WasInterrupted(run.link)) {
        run.reporter.SetStatus(InterruptedRunText(run.done > 0 || run.begun, run.done, run.total));
        return RunOutcome::Interrupted;
    }
    if (run.result != link::kExchangeOk) {
        if (scripted && run.total > 0) {
            run.reporter.SetStatus(kTextWriteScriptFailure);
        } else if (!scripted) {
            run.reporter.Failed(kTextDefaultWriteNotAcknowledged);
        } else if (run.identified) {
            run.reporter.Failed(kTextScriptBeginNotAcknowledged);
        }
        ReportReason(run.link, run.reporter);
        run.reporter.ShowMessage(kTextConfigFailure);
        return RunOutcome::LinkFailure;
    }
    if (Send(run.link, run.buffer, BuildScriptEnd(run.buffer)) != link::kExchangeOk) {
        if (WasInterrupted(run.link)) {
            run.reporter.SetStatus(InterruptedRunText(true, run.done, run.total));
            return RunOutcome::Interrupted;
        }
        run.reporter.Failed(kTextScriptEndNotAcknowledged);
        ReportReason(run.link, run.reporter);
        run.reporter.ShowMessage(kTextConfigFailure);
        return RunOutcome::LinkFailure;
    }
    if (!run.identified) {
        run.reporter.Warn(kWarningScriptBeginNotSent);
    } else if (!run.begun) {
        run.reporter.Warn(kWarningScriptBeginUnacknowledged);
    }
    run.reporter.ShowMessage(kTextConfigSuccess);
    run.reporter.SetStatus(identification + "\r\n" + kTextConfigSuccess);
    return RunOutcome::Success;
}

}  // namespace

RunOutcome RunConfiguration(link::DeviceLink& link, const DeviceSelector& selector,
                            const ScriptCheck* script, Reporter& reporter) {
    LinkRelease release(link);
    std::optional<std::vector<std::span<const std::uint8_t>>> writes;
    if (script != nullptr) {
        writes = ScriptWrites(link, selector, *script, reporter);
        if (!writes) return RunOutcome::ScriptError;
    }
    std::string identification = Select(link, selector);
    Run run{link, reporter};
    run.total = writes ? writes->size() : 1;
    Identify(run, identification);
    if (WasInterrupted(link)) {
        reporter.SetStatus(InterruptedRunText(false, 0, run.total));
        return RunOutcome::Interrupted;
    }
    SendWrites(run, writes ? &*writes : nullptr);
    return Conclude(run, writes.has_value(), identification);
}

RunOutcome ReportUnopenedReader(ReaderCommand command, const link::LinkFailure& failure,
                                Reporter& reporter) {
    if (command == ReaderCommand::SetKeyInterval) {
        reporter.SetStatus(kTextSetTimeFailure);
        reporter.SetReason(link::DescribeFailure(failure));
    } else {
        reporter.SetReason(link::DescribeFailure(failure));
        reporter.ShowMessage(kTextConfigFailure);
    }
    return RunOutcome::LinkFailure;
}

RunOutcome SetKeyIntervalCommand(link::DeviceLink& link, const DeviceSelector& selector,
                                 KeyInterval interval, Reporter& reporter) {
    LinkRelease release(link);
    Select(link, selector);
    link::CommandBuffer buffer{};
    const int result = Send(link, buffer, BuildSetKeyInterval(buffer, interval.units()));
    if (result == link::kExchangeOk) {
        reporter.SetStatus(kTextSetTimeSuccess);
        return RunOutcome::Success;
    }
    if (WasInterrupted(link)) {
        reporter.SetStatus(kTextInterruptedNothingSent);
        return RunOutcome::Interrupted;
    }
    reporter.SetStatus(kTextSetTimeFailure);
    ReportReason(link, reporter);
    return RunOutcome::LinkFailure;
}

}  // namespace orvane::config
