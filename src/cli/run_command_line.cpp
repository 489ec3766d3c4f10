// RunCommandLine: parse, then open the session the command needs, then run the command.
#include <memory>
#include <ostream>
#include <string>
#include <variant>

#include "cli/exit_status.h"
#include "cli/json_output.h"
#include "cli/runners.h"
#include "common/version.h"
#include "platform/process.h"
#include "session/session.h"

namespace orvane::cli {

namespace {

int RunInvocation(const Invocation& invocation, std::ostream& out, std::ostream& errors) {
    auto tracePrefix = std::make_shared<std::string>();
    RunContext context{invocation, out, errors, tracePrefix.get()};
    if (invocation.command == Command::Check) return RunCheck(context);

    session::SessionOptions options;
    options.bus = invocation.bus;
    options.busyWait = invocation.busyWait;
    options.interrupted = [] { return platform::InterruptionStatus() != 0; };
    if (invocation.trace) {
        options.trace = [tracePrefix, &errors](const std::string& line) {
            const std::string whole = *tracePrefix + line + '\n';  // one write keeps it whole
            errors.write(whole.data(), static_cast<std::streamsize>(whole.size()));
            errors.flush();
        };
    }
    std::string error;
    const std::unique_ptr<session::Session> session = session::Session::Open(options, error);
    if (!session) {
        return ReportUsageError({"--simulate: " + error, invocation.command, invocation.json}, out,
                                errors);
    }
    switch (invocation.command) {
        case Command::List: return RunList(context, *session);
        case Command::Watch: return RunWatchCommand(context, *session);
        case Command::TestRead: return RunTestReadCommand(context, *session);
        case Command::SetInterval:
        case Command::Load:
        case Command::Check: break;
    }
    return RunReaderCommand(context, *session);
}

}  // namespace

int RunCommandLine(const std::vector<std::string>& arguments, std::ostream& out,
                   std::ostream& errors) {
    const ParsedCommandLine parsed = ParseCommandLine(arguments);
    if (const auto* info = std::get_if<InfoText>(&parsed)) {
        if (info->json && info->kind != InfoText::Kind::Data) {
            const nlohmann::json document = info->kind == InfoText::Kind::Help
                                                ? HelpJson(info->command, info->text, kExitOk)
                                                : VersionJson(ORVANE_VERSION, kExitOk);
            out << (PrintsJsonLines(info->command) ? DumpJsonLine(document) : DumpJson(document))
                << '\n';
        } else {
            out << info->text;
        }
        return kExitOk;
    }
    if (const auto* usage = std::get_if<UsageError>(&parsed)) {
        return ReportUsageError(*usage, out, errors);
    }
    return RunInvocation(std::get<Invocation>(parsed), out, errors);
}

}  // namespace orvane::cli
