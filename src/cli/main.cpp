// orvane-cli: the command-line front end. It parses arguments, opens a session (the system's
// readers, the emulator or a serial port), runs one core command per selected reader and
// prints what the command reports. Protocol work stays in the core, so the window and this
// tool send the same bytes for the same action.
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "cli/arguments.h"
#include "cli/exit_status.h"
#include "cli/json_output.h"
#include "cli/terminal_reporter.h"
#include "cli/text_output.h"
#include "cli/watch.h"
#include "common/version.h"
#include "config/configuration_run.h"
#include "config/script_reader.h"
#include "link/device_link.h"
#include "link/serial_link.h"
#include "platform/append_log.h"
#include "platform/process.h"
#include "platform/system.h"
#include "session/session.h"

namespace {

using namespace orvane;
using cli::kExitLinkFailure;
using cli::kExitNoReader;
using cli::kExitOk;
using cli::kExitUsage;

constexpr const char* kStdinScript = "-";

struct Options {
    std::string device;
    bool deviceGiven = false;
    std::string path;
    bool all = false;
    std::string serial;
    std::string simulateFile;
    bool simulate = false;
    bool trace = false;
    bool json = false;
    bool strict = false;
    std::string busyWait = "5";
    std::string interval;
    std::string script;
    // watch
    std::string watchInterval;
    std::string watchScript;
    bool watchDefault = false;
    bool existing = false;
    std::string count;
    std::string log;
};

void TraceToStderr(const std::string& line) {
    const std::string whole = line + '\n';  // one write per line keeps lines whole
    std::fwrite(whole.data(), 1, whole.size(), stderr);
}

void Error(const std::string& text) { std::cerr << "orvane-cli: " << text << '\n'; }

// With --json, a failure before any reader was addressed still yields one document.
int JsonFailure(const Options& options, const char* command, int status, const std::string& error,
                const std::string& reason = {}) {
    if (options.json) {
        nlohmann::json document = {{"command", command}, {"error", error}, {"exitCode", status}};
        if (!reason.empty()) document["reason"] = reason;
        std::cout << cli::DumpJson(document) << '\n';
    }
    return status;
}

// The busy wait in whole milliseconds: a number of seconds, 0 to one hour.
std::optional<std::chrono::milliseconds> ParseBusyWait(const std::string& text) {
    if (text.empty() || text.find_first_not_of("0123456789.") != std::string::npos) {
        return std::nullopt;
    }
    char* end = nullptr;
    const double seconds = std::strtod(text.c_str(), &end);
    if (end == nullptr || *end != '\0' || !std::isfinite(seconds) || seconds < 0 ||
        seconds > 3600) {
        return std::nullopt;
    }
    return std::chrono::milliseconds(std::llround(seconds * 1000));
}

// The script named on the command line, read and checked whole: "-" is standard input, read
// under the same size limit as a file.
config::ScriptCheck ReadScript(const std::string& name) {
    if (name != kStdinScript) return config::CheckScript(name);
    std::string content(config::kMaxScriptFileSize + 1, '\0');
    std::size_t total = 0;
    while (total < content.size()) {
        const std::size_t got = std::fread(content.data() + total, 1, content.size() - total, stdin);
        if (got == 0) break;
        total += got;
    }
    if (std::ferror(stdin)) {
        config::ScriptCheck check;
        check.openFailure = "cannot read standard input";
        check.errors.push_back({0, config::kTextOpenFileFailure});
        return check;
    }
    content.resize(total);
    return config::CheckScriptText(content);
}

struct Target {
    std::uint32_t index = 0;
    std::string name;
    std::string path;
    config::DeviceSelector selector;
};

void PrintUnopened(const link::DeviceLink& link, std::ostream& out) {
    for (const link::UnopenedReader& reader : link.unopened()) {
        for (const std::string& line : cli::UnopenedLines(reader)) out << line << '\n';
    }
}

// Said when the device table could not hold every attached reader.
void PrintBeyondTable(const link::DeviceLink& link) {
    if (link.readersBeyondTable() == 0) return;
    std::cerr << "orvane-cli: "
              << link::BeyondTableText(link.table().count + link.readersBeyondTable()) << '\n';
}

int RunList(link::DeviceLink& link, const Options& options) {
    link.RefreshDevices();
    const link::DeviceTable& table = link.table();
    if (options.json) {
        nlohmann::json document = cli::ListJson(table, link.unopened());
        document["attached"] = table.count + link.readersBeyondTable();
        std::cout << cli::DumpJson(document) << '\n';
        return table.count == 0 ? kExitNoReader : kExitOk;
    }
    if (table.count == 0) {
        std::cout << config::kTextNoDevice << '\n';
        PrintUnopened(link, std::cout);
        return kExitNoReader;
    }
    for (std::uint32_t i = 0; i < table.count; ++i) {
        std::cout << cli::FormatReaderLine(i, table.entries[i]) << '\n';
    }
    PrintUnopened(link, std::cout);
    PrintBeyondTable(link);
    return kExitOk;
}

// The readers a command addresses, from a fresh discovery. Returns an exit status when none
// can be addressed (no reader, or none matches --device / --path).
std::optional<int> ResolveTargets(link::DeviceLink& link, const Options& options,
                                  std::vector<Target>& targets) {
    link.RefreshDevices();
    const link::DeviceTable& table = link.table();
    if (table.count == 0) {
        std::cerr << config::kTextNoDevice << '\n';
        PrintUnopened(link, std::cerr);
        return kExitNoReader;
    }
    auto target = [&](std::uint32_t i, config::DeviceSelector selector) {
        return Target{i, table.entries[i].name, table.entries[i].path, std::move(selector)};
    };
    if (options.all) {
        PrintBeyondTable(link);
        for (std::uint32_t i = 0; i < table.count; ++i) {
            targets.push_back(target(i, config::DeviceSelector::ByIndex(i)));
        }
        return std::nullopt;
    }
    if (!options.path.empty()) {
        // As list prints it too: Windows paths hold backslashes, which list doubles.
        for (const bool escaped : {false, true}) {
            for (std::uint32_t i = 0; i < table.count; ++i) {
                const std::string& entryPath = table.entries[i].path;
                if ((escaped ? cli::EscapeName(entryPath) : entryPath) == options.path) {
                    targets.push_back(target(i, config::DeviceSelector::ByIndex(i)));
                    return std::nullopt;
                }
            }
        }
        Error("no listed reader at path \"" + cli::EscapeName(options.path) +
              "\" (see orvane-cli list)");
        PrintUnopened(link, std::cerr);
        return kExitNoReader;
    }
    if (!options.deviceGiven) {
        targets.push_back(target(0, config::DeviceSelector::ByName(table.entries[0].name)));
        return std::nullopt;
    }
    // By name, as the window's device list selects: the first entry with that exact name
    // (an empty name included). A name as list prints it (bytes escaped as \xNN) or as --json
    // prints it (the bytes read as Latin-1, in UTF-8) is accepted too, so a name that cannot
    // be typed can be copied from either; both spellings are one-to-one, so they name the
    // same reader.
    using Spelling = std::string (*)(std::string_view);
    const Spelling spellings[] = {
        [](std::string_view name) { return std::string(name); },
        [](std::string_view name) { return cli::EscapeName(name); },
        [](std::string_view name) { return cli::NameAsUtf8(name); },
    };
    for (const Spelling spell : spellings) {
        for (std::uint32_t i = 0; i < table.count; ++i) {
            const std::string& entryName = table.entries[i].name;
            if (spell(entryName) == options.device) {
                targets.push_back(target(i, config::DeviceSelector::ByName(entryName)));
                return std::nullopt;
            }
        }
    }
    Error("no listed reader named \"" + cli::EscapeName(options.device) +
          "\" (see orvane-cli list)");
    if (!link.unopened().empty()) {
        std::cerr << "Attached readers that could not be opened (their names cannot be read; "
                     "it may be one of them):\n";
        PrintUnopened(link, std::cerr);
    }
    return kExitNoReader;
}

enum class Command { SetInterval, Load };

int RunCommand(link::DeviceLink& link, const Options& options, Command command,
               std::uint8_t interval, const config::ScriptCheck* script,
               const std::vector<Target>& targets) {
    // Per-reader texts go straight to the terminal only for a single reader in text mode;
    // --all prints one outcome line per reader instead.
    const bool echo = !options.json && !options.all;
    // A bar would be torn apart by trace lines on the same stream.
    const bool bar = command == Command::Load && !options.trace &&
                     platform::IsTerminal(platform::StandardStream::Error);

    std::vector<cli::ReaderResult> results;
    int status = kExitOk;
    bool interrupted = false;
    for (const Target& target : targets) {
        if (platform::InterruptionStatus() != 0) {
            interrupted = true;
            break;
        }
        cli::TerminalReporter reporter(echo ? &std::cout : nullptr, bar ? &std::cerr : nullptr,
                                       options.json ? nullptr : &std::cerr);
        reporter.SetReaderName(target.name);
        reporter.SetTransientBar(options.all);
        const config::RunOutcome outcome =
            command == Command::SetInterval
                ? config::SetKeyIntervalCommand(link, target.selector, interval, reporter)
                : config::RunConfiguration(link, target.selector, script, reporter);
        reporter.EndBar();
        cli::ReaderResult result{target.index,        target.name,          target.path,
                                 outcome,             reporter.statuses(),  reporter.messages(),
                                 reporter.reason(),   reporter.warnings()};
        if (options.all && !options.json) {
            std::cout << cli::FormatOutcomeLine(result) << '\n';
            if (!result.reason.empty()) {
                std::cout << "\treason: " << cli::EscapeName(result.reason) << '\n';
            }
            std::cout.flush();
        }
        if (outcome == config::RunOutcome::Interrupted) interrupted = true;
        status = std::max(status, cli::ExitStatusFor(outcome));
        results.push_back(std::move(result));
        if (interrupted) break;
    }
    if (interrupted) status = platform::InterruptionStatus();

    if (options.json) {
        nlohmann::json resultsJson = nlohmann::json::array();
        for (const cli::ReaderResult& result : results) {
            resultsJson.push_back(cli::ResultJson(result));
            // An interruption's status is the signal's, which the outcome alone cannot tell.
            if (result.outcome == config::RunOutcome::Interrupted) {
                resultsJson.back()["exitCode"] = status;
            }
        }
        nlohmann::json document = {
            {"results", resultsJson}, {"exitCode", status}, {"interrupted", interrupted}};
        if (command == Command::SetInterval) {
            document["command"] = "set-interval";
            document["interval"] = interval;
        } else {
            document["command"] = "load";
            document["script"] = options.script.empty() ? nlohmann::json(nullptr)
                                                        : nlohmann::json(options.script);
            nlohmann::json warnings = nlohmann::json::array();
            if (script != nullptr) {
                for (const config::ScriptIssue& issue : script->warnings) {
                    warnings.push_back({{"line", issue.line}, {"message", issue.message}});
                }
            }
            document["scriptWarnings"] = warnings;
        }
        std::cout << cli::DumpJson(document) << '\n';
    }
    return status;
}

// The provisioning station: every reader plugged in from now on (with --existing, every one
// attached already) is configured once, until --count readers or an interruption.
int RunWatchCommand(link::DeviceLink& link, platform::HidBus& bus, const Options& options,
                    const std::optional<std::uint8_t>& interval, const config::ScriptCheck* script,
                    std::uint32_t count, platform::AppendLog* log) {
    cli::WatchOptions watch;
    watch.interval = interval;
    watch.load = script != nullptr || options.watchDefault;
    watch.script = script;
    watch.existing = options.existing;
    watch.count = count;
    watch.json = options.json;
    cli::WatchIo io;
    io.out = &std::cout;
    io.errors = &std::cerr;
    // The waiting line is for an operator watching; trace lines would tear it apart.
    if (!options.trace && platform::IsTerminal(platform::StandardStream::Error)) {
        io.waiting = &std::cerr;
    }
    io.log = log;
    io.interruption = [] { return platform::InterruptionStatus(); };
    io.timestamp = [] { return cli::Iso8601LocalTime(std::chrono::system_clock::now()); };
    const std::unique_ptr<platform::HotplugMonitor> monitor = bus.watch();
    const cli::WatchSummary summary = cli::RunWatch(link, *monitor, watch, io);
    if (options.json) {
        nlohmann::ordered_json counts;
        counts["configured"] = summary.configured;
        counts["failed"] = summary.failed;
        counts["interrupted"] = summary.interrupted;
        counts["exitCode"] = summary.status;
        nlohmann::ordered_json document;
        document["summary"] = counts;
        std::cout << cli::DumpJsonLine(document) << '\n';
    } else {
        std::cerr << "watch: " << summary.configured << " configured, " << summary.failed
                  << " failed" << (summary.interrupted ? " (interrupted)" : "") << '\n';
    }
    return summary.status;
}

int RunCheck(const Options& options) {
    config::ScriptCheck check = ReadScript(options.script);
    // A line a serial reader cannot take is still fine over HID: worth a warning here, an
    // error only when a load goes over a serial port.
    for (config::ScriptIssue& issue : config::SerialLimitIssues(check)) {
        check.warnings.push_back(std::move(issue));
    }
    if (options.json) {
        std::cout << cli::DumpJson(cli::CheckJson(options.script, check)) << '\n';
    } else {
        std::cout << cli::FormatCheckText(options.script, check);
    }
    return check.ok() ? kExitOk : kExitUsage;
}

// Everything written must have reached stdout whole: a full disk or a closed pipe is a
// failure, reported where stderr still works (a reader of `list | head` that stopped early
// wants no message).
int FinishOutput(int status) {
    errno = 0;
    std::cout.flush();
    int err = errno;
    if (std::fflush(stdout) != 0 && err == 0) err = errno;
    const bool failed = std::ferror(stdout) != 0 || !std::cout;
    if (!failed) return status;
    if (err != EPIPE) {
        std::fprintf(stderr, "orvane-cli: cannot write the output: %s\n",
                     std::strerror(err != 0 ? err : EIO));
    }
    return status == kExitOk ? kExitLinkFailure : status;
}

// The subcommand a command line names, for the JSON document of a usage error.
const char* CommandNamed(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        for (const char* name : {"list", "set-interval", "load", "check", "watch"}) {
            if (std::strcmp(argv[i], name) == 0) return name;
        }
    }
    return nullptr;
}

bool JsonRequested(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--json") == 0) return true;
    }
    return false;
}

int Main(int argc, char** argv) {
    platform::CatchInterruptions("orvane-cli");

    Options options;
    CLI::App app{"Configures Tolvo contactless card readers: lists them, sets the pause between "
                 "key strokes, loads configuration scripts.",
                 "orvane-cli"};
    app.set_version_flag("--version", "orvane-cli " ORVANE_VERSION);
    app.require_subcommand(1);
    app.fallthrough();  // global options may also follow the subcommand
    app.footer(
        "Exit status: 0 success; 1 the reader or link failed; 2 usage or script error;\n"
        "3 no reader found, or none matches --device/--path; 130 interrupted (Ctrl-C),\n"
        "143 terminated (SIGTERM): the reader may hold an unfinished script.\n");

    auto* device = app.add_option("--device", options.device,
                                  "The reader with this device name, as list shows it (or as "
                                  "--json list prints it); \"\" is the reader without a name");
    auto* path = app.add_option("--path", options.path, "The reader found at this path (see list)");
    auto* all = app.add_flag("--all", options.all,
                             "Every listed reader in turn, one outcome line each");
    auto* serial = app.add_option("--serial", options.serial,
                                  "The reader on this serial port (e.g. /dev/ttyUSB0)");
    auto* simulate = app.add_option("--simulate", options.simulateFile,
                                    "Use the reader emulator; FILE describes the virtual devices "
                                    "(JSON), default: one virtual reader")
                         ->expected(0, 1)
                         ->type_name("[=FILE]");
    app.add_option("--busy-wait", options.busyWait,
                   "How long to wait for a reader another command is using (default 5; 0: "
                   "fail at once)")
        ->type_name("SECONDS");
    app.add_flag("--trace", options.trace, "Print every report (or serial byte run) on stderr");
    app.add_flag("--json", options.json, "One JSON document on stdout instead of text");
    device->excludes(path)->excludes(all)->excludes(serial);
    path->excludes(all)->excludes(serial);
    all->excludes(serial);
    serial->excludes(simulate);

    auto* listCommand = app.add_subcommand("list", "List the attached readers");
    auto* setIntervalCommand =
        app.add_subcommand("set-interval", "Set the pause between key strokes (SetKeyInterval)");
    setIntervalCommand->add_option("N", options.interval, "Interval in units of 10 ms, 0..255")
        ->required();
    auto* loadCommand = app.add_subcommand(
        "load",
        "Load a configuration script into the reader (without SCRIPT: the default script write)");
    loadCommand->add_option("SCRIPT", options.script,
                            "The .cfg script file, or - for standard input (at most 65535 bytes)");
    loadCommand->add_flag("--strict", options.strict,
                          "Refuse a script with warnings (nothing is sent)");
    auto* checkCommand =
        app.add_subcommand("check", "Read and check a script without touching a reader");
    checkCommand->add_option("SCRIPT", options.script,
                             "The .cfg script file, or - for standard input (at most 65535 bytes)")
        ->required();
    auto* watchCommand = app.add_subcommand(
        "watch", "Wait for readers and configure each one plugged in, once per attachment");
    auto* watchInterval =
        watchCommand->add_option("--set-interval", options.watchInterval,
                                 "Set the pause between key strokes first (units of 10 ms)")
            ->type_name("N");
    auto* watchLoad = watchCommand->add_option(
        "--load", options.watchScript, "Load this script (read and checked once, at the start)");
    auto* watchDefault = watchCommand->add_flag("--load-default", options.watchDefault,
                                                "Load the default script write");
    watchLoad->excludes(watchDefault);
    watchCommand->add_flag("--existing", options.existing,
                           "Configure the readers attached at the start too");
    auto* watchCount =
        watchCommand->add_option("--count", options.count, "End after N readers")->type_name("N");
    auto* watchLog = watchCommand->add_option(
        "--log", options.log,
        "Append each reader's JSON record to FILE, on disk before the next reader starts");
    watchCommand->add_flag("--strict", options.strict,
                           "Refuse a script with warnings (before waiting)");

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        const int status = app.exit(e);  // prints help, version or the error
        if (status == 0) return kExitOk;
        // Every usage error gives its one document under --json, even one found while parsing.
        if (JsonRequested(argc, argv)) {
            const char* named = CommandNamed(argc, argv);
            std::cout << cli::DumpJson({{"command", named != nullptr ? nlohmann::json(named)
                                                                      : nlohmann::json()},
                                        {"error", e.what()},
                                        {"exitCode", kExitUsage}})
                      << '\n';
        }
        return kExitUsage;
    }
    options.simulate = simulate->count() > 0;
    options.deviceGiven = device->count() > 0;

    const char* commandName = checkCommand->parsed()         ? "check"
                              : listCommand->parsed()        ? "list"
                              : setIntervalCommand->parsed() ? "set-interval"
                              : watchCommand->parsed()       ? "watch"
                                                             : "load";
    // Usage errors found after parsing: on stderr, and with --json as the one document.
    auto usageError = [&](const std::string& error) {
        Error(error);
        return JsonFailure(options, commandName, kExitUsage, error);
    };

    if (checkCommand->parsed()) {
        if (options.script.empty()) return usageError("check: SCRIPT must not be empty");
        return RunCheck(options);
    }

    std::uint8_t interval = 0;
    if (setIntervalCommand->parsed()) {
        const auto parsed = cli::ParseInterval(options.interval);
        if (!parsed) {
            return usageError(
                "set-interval: N must be a whole number from 0 to 255 (units of 10 ms), not \"" +
                cli::EscapeName(options.interval) + "\"");
        }
        interval = *parsed;
    }
    const auto busyWait = ParseBusyWait(options.busyWait);
    if (!busyWait) {
        return usageError("--busy-wait: SECONDS must be a number from 0 to 3600, not \"" +
                          cli::EscapeName(options.busyWait) + "\"");
    }
    // An empty value is a variable left unset in a script: it must not fall back to the
    // default reader.
    if (path->count() > 0 && options.path.empty()) return usageError("--path must not be empty");
    if (serial->count() > 0 && options.serial.empty()) {
        return usageError("--serial must not be empty");
    }
    if (loadCommand->parsed() && loadCommand->get_option("SCRIPT")->count() > 0 &&
        options.script.empty()) {
        return usageError("load: SCRIPT must not be empty (leave it out for the default write)");
    }
    if (!options.serial.empty() && listCommand->parsed()) {
        return usageError(
            "list enumerates HID readers; with --serial the port already names the reader");
    }
    std::optional<std::uint8_t> watchIntervalValue;
    std::uint32_t watchCountValue = 0;
    if (watchCommand->parsed()) {
        if (!options.serial.empty() || options.deviceGiven || path->count() > 0 || options.all) {
            return usageError(
                "watch configures every reader plugged in, by where it appears: --device, "
                "--path, --all and --serial do not apply");
        }
        if (watchInterval->count() > 0) {
            watchIntervalValue = cli::ParseInterval(options.watchInterval);
            if (!watchIntervalValue) {
                return usageError("watch --set-interval: N must be a whole number from 0 to 255 "
                                  "(units of 10 ms), not \"" +
                                  cli::EscapeName(options.watchInterval) + "\"");
            }
        }
        if (watchLoad->count() > 0 && options.watchScript.empty()) {
            return usageError("watch --load: SCRIPT must not be empty (--load-default for the "
                              "default write)");
        }
        if (options.watchScript == kStdinScript) {
            return usageError("watch --load: the script must be a file (standard input is not "
                              "read while waiting)");
        }
        if (!watchIntervalValue && watchLoad->count() == 0 && !options.watchDefault) {
            return usageError(
                "watch needs something to do: --set-interval N, --load SCRIPT or --load-default");
        }
        if (watchCount->count() > 0) {
            const std::string& text = options.count;
            char* end = nullptr;
            errno = 0;
            const unsigned long long value =
                text.empty() || text.find_first_not_of("0123456789") != std::string::npos
                    ? 0
                    : std::strtoull(text.c_str(), &end, 10);
            if (value == 0 || errno != 0 || value > 1'000'000) {
                return usageError("watch --count: N must be a whole number from 1 to 1000000, "
                                  "not \"" + cli::EscapeName(text) + "\"");
            }
            watchCountValue = static_cast<std::uint32_t>(value);
        }
        if (watchLog->count() > 0 && options.log.empty()) {
            return usageError("watch --log: FILE must not be empty");
        }
    }
    if (options.serial.size() > cli::kMaxPortName) {
        return usageError("serial port name longer than 63 bytes: " +
                          cli::EscapeName(options.serial));
    }

    session::SessionOptions sessionOptions;
    if (!options.serial.empty()) {
        sessionOptions.bus = session::SessionOptions::Bus::None;
    } else if (options.simulate) {
        sessionOptions.bus = session::SessionOptions::Bus::Emulator;
        sessionOptions.emulatorFile = options.simulateFile;
    }
    if (options.trace) sessionOptions.trace = TraceToStderr;
    std::string sessionError;
    const std::unique_ptr<session::Session> session =
        session::Session::Open(sessionOptions, sessionError);
    if (!session) {
        Error("--simulate: " + sessionError);
        return JsonFailure(options, commandName, kExitUsage, sessionError);
    }
    link::DeviceLink& link = session->link();
    link.SetBusyWait(*busyWait);
    link.SetInterruptCheck([] { return platform::InterruptionStatus() != 0; });

    if (listCommand->parsed()) return RunList(link, options);

    if (watchCommand->parsed()) {
        // The script is read and checked once, before waiting: a bad one fails at once.
        std::optional<config::ScriptCheck> script;
        if (!options.watchScript.empty()) {
            script = config::CheckScript(options.watchScript);
            if (!options.json) {
                for (const config::ScriptIssue& issue : script->warnings) {
                    std::cerr << "warning: " << issue.message << '\n';
                }
            }
            if (!script->ok()) {
                const std::string error =
                    !script->errors.empty() ? script->errors.front().message
                                            : std::string(config::kTextOpenFileFailure);
                Error("watch --load " + cli::EscapeName(options.watchScript) + ": " + error +
                      (script->openFailure.empty() ? "" : " (" + script->openFailure + ")"));
                return JsonFailure(options, commandName, kExitUsage, error, script->openFailure);
            }
            if (options.strict && !script->warnings.empty()) {
                return usageError("--strict: the script has " +
                                  std::to_string(script->warnings.size()) +
                                  " warning(s); no reader was configured");
            }
        }
        std::unique_ptr<platform::AppendLog> log;
        if (!options.log.empty()) {
            std::string error;
            log = platform::OpenAppendLog(options.log, error);
            if (!log) {
                Error("watch --log: " + cli::EscapeName(error));
                return JsonFailure(options, commandName, kExitUsage, error);
            }
        }
        return RunWatchCommand(link, session->bus(), options, watchIntervalValue,
                               script ? &*script : nullptr, watchCountValue, log.get());
    }

    std::vector<Target> targets;
    if (!options.serial.empty()) {
        const link::LinkFailure failure = link.UseSerialReader(options.serial);
        if (failure) {
            const int status = failure.reason == link::FailureReason::Interrupted
                                   ? platform::InterruptionStatus()
                                   : kExitLinkFailure;
            const std::string error = "cannot use serial port " + cli::EscapeName(options.serial);
            const std::string reason = link::DescribeFailure(failure);
            Error(error + ": " + cli::EscapeName(reason));
            return JsonFailure(options, commandName, status, error, reason);
        }
        targets.push_back({0, options.serial, options.serial,
                           config::DeviceSelector::ByName(options.serial)});
    } else if (const auto status = ResolveTargets(link, options, targets)) {
        return JsonFailure(options, commandName, *status,
                           *status == kExitNoReader && link.table().count == 0
                               ? config::kTextNoDevice
                               : "no listed reader matches the selection",
                           link::ReasonName(link::FailureReason::NoReaderAddressed));
    }

    // The script is read once, and its warnings shown, before the first request.
    std::optional<config::ScriptCheck> script;
    if (loadCommand->parsed() && !options.script.empty()) {
        script = ReadScript(options.script);
        if (!options.json) {
            for (const config::ScriptIssue& issue : script->warnings) {
                std::cerr << "warning: " << issue.message << '\n';
            }
        }
        if (options.strict && script->ok() && !script->warnings.empty()) {
            return usageError("--strict: the script has " +
                              std::to_string(script->warnings.size()) +
                              " warning(s); nothing was sent");
        }
    }

    return RunCommand(link, options,
                      setIntervalCommand->parsed() ? Command::SetInterval : Command::Load, interval,
                      script ? &*script : nullptr, targets);
}

}  // namespace

int main(int argc, char** argv) {
    int status = kExitLinkFailure;
    try {
        status = Main(argc, argv);
    } catch (const std::exception& e) {
        // Nothing is meant to throw this far (out of memory, a library's own failure): say so
        // instead of aborting without a word.
        std::cerr << "orvane-cli: internal error: " << e.what() << '\n';
    }
    return FinishOutput(status);
}
