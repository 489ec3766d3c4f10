// orvane-cli's --json documents and records, every one of them: one document per command on
// stdout (list, check, set-interval, load, a failure), and the JSON lines of watch (a record per
// reader, also what --log stores, then a summary) and of test-read (a line per card).
// docs/json.md describes each, and tests/cli/json_output_test.cpp holds them to its examples.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "cli/command_line.h"
#include "cli/reader_result.h"
#include "cli/watch.h"
#include "common/exit_status.h"
#include "config/key_interval.h"
#include "config/key_reading.h"
#include "config/script_reader.h"
#include "link/device_table.h"

namespace orvane::cli {

// A device name as JSON text: each byte is the low byte of a code unit of the reader's
// product string, so reading the bytes as Latin-1 gives the reader's own characters up to
// U+00FF ("Lesegerät" rather than a replacement character). "nameHex" keeps the exact bytes.
// A script's path is shown as it is, a byte that is not UTF-8 replaced by U+FFFD; "scriptHex"
// keeps its exact bytes the same way.
std::string NameAsUtf8(std::string_view name);

// `list`: the readers, the ones that could not be opened, how many are attached (more than the
// table holds, when discovery found more), and the exit status `status`.
nlohmann::json ListJson(const link::DeviceTable& table,
                        const std::vector<link::UnopenedReader>& unopened, std::uint32_t attached,
                        int status);
// `check`: each line of the script at `path`, its errors and warnings, and the exit status.
nlohmann::json CheckJson(const std::string& path, const config::ScriptCheck& check, int status);
// One reader's result; an interrupted one carries `interruptedStatus` as its exit code, since
// which signal it was is not in the outcome.
nlohmann::json ResultJson(const ReaderResult& result,
                          int interruptedStatus = common::kExitInterrupted);

// set-interval and load: every reader's result, the exit status and whether a signal came.
struct CommandSummary {
    const char* command;  // "set-interval" or "load"
    int status = 0;
    bool interrupted = false;
    config::KeyInterval interval;                // set-interval
    std::string script;                          // load: empty for the default write
    const config::ScriptCheck* check = nullptr;  // load: the script's warnings
};
nlohmann::json CommandJson(const CommandSummary& summary, const std::vector<ReaderResult>& results);

// --json --help: the help's text, for the program (nullopt) or one command.
nlohmann::json HelpJson(std::optional<Command> command, const std::string& help, int status);
// --json --version: the program's version (ORVANE_VERSION).
nlohmann::json VersionJson(std::string_view version, int status);

// A failure before any reader was addressed (a usage error, no reader, a port that cannot be
// opened): {"command", "error", "exitCode"} and a "reason" when there is one.
nlohmann::json FailureJson(const char* command, const std::string& error, int status,
                           const std::string& reason = {});

// watch: one reader's record, the same on stdout and in the --log file.
nlohmann::ordered_json WatchRecordJson(const WatchRecord& record);
// watch: the last line, {"summary": {...}}: how many readers, and why the station stopped.
nlohmann::ordered_json WatchSummaryJson(const WatchSummary& summary);

// The reader a test read listens to.
struct TestReadReader {
    std::string name;  // the device name's bytes
    std::string path;
};
// test-read: one card as one JSON object: card, name and path (the reader's), keys, count, end,
// usText, layout, layoutSource, layoutText (the texts as typed: JSON escapes them), intervalMs
// {min, median, max, count} (null with one key stroke), keyInterval (null likewise), holdMs {min,
// median, max, count} (null when no key was let go within the card), overlaps, capsLock and
// numLock (null when unknown), number {decimal, hex, reversedHex, reversedDecimal} (null when
// the US text is no number), warning (the layout's; null when the texts agree), warnings (every
// warning, the layout's first) and reportedAfterMs: from the card's last key event to this line,
// `reportedAfter`. The one builder of a card, for every document that holds one.
nlohmann::ordered_json CardJson(const config::CardReport& card, const TestReadReader& reader,
                                std::chrono::nanoseconds reportedAfter);

// How a test read that listened ended.
struct TestReadSummary {
    std::size_t cards = 0;     // cards read
    bool interrupted = false;  // a signal ended it
    std::string stopped;       // why it ended before --count cards; empty when it did not
    std::string reason;        // the failure reason's name, when the reader's keyboard went away
    int status = 0;            // the exit status
};
// test-read: the last line, {"summary": {...}}, as watch ends.
nlohmann::ordered_json TestReadSummaryJson(const TestReadSummary& summary);

// watch and test-read print JSON lines, one document each: their other documents (a usage
// error, the help) are one line too.
bool PrintsJsonLines(std::optional<Command> command);

// The document as text; invalid UTF-8 (script data, identification texts) is replaced, never
// thrown.
std::string DumpJson(const nlohmann::json& document);
// The same on one line, for streams of one document per line (watch).
std::string DumpJsonLine(const nlohmann::json& document);
std::string DumpJsonLine(const nlohmann::ordered_json& document);

}  // namespace orvane::cli
