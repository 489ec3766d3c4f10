// orvane-cli: the command-line front end. It parses arguments, opens a session (the system's
// readers, the emulator or a serial port), runs one core command per selected reader and
// prints what the command reports. Protocol work stays in the core, so the window and this
// tool send the same bytes for the same action.
#include <algorithm>
#include <cstdio>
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
#include "common/version.h"
#include "config/configuration_run.h"
#include "config/script_reader.h"
#include "link/device_table.h"
#include "link/serial_link.h"
#include "platform/system.h"
#include "session/session.h"

namespace {

using namespace orvane;
using cli::kExitLinkFailure;
using cli::kExitNoReader;
using cli::kExitOk;
using cli::kExitUsage;

struct Options {
    std::string device;
    std::string path;
    bool all = false;
    std::string serial;
    std::string simulateFile;
    bool simulate = false;
    bool trace = false;
    bool json = false;
    std::string interval;
    std::string script;
};

void TraceToStderr(const std::string& line) {
    const std::string whole = line + '\n';  // one write per line keeps lines whole
    std::fwrite(whole.data(), 1, whole.size(), stderr);
}

// "PORT: reason", without naming the port twice when the OS text already starts with it.
std::string PortReason(const std::string& port, link::CxComm& comm) {
    const std::string reason = comm.Port().lastError();
    if (!port.empty() && reason.rfind(port, 0) == 0) return cli::EscapeName(reason);
    return cli::EscapeName(port) + ": " + (reason.empty() ? "unknown error" : reason);
}

void Error(const std::string& text) { std::cerr << "orvane-cli: " << text << '\n'; }

struct Target {
    std::uint32_t index = 0;
    std::string name;
    std::string path;
    config::DeviceSelector selector;
};

void PrintNoReader(const link::DeviceLink& link, std::ostream& out) {
    out << config::kTextNoDevice << '\n';
    for (const link::UnopenedReader& reader : link.unopened()) {
        for (const std::string& line : cli::UnopenedLines(reader)) out << line << '\n';
    }
}

int RunList(link::DeviceLink& link, const Options& options) {
    link.RefreshDevices();
    const link::DeviceTable& table = link.table();
    if (options.json) {
        std::cout << cli::DumpJson(cli::ListJson(table, link.unopened())) << '\n';
        return table.count == 0 ? kExitNoReader : kExitOk;
    }
    if (table.count == 0) {
        PrintNoReader(link, std::cout);
        return kExitNoReader;
    }
    for (std::uint32_t i = 0; i < table.count; ++i) {
        std::cout << cli::FormatReaderLine(i, table.entries[i]) << '\n';
    }
    for (const link::UnopenedReader& reader : link.unopened()) {
        for (const std::string& line : cli::UnopenedLines(reader)) std::cout << line << '\n';
    }
    return kExitOk;
}

// The readers a command addresses, from a fresh discovery. Returns an exit status when none
// can be addressed (no reader, or none matches --device / --path).
std::optional<int> ResolveTargets(link::DeviceLink& link, const Options& options,
                                  std::vector<Target>& targets) {
    link.RefreshDevices();
    const link::DeviceTable& table = link.table();
    if (table.count == 0) {
        PrintNoReader(link, std::cerr);
        return kExitNoReader;
    }
    auto target = [&](std::uint32_t i, config::DeviceSelector selector) {
        return Target{i, table.entries[i].name, table.entries[i].path, std::move(selector)};
    };
    if (options.all) {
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
        return kExitNoReader;
    }
    // By name, as the window's device list selects: the first entry with that exact name.
    // A name as list prints it (bytes escaped as \xNN) is accepted too, so a name that cannot
    // be typed can be copied from list; escaping is one-to-one, so it names the same reader.
    const std::string name = options.device.empty() ? table.entries[0].name : options.device;
    for (const bool escaped : {false, true}) {
        for (std::uint32_t i = 0; i < table.count; ++i) {
            const std::string& entryName = table.entries[i].name;
            if ((escaped ? cli::EscapeName(entryName) : entryName) == name) {
                targets.push_back(target(i, config::DeviceSelector::ByName(entryName)));
                return std::nullopt;
            }
        }
    }
    Error("no listed reader named \"" + cli::EscapeName(name) + "\" (see orvane-cli list)");
    return kExitNoReader;
}

enum class Command { SetInterval, Load };

int RunCommand(link::DeviceLink& link, const Options& options, Command command,
               std::uint8_t interval, const std::vector<Target>& targets) {
    // Per-reader texts go straight to the terminal only for a single reader in text mode;
    // --all prints one outcome line per reader instead.
    const bool echo = !options.json && !options.all;
    // A bar would be torn apart by trace lines on the same stream.
    const bool bar = command == Command::Load && !options.trace &&
                     platform::IsTerminal(platform::StandardStream::Error);

    std::vector<cli::ReaderResult> results;
    int status = kExitOk;
    for (const Target& target : targets) {
        cli::TerminalReporter reporter(echo ? &std::cout : nullptr, bar ? &std::cerr : nullptr);
        const config::RunOutcome outcome =
            command == Command::SetInterval
                ? config::SetKeyIntervalCommand(link, target.selector, interval, reporter)
                : config::RunConfiguration(link, target.selector, options.script, reporter);
        cli::ReaderResult result{target.index, target.name,          target.path,
                                 outcome,      reporter.statuses(), reporter.messages()};
        if (options.all && !options.json) std::cout << cli::FormatOutcomeLine(result) << std::endl;
        status = std::max(status, cli::ExitStatusFor(outcome));
        results.push_back(std::move(result));
    }

    if (options.json) {
        nlohmann::json resultsJson = nlohmann::json::array();
        for (const cli::ReaderResult& result : results) {
            resultsJson.push_back(cli::ResultJson(result));
        }
        nlohmann::json document = {{"results", resultsJson}, {"exitCode", status}};
        if (command == Command::SetInterval) {
            document["command"] = "set-interval";
            document["interval"] = interval;
        } else {
            document["command"] = "load";
            document["script"] = options.script.empty() ? nlohmann::json(nullptr)
                                                        : nlohmann::json(options.script);
        }
        std::cout << cli::DumpJson(document) << '\n';
    }
    return status;
}

int RunCheck(const Options& options) {
    const config::ScriptCheck check = config::CheckScript(options.script);
    if (options.json) {
        std::cout << cli::DumpJson(cli::CheckJson(options.script, check)) << '\n';
    } else {
        std::cout << cli::FormatCheckText(options.script, check);
    }
    return check.ok() ? kExitOk : kExitUsage;
}

// With --json, a failure before any reader was addressed still yields one document.
int JsonFailure(const Options& options, const char* command, int status, const std::string& error) {
    if (options.json) {
        std::cout << cli::DumpJson({{"command", command}, {"error", error}, {"exitCode", status}})
                  << '\n';
    }
    return status;
}

int Main(int argc, char** argv) {
    Options options;
    CLI::App app{"Configures Tolvo contactless card readers: lists them, sets the pause between "
                 "key strokes, loads configuration scripts.",
                 "orvane-cli"};
    app.set_version_flag("--version", "orvane-cli " ORVANE_VERSION);
    app.require_subcommand(1);
    app.fallthrough();  // global options may also follow the subcommand
    app.footer(
        "Exit status: 0 success; 1 the reader or link failed; 2 usage or script error;\n"
        "3 no reader found, or none matches --device/--path.\n");

    auto* device = app.add_option("--device", options.device,
                                  "The reader with this device name (exactly as list shows it)");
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
    loadCommand->add_option("SCRIPT", options.script, "The .cfg script file");
    auto* checkCommand =
        app.add_subcommand("check", "Read and check a script without touching a reader");
    checkCommand->add_option("SCRIPT", options.script, "The .cfg script file")->required();

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        const int status = app.exit(e);  // prints help, version or the error
        return status == 0 ? kExitOk : kExitUsage;
    }
    options.simulate = simulate->count() > 0;

    if (checkCommand->parsed()) return RunCheck(options);

    const char* commandName = listCommand->parsed()          ? "list"
                              : setIntervalCommand->parsed() ? "set-interval"
                                                             : "load";
    // Usage errors found after parsing: on stderr, and with --json as the one document.
    auto usageError = [&](const std::string& error) {
        Error(error);
        return JsonFailure(options, commandName, kExitUsage, error);
    };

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

    if (!options.serial.empty() && listCommand->parsed()) {
        return usageError(
            "list enumerates HID readers; with --serial the port already names the reader");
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
    link::CxComm& comm = session->serial();

    if (listCommand->parsed()) return RunList(link, options);

    std::vector<Target> targets;
    if (!options.serial.empty()) {
        comm.SetPortName(options.serial);
        if (comm.OpenPort() != 1) {
            const std::string error = "cannot open serial port " + PortReason(options.serial, comm);
            Error(error);
            return JsonFailure(options, commandName, kExitLinkFailure, error);
        }
        if (comm.SetupPort() != 1) {
            const std::string error =
                "cannot set up serial port " + PortReason(options.serial, comm);
            Error(error);
            comm.ClosePort();
            return JsonFailure(options, commandName, kExitLinkFailure, error);
        }
        link.UseSerialEntry(options.serial);
        targets.push_back({0, options.serial, options.serial,
                           config::DeviceSelector::ByName(options.serial)});
    } else if (const auto status = ResolveTargets(link, options, targets)) {
        return JsonFailure(options, commandName, *status,
                           *status == kExitNoReader && link.table().count == 0
                               ? config::kTextNoDevice
                               : "no listed reader matches the selection");
    }

    return RunCommand(link, options,
                      setIntervalCommand->parsed() ? Command::SetInterval : Command::Load, interval,
                      targets);
}

}  // namespace

int main(int argc, char** argv) {
    try {
        return Main(argc, argv);
    } catch (const std::exception& e) {
        // Nothing is meant to throw this far (out of memory, a library's own failure): say so
        // instead of aborting without a word.
        std::cerr << "orvane-cli: internal error: " << e.what() << '\n';
        return kExitLinkFailure;
    }
}
