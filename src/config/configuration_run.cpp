#include "config/configuration_run.h"

#include <algorithm>
#include <span>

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
    if (!scriptBegun) return "Interrupted before the script began: the reader's script is unchanged.";
    return "Interrupted after write " + std::to_string(writesDone) + " of " +
           std::to_string(writesTotal) +
           ": the reader holds an unfinished script; load it again.";
}

RunOutcome RunConfiguration(link::DeviceLink& link, const DeviceSelector& selector,
                            const std::string& scriptPath, Reporter& reporter) {
    if (scriptPath.empty()) return RunConfiguration(link, selector, nullptr, reporter);
    const ScriptCheck script = CheckScript(scriptPath);
    return RunConfiguration(link, selector, &script, reporter);
}

RunOutcome RunConfiguration(link::DeviceLink& link, const DeviceSelector& selector,
                            const ScriptCheck* script, Reporter& reporter) {
    LinkRelease release(link);

    // The script is read and checked whole before anything reaches the reader, so a bad
    // script never leaves a reader half-configured.
    std::vector<std::span<const std::uint8_t>> writes;
    if (script != nullptr) {
        std::vector<ScriptIssue> errors = script->errors;
        if (errors.empty() && AddressesSerialReader(link, selector)) {
            errors = SerialLimitIssues(*script);
        }
        if (!script->opened || !errors.empty()) {
            reporter.SetStatus(errors.empty() ? std::string(kTextOpenFileFailure)
                                              : errors.front().message);
            if (!script->opened && !script->openFailure.empty()) {
                reporter.SetReason(script->openFailure);
            }
            reporter.ShowMessage(kTextConfigFailure);
            return RunOutcome::ScriptError;
        }
        for (const CheckedLine& line : script->lines) {
            if (line.kind == ScriptLineKind::Send) writes.emplace_back(line.bytes);
        }
    }

    std::string identification = Select(link, selector);

    // One buffer for the whole run: bytes beyond a request keep what earlier exchanges left.
    link::CommandBuffer buffer{};
    std::uint32_t length = BuildReadIdent(buffer);
    int result = link.Exchange(buffer, length);
    bool begun = false;
    if (result == link::kExchangeOk) {
        const std::size_t payload = std::min<std::size_t>(length, buffer.size());
        identification = IdentificationText(std::span<const std::uint8_t>(buffer.data(), payload));
        reporter.Identified(identification);
        reporter.SetStatus(identification);
        result = Send(link, buffer, BuildScriptBegin(buffer));
        begun = result == link::kExchangeOk;
    }

    const std::size_t total = script == nullptr ? 1 : writes.size();
    std::size_t done = 0;
    if (WasInterrupted(link)) {
        reporter.SetStatus(InterruptedRunText(false, 0, total));
        return RunOutcome::Interrupted;
    }
    if (script == nullptr) {
        reporter.Progress(0, 1);
        // The default write decides the run even when ReadIdent failed before it.
        result = Send(link, buffer, BuildDefaultScriptWrite(buffer));
        if (result == link::kExchangeOk) done = 1;
        if (!WasInterrupted(link)) reporter.Progress(1, 1);
    } else {
        // A script without Send lines leaves the run result as ReadIdent/ScriptBegin set it.
        if (total > 0) reporter.Progress(0, total);
        for (std::size_t i = 0; i < total; ++i) {
            result = Send(link, buffer, BuildScriptWrite(buffer, writes[i]));
            if (WasInterrupted(link)) break;  // not sent: no progress to show
            reporter.Progress(i + 1, total);
            if (result != link::kExchangeOk) break;
            done = i + 1;
        }
    }

    // Writes may have gone out without an acknowledged ScriptBegin: whatever reached the
    // reader went into whatever script it had open.
    const bool anySent = done > 0 || begun;
    if (WasInterrupted(link)) {
        reporter.SetStatus(InterruptedRunText(anySent, done, total));
        return RunOutcome::Interrupted;
    }
    if (result != link::kExchangeOk) {
        if (script != nullptr && total > 0) reporter.SetStatus(kTextWriteScriptFailure);
        ReportReason(link, reporter);
        reporter.ShowMessage(kTextConfigFailure);
        return RunOutcome::LinkFailure;
    }
    if (Send(link, buffer, BuildScriptEnd(buffer)) != link::kExchangeOk) {
        if (WasInterrupted(link)) {
            reporter.SetStatus(InterruptedRunText(true, done, total));
            return RunOutcome::Interrupted;
        }
        ReportReason(link, reporter);
        reporter.ShowMessage(kTextConfigFailure);
        return RunOutcome::LinkFailure;
    }
    if (!begun) reporter.Warn(kWarningScriptBeginUnacknowledged);
    reporter.ShowMessage(kTextConfigSuccess);
    reporter.SetStatus(identification + "\r\n" + kTextConfigSuccess);
    return RunOutcome::Success;
}

RunOutcome SetKeyIntervalCommand(link::DeviceLink& link, const DeviceSelector& selector,
                                 std::uint8_t interval, Reporter& reporter) {
    LinkRelease release(link);
    Select(link, selector);
    link::CommandBuffer buffer{};
    const int result = Send(link, buffer, BuildSetKeyInterval(buffer, interval));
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
