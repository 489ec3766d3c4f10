// orvane-cli's commands, one runner each: a function of the parsed command line and the
// session it opened, writing to the streams it is given and returning the exit status.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "cli/command_line.h"
#include "session/session.h"

namespace orvane::cli {

// The whole tool but its process: parses `arguments` (the words after the program's name, as
// UTF-8), opens the session the command needs and runs it. Returns the exit status.
int RunCommandLine(const std::vector<std::string>& arguments, std::ostream& out,
                   std::ostream& errors);

struct RunContext {
    const Invocation& invocation;
    std::ostream& out;     // what the command reports: lines, or the JSON document
    std::ostream& errors;  // warnings, problems, progress and the terminal's waiting line
    // Put in front of every --trace line (watch names the reader it configures); may be null.
    std::string* tracePrefix = nullptr;
};

int RunList(const RunContext& context, session::Session& session);
// set-interval and load, on every reader the query addresses.
int RunReaderCommand(const RunContext& context, session::Session& session);
// check needs no session: no reader is touched.
int RunCheck(const RunContext& context);
int RunWatchCommand(const RunContext& context, session::Session& session);
// test-read: listens to one reader's keyboard.
int RunTestReadCommand(const RunContext& context, session::Session& session);

// The usage error's line on `errors` ("orvane-cli: ...") and, with --json, its document on
// `out`. Returns the usage status.
int ReportUsageError(const UsageError& error, std::ostream& out, std::ostream& errors);

}  // namespace orvane::cli
