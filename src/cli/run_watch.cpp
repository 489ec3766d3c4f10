// orvane-cli watch: the provisioning station's wiring. The script is read and checked once and
// the log opened before waiting starts, so a bad one ends the command at once; the loop itself
// is cli/watch.h.
#include <chrono>
#include <memory>
#include <ostream>

#include "cli/exit_status.h"
#include "cli/json_output.h"
#include "cli/runners.h"
#include "cli/script_input.h"
#include "cli/text_output.h"
#include "cli/watch.h"
#include "platform/append_log.h"
#include "platform/process.h"

namespace orvane::cli {

namespace {

// Stops before waiting: the error on stderr, and its JSON line with --json.
int StopBeforeWaiting(const RunContext& context, const std::string& error,
                      const std::string& reason = {}) {
    context.errors << "orvane-cli: " << error << '\n';
    context.errors.flush();
    if (context.invocation.json) {
        context.out << DumpJsonLine(FailureJson("watch", error, kExitUsage, reason)) << '\n';
    }
    return kExitUsage;
}

void ReportSummary(const RunContext& context, const WatchSummary& summary) {
    const std::string stopped = StopReason(summary);
    if (context.invocation.json) {
        context.out << DumpJsonLine(WatchSummaryJson(summary)) << '\n';
    } else {
        context.errors << "watch: " << summary.configured << " configured, " << summary.failed
                       << " failed (stopped: " << stopped << ")\n";
    }
    context.out.flush();
    context.errors.flush();
}

}  // namespace

int RunWatchCommand(const RunContext& context, session::Session& session) {
    const Invocation& invocation = context.invocation;
    const WatchRequest& request = invocation.watch;
    // The script is read and checked once, before waiting: a bad one fails at once.
    std::optional<config::ScriptCheck> script;
    if (!request.script.empty()) {
        script = ReadScript(request.script, context.errors);
        if (!script->ok()) {
            const std::string error = !script->errors.empty()
                                          ? script->errors.front().message
                                          : std::string("the script cannot be read");
            return StopBeforeWaiting(
                context,
                "watch --load " + EscapeName(request.script) + ": " + EscapeName(error) +
                    (script->openFailure.empty() ? ""
                                                 : " (" + EscapeName(script->openFailure) + ")"),
                script->openFailure);
        }
        if (auto refused = AdmitScript(*script, invocation.strict, invocation.json, context.errors,
                                       "no reader was configured")) {
            return StopBeforeWaiting(context, *refused);
        }
    }
    std::unique_ptr<platform::AppendLog> log;
    if (!request.log.empty()) {
        std::string error;
        log = platform::OpenAppendLog(request.log, error);
        if (!log) return StopBeforeWaiting(context, "watch --log: " + EscapeName(error));
    }

    WatchOptions options;
    options.interval = request.interval;
    options.load = request.load;
    options.script = script ? &*script : nullptr;
    options.existing = request.existing;
    options.count = request.count;
    options.json = invocation.json;
    WatchIo io;
    io.out = &context.out;
    io.errors = &context.errors;
    // The waiting line is for an operator watching; trace lines would tear it apart.
    if (!invocation.trace && platform::IsTerminal(platform::StandardStream::Error)) {
        io.waiting = &context.errors;
        io.columns = [] { return platform::TerminalColumns(platform::StandardStream::Error); };
    }
    io.log = log.get();
    io.interruption = [] { return platform::InterruptionStatus(); };
    io.timestamp = [] { return Iso8601LocalTime(std::chrono::system_clock::now()); };
    io.tracePrefix = context.tracePrefix;
    const std::unique_ptr<platform::HotplugMonitor> monitor = session.bus().watch();
    const WatchSummary summary = RunWatch(session.link(), *monitor, options, io);
    ReportSummary(context, summary);
    return summary.status;
}

}  // namespace orvane::cli
