// orvane-cli set-interval and load: the command on every reader the query addresses, one after
// another, as the window would run it; per-reader texts as they come (one reader), or one
// outcome line per reader (--all), or one JSON document.
#include <algorithm>
#include <ostream>
#include <variant>
#include <vector>

#include "cli/exit_status.h"
#include "cli/json_output.h"
#include "cli/runners.h"
#include "cli/script_input.h"
#include "cli/terminal_reporter.h"
#include "cli/text_output.h"
#include "config/configuration_run.h"
#include "config/status_texts.h"
#include "link/device_name.h"
#include "platform/process.h"
#include "platform/system.h"

namespace orvane::cli {

namespace {

// One reader the command runs on: a listed one, or (--all) one discovery could not open.
struct Job {
    link::Target target;
    const link::UnopenedReader* unopened = nullptr;
};

void PrintUnopened(const link::DeviceLink& link, std::ostream& errors) {
    for (const link::UnopenedReader& reader : link.unopened()) {
        for (const std::string& line : UnopenedLines(reader)) errors << line << '\n';
    }
}

// A failure before any reader was addressed: its document with --json (the caller has said it
// on stderr).
int Fail(const RunContext& context, int status, const std::string& error,
         const std::string& reason) {
    context.errors.flush();
    if (context.invocation.json) {
        context.out << DumpJson(FailureJson(CommandName(context.invocation.command), error, status,
                                            reason))
                    << '\n';
    }
    return status;
}

// A name longer than a device name can be may be a whole product string: which listed readers
// its start names ("; names are cut to 32 characters: ..."), or empty.
std::string CutNameHint(const link::DeviceTable& table, const std::string& text) {
    const std::vector<link::Target> meant = link::ReadersNamedByTheStartOf(table, text);
    if (meant.empty()) return {};
    std::string readers;
    for (std::size_t i = 0; i < meant.size(); ++i) {
        readers += (i == 0                  ? ""
                    : i + 1 == meant.size() ? " and "
                                            : ", ") +
                   std::string("\"") + EscapeName(meant[i].name) + "\" (" +
                   EscapeName(meant[i].path) + ")";
    }
    return "; names are cut to " + std::to_string(link::kDeviceNameCodeUnits) +
           " characters: the listed " + readers + (meant.size() == 1 ? " is" : " are") +
           " the start of that name";
}

// No reader matches the query: exit status 3, and what the operator can look at.
int NoMatch(const RunContext& context, const link::DeviceLink& link) {
    const link::ReaderQuery& query = context.invocation.query;
    const std::string reason = link::ReasonName(link::FailureReason::NoReaderAddressed);
    if (link.table().count == 0) {
        context.errors << config::kTextNoDevice << '\n';
        PrintUnopened(link, context.errors);
        return Fail(context, kExitNoReader, config::kTextNoDevice, reason);
    }
    std::string error = "no listed reader " +
                        std::string(query.by == link::ReaderQuery::By::Path ? "at path" : "named") +
                        " \"" + EscapeName(query.text) + "\" (see orvane-cli list)";
    if (query.by == link::ReaderQuery::By::Name) error += CutNameHint(link.table(), query.text);
    context.errors << "orvane-cli: " << error << '\n';
    if (!link.unopened().empty()) {
        context.errors << "Attached readers that could not be opened (their names cannot be "
                          "read; it may be one of them):\n";
        PrintUnopened(link, context.errors);
    }
    return Fail(context, kExitNoReader, error, reason);
}

// The readers the command runs on, from a fresh discovery (or the serial port); an exit status
// when there are none.
std::variant<std::vector<Job>, int> Resolve(const RunContext& context, link::DeviceLink& link) {
    const link::ReaderQuery& query = context.invocation.query;
    if (context.invocation.bus.kind == link::BusKind::Serial) {
        const link::LinkFailure failure = link.UseSerialReader(query.text);
        if (failure) {
            const std::string error = "cannot use serial port " + EscapeName(query.text);
            const std::string reason = link::DescribeFailure(failure);
            context.errors << "orvane-cli: " << error << ": " << EscapeName(reason) << '\n';
            return Fail(context,
                        failure.reason == link::FailureReason::Interrupted
                            ? platform::InterruptionStatus()
                            : kExitFailure,
                        error, reason);
        }
    } else {
        link.RefreshDevices();
    }
    std::vector<Job> jobs;
    for (link::Target& target : link::ResolveQuery(link.table(), query)) {
        jobs.push_back({std::move(target), nullptr});
    }
    if (jobs.empty()) return NoMatch(context, link);
    if (query.by == link::ReaderQuery::By::Every) {
        if (link.readersBeyondTable() > 0) {
            context.errors << "orvane-cli: "
                           << link::BeyondTableText(link.table().count + link.readersBeyondTable())
                           << '\n';
        }
        // Every reader means every reader: one that cannot be opened fails in its own line.
        for (const link::UnopenedReader& reader : link.unopened()) {
            jobs.push_back({{0, reader.name, reader.path, {}}, &reader});
        }
    }
    return jobs;
}

ReaderResult RunOne(const RunContext& context, link::DeviceLink& link, const Job& job,
                    const config::ScriptCheck* script) {
    const Invocation& invocation = context.invocation;
    const bool all = invocation.query.by == link::ReaderQuery::By::Every;
    // Per-reader texts go straight out only for a single reader in text mode; --all prints
    // one outcome line per reader instead. A bar would be torn apart by trace lines.
    const bool echo = !invocation.json && !all;
    const bool bar = invocation.command == Command::Load && !invocation.trace &&
                     platform::IsTerminal(platform::StandardStream::Error);
    TerminalReporter reporter(echo ? &context.out : nullptr, bar ? &context.errors : nullptr,
                              invocation.json ? nullptr : &context.errors);
    reporter.SetReaderName(job.target.name);
    reporter.SetTransientBar(all);
    if (bar)
        reporter.SetColumns(
            [] { return platform::TerminalColumns(platform::StandardStream::Error); });
    config::RunOutcome outcome = config::RunOutcome::Success;
    if (job.unopened != nullptr) {
        outcome = config::ReportUnopenedReader(invocation.command == Command::SetInterval
                                                   ? config::ReaderCommand::SetKeyInterval
                                                   : config::ReaderCommand::Configure,
                                               job.unopened->failure, reporter);
    } else if (invocation.command == Command::SetInterval) {
        outcome =
            config::SetKeyIntervalCommand(link, job.target.selector, invocation.interval, reporter);
    } else {
        outcome = config::RunConfiguration(link, job.target.selector, script, reporter);
    }
    reporter.EndBar();
    ReaderResult result{
        job.unopened != nullptr ? std::nullopt : std::optional<std::uint32_t>(job.target.index),
        job.target.name,
        job.target.path,
        outcome,
        reporter.statuses(),
        reporter.messages(),
        reporter.reason(),
        reporter.warnings(),
        reporter.failed()};
    if (job.unopened != nullptr &&
        job.unopened->failure.reason == link::FailureReason::AccessDenied) {
        result.warnings.push_back(platform::AccessHint());
    }
    return result;
}

void PrintOutcomeLine(const RunContext& context, const ReaderResult& result) {
    context.out << FormatOutcomeLine(result) << '\n';
    if (!result.reason.empty()) context.out << "\treason: " << EscapeName(result.reason) << '\n';
    context.out.flush();
}

}  // namespace

int RunReaderCommand(const RunContext& context, session::Session& session) {
    const Invocation& invocation = context.invocation;
    link::DeviceLink& link = session.link();
    auto resolved = Resolve(context, link);
    if (const int* status = std::get_if<int>(&resolved)) return *status;
    const std::vector<Job>& jobs = std::get<std::vector<Job>>(resolved);

    // The script is read once, and its warnings shown, before the first request.
    std::optional<config::ScriptCheck> script;
    if (invocation.command == Command::Load && !invocation.script.empty()) {
        script = ReadScript(invocation.script, context.errors);
        if (auto refused = AdmitScript(*script, invocation.strict, invocation.json, context.errors,
                                       "nothing was sent")) {
            return ReportUsageError({*refused, invocation.command, invocation.json}, context.out,
                                    context.errors);
        }
    }
    const bool all = invocation.query.by == link::ReaderQuery::By::Every;
    std::vector<ReaderResult> results;
    int status = kExitOk;
    bool hintGiven = false;
    for (const Job& job : jobs) {
        if (platform::InterruptionStatus() != 0) break;
        results.push_back(RunOne(context, link, job, script ? &*script : nullptr));
        const ReaderResult& result = results.back();
        if (all && !invocation.json) {
            PrintOutcomeLine(context, result);
            if (job.unopened != nullptr && !result.warnings.empty() && !hintGiven) {
                context.errors << "orvane-cli: " << result.warnings.back() << '\n';
                hintGiven = true;
            }
        }
        status = std::max(status, ExitStatusFor(result.outcome));
        if (result.outcome == config::RunOutcome::Interrupted) break;
    }
    // A signal that came during the last exchange still ends the program as interrupted.
    const bool interrupted = platform::InterruptionStatus() != 0;
    if (interrupted) status = platform::InterruptionStatus();
    if (invocation.json) {
        CommandSummary summary{CommandName(invocation.command),
                               status,
                               interrupted,
                               invocation.interval,
                               invocation.script,
                               script ? &*script : nullptr};
        context.out << DumpJson(CommandJson(summary, results)) << '\n';
    }
    return status;
}

}  // namespace orvane::cli
