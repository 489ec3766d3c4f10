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
    if (selector.by == DeviceSelector::By::Name) {
        link.SelectDevice(selector.name);
        return selector.name;
    }
    link.SelectEntry(selector.index);
    const auto& table = link.table();
    if (selector.index < table.count && selector.index < link::DeviceTable::kSlots) {
        return table.entries[selector.index].name;
    }
    return {};
}

int Send(link::DeviceLink& link, link::CommandBuffer& buffer, std::uint32_t length) {
    return link.Exchange(buffer, length);
}

}  // namespace

RunOutcome RunConfiguration(link::DeviceLink& link, const DeviceSelector& selector,
                            const std::string& scriptPath, Reporter& reporter) {
    LinkRelease release(link);

    // The script is read and checked whole before anything reaches the reader, so a bad
    // script never leaves a reader half-configured.
    std::vector<std::span<const std::uint8_t>> writes;
    ScriptCheck script;
    if (!scriptPath.empty()) {
        script = CheckScript(scriptPath);
        if (!script.ok()) {
            reporter.SetStatus(script.errors.empty() ? std::string(kTextOpenFileFailure)
                                                     : script.errors.front().message);
            reporter.ShowMessage(kTextConfigFailure);
            return RunOutcome::ScriptError;
        }
        for (const CheckedLine& line : script.lines) {
            if (line.kind == ScriptLineKind::Send) writes.emplace_back(line.bytes);
        }
    }

    std::string identification = Select(link, selector);

    // One buffer for the whole run: bytes beyond a request keep what earlier exchanges left.
    link::CommandBuffer buffer{};
    std::uint32_t length = BuildReadIdent(buffer);
    int result = link.Exchange(buffer, length);
    if (result == link::kExchangeOk) {
        const std::size_t payload = std::min<std::size_t>(length, buffer.size());
        identification = IdentificationText(std::span<const std::uint8_t>(buffer.data(), payload));
        reporter.SetStatus(identification);
        result = Send(link, buffer, BuildScriptBegin(buffer));
    }

    if (scriptPath.empty()) {
        reporter.Progress(0, 1);
        // The default write decides the run even when ReadIdent failed before it.
        result = Send(link, buffer, BuildDefaultScriptWrite(buffer));
        reporter.Progress(1, 1);
    } else {
        // A script without Send lines leaves the run result as ReadIdent/ScriptBegin set it.
        const std::size_t total = writes.size();
        if (total > 0) reporter.Progress(0, total);
        for (std::size_t i = 0; i < total; ++i) {
            result = Send(link, buffer, BuildScriptWrite(buffer, writes[i]));
            reporter.Progress(i + 1, total);
            if (result != link::kExchangeOk) {
                reporter.SetStatus(kTextWriteScriptFailure);
                break;
            }
        }
    }

    if (result != link::kExchangeOk) {
        reporter.ShowMessage(kTextConfigFailure);
        return RunOutcome::LinkFailure;
    }
    if (Send(link, buffer, BuildScriptEnd(buffer)) != link::kExchangeOk) {
        reporter.ShowMessage(kTextConfigFailure);
        return RunOutcome::LinkFailure;
    }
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
    reporter.SetStatus(result == link::kExchangeOk ? kTextSetTimeSuccess : kTextSetTimeFailure);
    return result == link::kExchangeOk ? RunOutcome::Success : RunOutcome::LinkFailure;
}

}  // namespace orvane::config
