// orvane-cli check: what each line of a script sends, without touching a reader.
#include <ostream>

#include "cli/exit_status.h"
#include "cli/json_output.h"
#include "cli/runners.h"
#include "cli/script_input.h"
#include "cli/text_output.h"

namespace orvane::cli {

int RunCheck(const RunContext& context) {
    const std::string& name = context.invocation.script;
    config::ScriptCheck check = ReadScript(name, context.errors);
    // A line a serial reader cannot take is still fine over HID: worth a warning here, an
    // error only when a load goes over a serial port.
    for (config::ScriptIssue& issue : config::SerialLimitIssues(check)) {
        check.warnings.push_back(std::move(issue));
    }
    const int status = check.ok() ? kExitOk : kExitUsage;
    if (context.invocation.json) {
        context.out << DumpJson(CheckJson(name, check, status)) << '\n';
    } else {
        context.out << FormatCheckText(name, check);
    }
    return status;
}

int ReportUsageError(const UsageError& error, std::ostream& out, std::ostream& errors) {
    errors << "orvane-cli: " << error.message << '\n';
    errors.flush();
    if (error.json) {
        const nlohmann::json document = FailureJson(
            error.command ? CommandName(*error.command) : nullptr, error.message, kExitUsage);
        out << (PrintsJsonLines(error.command) ? DumpJsonLine(document) : DumpJson(document))
            << '\n';
    }
    return kExitUsage;
}

}  // namespace orvane::cli
