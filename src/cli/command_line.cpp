#include "cli/command_line.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <sstream>

#include "cli/exit_status.h"
#include "common/hex.h"
#include "common/version.h"
#include "config/key_interval.h"
#include "link/serial_link.h"
#include "platform/system.h"

namespace orvane::cli {

namespace {

constexpr Command kCommands[] = {Command::List,  Command::SetInterval, Command::Load,
                                 Command::Check, Command::Watch,       Command::TestRead};

// The options that belong to some commands only. Each is defined on those commands and, hidden,
// on the program too, so it may also stand before the command; a check after parsing refuses
// it for any other command.
struct CommandOption {
    const char* name;
    std::vector<Command> commands;
};
const CommandOption kCommandOptions[] = {
    {"--strict", {Command::Load, Command::Watch}},
    {"--set-interval", {Command::Watch}},
    {"--load", {Command::Watch}},
    {"--load-default", {Command::Watch}},
    {"--existing", {Command::Watch}},
    {"--count", {Command::Watch, Command::TestRead}},
    {"--log", {Command::Watch}},
    {"--timeout", {Command::TestRead}},
    {"--layout", {Command::TestRead}},
    {"--no-grab", {Command::TestRead}},
};

// What CLI11 fills in, before any of it is checked.
struct Raw {
    std::string device;
    std::string path;
    bool all = false;
    std::string serial;
    std::string simulate;
    std::string busyWait = "5";
    bool trace = false;
    bool json = false;
    bool strict = false;
    bool completionData = false;
    bool exitStatusData = false;
    std::string argument;  // set-interval N, load SCRIPT, check SCRIPT
    std::string watchInterval;
    std::string watchScript;
    bool watchDefault = false;
    bool existing = false;
    std::string count;
    std::string log;
    std::string timeout;
    std::string layout;
    bool noGrab = false;
};

std::string Quoted(const std::string& text) { return "\"" + common::EscapeBytes(text) + "\""; }

// "units of 10 ms, 0..255".
std::string IntervalRange() {
    return config::KeyInterval::UnitText() + ", 0.." +
           std::to_string(config::KeyInterval::kMaxUnits);
}

std::string CommandList() {
    std::string list;
    for (const Command command : kCommands) {
        list += (list.empty() ? "" : ", ") + std::string(CommandName(command));
    }
    return list;
}

std::optional<Command> CommandNamed(const std::string& word) {
    for (const Command command : kCommands) {
        if (word == CommandName(command)) return command;
    }
    return std::nullopt;
}

void DefineProgramOptions(CLI::App& app, Raw& raw) {
    app.add_option("--device", raw.device,
                   "The reader with this device name, as list shows it (or as --json list "
                   "prints it); \"\" is the reader without a name")
        ->type_name("NAME");
    app.add_option("--path", raw.path, "The reader found at this path (see list)")
        ->type_name("PATH");
    app.add_flag("--all", raw.all, "Every listed reader in turn, one outcome line each");
    app.add_option("--serial", raw.serial,
                   std::string("The reader on this serial port (e.g. ") +
                       platform::SerialPortExample() + ")")
        ->type_name("PORT");
    app.add_option("--simulate", raw.simulate,
                   "Use the reader emulator; FILE describes the virtual devices (JSON), "
                   "default: one virtual reader")
        ->expected(0, 1)
        ->type_name("[=FILE]");
    app.add_option("--busy-wait", raw.busyWait,
                   "How long to wait for a reader another command is using (default 5; 0: "
                   "fail at once)")
        ->type_name("SECONDS");
    app.add_flag("--trace", raw.trace, "Print every report (or serial byte run) on stderr");
    app.add_flag("--json", raw.json, "One JSON document on stdout instead of text");
    // For the package: the shell's completion, and the manual's EXIT STATUS section.
    app.add_flag("--completion-data", raw.completionData)->group("");
    app.add_flag("--exit-status-data", raw.exitStatusData)->group("");
}

// The options of some commands, on `on` (a command, or hidden on the program).
void DefineCommandOptions(CLI::App& on, Raw& raw, Command command, bool hidden) {
    const auto place = [&](CLI::Option* option) {
        if (hidden) option->group("");
    };
    if (hidden || command == Command::Load || command == Command::Watch) {
        place(on.add_flag("--strict", raw.strict,
                          command == Command::Watch
                              ? "Refuse a script with warnings (before waiting)"
                              : "Refuse a script with warnings (nothing is sent)"));
    }
    if (!hidden && command != Command::Watch) return;
    place(on.add_option(
                "--set-interval", raw.watchInterval,
                "Set the pause between key strokes first (" + config::KeyInterval::UnitText() + ")")
              ->type_name("N"));
    place(on.add_option("--load", raw.watchScript,
                        "Load this script (read and checked once, at the start; - for "
                        "standard input)")
              ->type_name("SCRIPT"));
    place(on.add_flag("--load-default", raw.watchDefault, "Load the default script write"));
    place(
        on.add_flag("--existing", raw.existing, "Configure the readers attached at the start too"));
    place(on.add_option("--count", raw.count, "End after N readers")->type_name("N"));
    place(on.add_option("--log", raw.log,
                        "Append each reader's JSON record to FILE, on disk before the next "
                        "reader starts")
              ->type_name("FILE"));
}

// test-read's own options, on `on` (the command, or hidden on the program). --count is the one
// watch defines.
void DefineTestReadOptions(CLI::App& on, Raw& raw, bool hidden) {
    const auto place = [&](CLI::Option* option) {
        if (hidden) option->group("");
    };
    if (!hidden)
        place(on.add_option("--count", raw.count, "End after N cards (default 1)")->type_name("N"));
    place(on.add_option("--timeout", raw.timeout,
                        "Give up when no card was tapped within S seconds (default 60; 0: wait "
                        "until interrupted)")
              ->type_name("S"));
    place(on.add_option("--layout", raw.layout,
                        "Show the text for this keyboard layout instead of the desktop's, e.g. "
                        "fr, be, de:nodeadkeys")
              ->type_name("LAYOUT[:VARIANT]"));
    place(on.add_flag("--no-grab", raw.noGrab,
                      "Leave the reader's keyboard shared: its key strokes also reach the "
                      "focused window"));
}

void DefineCommands(CLI::App& app, Raw& raw) {
    const auto add = [&](Command command, const char* summary) {
        CLI::App* sub = app.add_subcommand(CommandName(command), summary);
        sub->footer(ExitStatusFooter(command));
        return sub;
    };
    add(Command::List, "List the attached readers");
    add(Command::SetInterval, "Set the pause between key strokes (SetKeyInterval)")
        ->add_option("N", raw.argument, "The interval in " + IntervalRange())
        ->type_name("");
    CLI::App* load = add(Command::Load,
                         "Load a configuration script into the reader (without "
                         "SCRIPT: the default script write)");
    load->add_option("SCRIPT", raw.argument,
                     "The .cfg script file, or - for standard input (at most 65535 bytes)")
        ->type_name("");
    DefineCommandOptions(*load, raw, Command::Load, false);
    add(Command::Check, "Read and check a script without touching a reader")
        ->add_option("SCRIPT", raw.argument,
                     "The .cfg script file, or - for standard input (at most 65535 bytes)")
        ->type_name("");
    CLI::App* watch = add(Command::Watch,
                          "Wait for readers and configure each one plugged in, once per "
                          "attachment");
    DefineCommandOptions(*watch, raw, Command::Watch, false);
    DefineCommandOptions(app, raw, Command::Watch, true);
    CLI::App* testRead = add(Command::TestRead,
                             "Show what a reader types: each tapped card's keys, its text on a US "
                             "layout and on the desktop's, and the time between key strokes");
    DefineTestReadOptions(*testRead, raw, false);
    DefineTestReadOptions(app, raw, true);
}

void BuildApp(CLI::App& app, Raw& raw) {
    app.set_version_flag("--version", "orvane-cli " ORVANE_VERSION);
    app.fallthrough();   // the program's options may also follow the command
    app.allow_extras();  // words nobody takes are refused below, in our words
    app.footer(ExitStatusFooter(std::nullopt));
    DefineProgramOptions(app, raw);
    DefineCommands(app, raw);
}

// CLI11's own findings, in the tool's words.
std::string TranslateParseError(const CLI::ParseError& error) {
    std::string text = error.what();
    const std::string option = text.substr(0, text.find(':'));
    if (text.find("required but received") != std::string::npos) {
        return option + " was given more than once; give it once";
    }
    if (text.find("missing") != std::string::npos) {
        const std::size_t required = text.find("required ");
        std::string what =
            required == std::string::npos ? std::string() : text.substr(required + 9);
        what = what.substr(0, what.find(" missing"));
        return option + " needs a value" + (what.empty() ? "" : " (" + what + ")");
    }
    return text;
}

// The checks CLI11 cannot make, in order, each returning the usage error it found.
class Checker {
public:
    Checker(const CLI::App& app, const Raw& raw) : app_(app), raw_(raw) {}

    std::optional<std::string> Words() {
        const std::vector<CLI::App*> parsed = app_.get_subcommands();
        const std::vector<std::string> extras = app_.remaining(true);
        if (parsed.size() > 1) {
            return "one command at a time: " + parsed[0]->get_name() + " and " +
                   parsed[1]->get_name() + " were both given";
        }
        if (parsed.empty()) {
            for (const std::string& word : extras) {
                if (word.rfind('-', 0) != 0) {
                    return Quoted(word) + " is not a command; the commands are: " + CommandList();
                }
            }
            if (!extras.empty()) return "unknown option " + Quoted(extras.front());
            // "--simulate WORD" takes the word as its FILE, even a mistyped command.
            const std::string taken =
                raw_.simulate.empty() ? ""
                                      : " (" + Quoted(raw_.simulate) + " was taken as --simulate's FILE)";
            return "no command given" + taken + "; the commands are: " + CommandList() +
                   " (orvane-cli --help says more)";
        }
        command_ = *CommandNamed(parsed[0]->get_name());
        if (extras.empty()) return std::nullopt;
        const std::string see =
            " (see orvane-cli " + std::string(CommandName(command_)) + " --help)";
        if (extras.front().rfind('-', 0) == 0) {
            return "unknown option " + Quoted(extras.front()) + " for " + CommandName(command_) +
                   see;
        }
        return "unexpected argument " + Quoted(extras.front()) + see;
    }

    // An option of some commands given with another.
    std::optional<std::string> CommandOptions() const {
        for (const CommandOption& option : kCommandOptions) {
            if (Given(option.name) == 0 || std::find(option.commands.begin(), option.commands.end(),
                                                     command_) != option.commands.end()) {
                continue;
            }
            std::string commands;
            for (std::size_t i = 0; i < option.commands.size(); ++i) {
                commands += (i == 0 ? "" : " and ") + std::string(CommandName(option.commands[i]));
            }
            return std::string(option.name) + " applies to " + commands + " only, not to " +
                   CommandName(command_);
        }
        return std::nullopt;
    }

    std::optional<std::string> Selection() const {
        std::vector<std::string> ways;
        for (const char* way : {"--device", "--path", "--all", "--serial"}) {
            if (Given(way) > 0) ways.emplace_back(way);
        }
        if (ways.size() > 1) {
            return ways[0] + " and " + ways[1] +
                   " cannot be used together: each one chooses the reader";
        }
        if (Given("--path") > 0 && raw_.path.empty()) return "--path must not be empty";
        if (Given("--serial") > 0 && raw_.serial.empty()) return "--serial must not be empty";
        if (Given("--serial") > 0 && Given("--simulate") > 0) {
            return "--serial and --simulate cannot be used together: the emulator has no "
                   "serial port";
        }
        if (raw_.serial.size() > link::CxComm::kMaxPortName) {
            return "--serial: a port name holds at most " +
                   std::to_string(link::CxComm::kMaxPortName) + " bytes, not " +
                   std::to_string(raw_.serial.size());
        }
        if (command_ == Command::Watch && !ways.empty()) {
            return "watch configures every reader plugged in, by where it appears: " + ways[0] +
                   " does not apply";
        }
        if (command_ == Command::TestRead && Given("--all") > 0) {
            return "test-read listens to one reader: --all does not apply (--device or --path "
                   "chooses it)";
        }
        if (command_ == Command::TestRead && Given("--serial") > 0) {
            return "test-read listens to a reader's keyboard, which a serial reader does not "
                   "have: --serial does not apply";
        }
        if (command_ == Command::List && Given("--serial") > 0) {
            return "list enumerates HID readers; with --serial the port already names the reader";
        }
        return std::nullopt;
    }

    Command command() const { return command_; }

    // How often an option was given, before or after the command.
    std::size_t Given(const char* name) const {
        std::size_t count = 0;
        std::vector<const CLI::App*> scopes{&app_};
        for (const CLI::App* sub : app_.get_subcommands()) scopes.push_back(sub);
        for (const CLI::App* on : scopes) {
            if (const CLI::Option* option = on->get_option_no_throw(name)) count += option->count();
        }
        return count;
    }

private:
    const CLI::App& app_;
    const Raw& raw_;
    Command command_ = Command::List;
};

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

// --count: 1 to a million.
std::optional<std::uint32_t> ParseCount(const std::string& text) {
    if (text.empty() || text.size() > 7 ||
        text.find_first_not_of("0123456789") != std::string::npos) {
        return std::nullopt;
    }
    const unsigned long value = std::strtoul(text.c_str(), nullptr, 10);
    if (value == 0 || value > 1'000'000) return std::nullopt;
    return static_cast<std::uint32_t>(value);
}

std::string IntervalError(const char* what, const std::string& text) {
    return std::string(what) + ": N must be a whole number from 0 to " +
           std::to_string(config::KeyInterval::kMaxUnits) + " (" + config::KeyInterval::UnitText() +
           "), not " + Quoted(text);
}

// The command's own values; fills `invocation`.
std::optional<std::string> CommandValues(const Checker& checker, const Raw& raw,
                                         Invocation& invocation) {
    const bool argumentGiven =
        checker.Given(invocation.command == Command::SetInterval ? "N" : "SCRIPT") > 0;
    switch (invocation.command) {
        case Command::List:
        case Command::Watch:
        case Command::TestRead: break;
        case Command::SetInterval: {
            if (!argumentGiven) return "set-interval needs N: the interval in " + IntervalRange();
            const auto interval = config::KeyInterval::Parse(raw.argument);
            if (!interval) return IntervalError("set-interval", raw.argument);
            invocation.interval = *interval;
            break;
        }
        case Command::Load:
            if (argumentGiven && raw.argument.empty()) {
                return "load: SCRIPT must not be empty (leave it out for the default write)";
            }
            invocation.script = raw.argument;
            break;
        case Command::Check:
            if (!argumentGiven) return "check needs SCRIPT: a .cfg file, or - for standard input";
            if (raw.argument.empty()) return "check: SCRIPT must not be empty";
            invocation.script = raw.argument;
            break;
    }
    return std::nullopt;
}

std::string CountError(const char* command, const std::string& text) {
    return std::string(command) + " --count: N must be a whole number from 1 to 1000000, not " +
           Quoted(text);
}

// --timeout: seconds, 0 (no limit) to a day.
std::optional<std::optional<std::chrono::milliseconds>> ParseTimeout(const std::string& text) {
    if (text.empty() || text.find_first_not_of("0123456789.") != std::string::npos) {
        return std::nullopt;
    }
    char* end = nullptr;
    const double seconds = std::strtod(text.c_str(), &end);
    if (end == nullptr || *end != '\0' || !std::isfinite(seconds) || seconds < 0 ||
        seconds > 86400) {
        return std::nullopt;
    }
    const auto limit = std::chrono::milliseconds(std::llround(seconds * 1000));
    if (limit.count() == 0) return std::optional<std::chrono::milliseconds>();
    return std::optional<std::chrono::milliseconds>(limit);
}

// A layout or variant word: letters, digits, '_' and '-' (XKB's names, Windows' layout
// identifiers), at most 64 characters.
bool LayoutWord(const std::string& word) {
    return !word.empty() && word.size() <= 64 && std::all_of(word.begin(), word.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '_' || c == '-';
    });
}

std::optional<std::string> TestReadValues(const Checker& checker, const Raw& raw,
                                          TestReadRequest& request) {
    if (checker.Given("--count") > 0) {
        const auto count = ParseCount(raw.count);
        if (!count) return CountError("test-read", raw.count);
        request.count = *count;
    }
    if (checker.Given("--timeout") > 0) {
        const auto timeout = ParseTimeout(raw.timeout);
        if (!timeout) {
            return "test-read --timeout: S must be a number of seconds from 0 to 86400, not " +
                   Quoted(raw.timeout);
        }
        request.timeout = *timeout;
    }
    if (checker.Given("--layout") > 0) {
        const std::size_t colon = raw.layout.find(':');
        request.layout = raw.layout.substr(0, colon);
        request.variant = colon == std::string::npos ? "" : raw.layout.substr(colon + 1);
        if (!LayoutWord(request.layout) ||
            (colon != std::string::npos && !LayoutWord(request.variant))) {
            return "test-read --layout: LAYOUT[:VARIANT] names a keyboard layout, e.g. fr, be or "
                   "de:nodeadkeys, not " +
                   Quoted(raw.layout);
        }
    }
    request.grab = !raw.noGrab;
    return std::nullopt;
}

std::optional<std::string> WatchValues(const Checker& checker, const Raw& raw,
                                       WatchRequest& watch) {
    if (checker.Given("--set-interval") > 0) {
        watch.interval = config::KeyInterval::Parse(raw.watchInterval);
        if (!watch.interval) return IntervalError("watch --set-interval", raw.watchInterval);
    }
    const bool load = checker.Given("--load") > 0;
    if (load && raw.watchDefault) {
        return "--load and --load-default cannot be used together: one script per reader";
    }
    if (load && raw.watchScript.empty()) {
        return "watch --load: SCRIPT must not be empty (--load-default for the default write)";
    }
    if (!watch.interval && !load && !raw.watchDefault) {
        return "watch needs something to do: --set-interval N, --load SCRIPT or --load-default";
    }
    watch.load = load || raw.watchDefault;
    watch.script = raw.watchScript;
    watch.existing = raw.existing;
    if (checker.Given("--count") > 0) {
        const auto count = ParseCount(raw.count);
        if (!count) return CountError("watch", raw.count);
        watch.count = *count;
    }
    if (checker.Given("--log") > 0 && raw.log.empty()) return "watch --log: FILE must not be empty";
    watch.log = raw.log;
    return std::nullopt;
}

// Everything after the words are known to be right.
std::variant<Invocation, std::string> Build(const Checker& checker, const Raw& raw) {
    Invocation invocation;
    invocation.command = checker.command();
    invocation.trace = raw.trace;
    invocation.json = raw.json;
    invocation.strict = raw.strict;
    const auto busyWait = ParseBusyWait(raw.busyWait);
    if (!busyWait) {
        return "--busy-wait: SECONDS must be a number from 0 to 3600, not " + Quoted(raw.busyWait);
    }
    invocation.busyWait = *busyWait;
    if (checker.Given("--serial") > 0) {
        invocation.bus.kind = link::BusKind::Serial;
        invocation.query = link::ReaderQuery::SerialPort(raw.serial);
    } else {
        if (checker.Given("--simulate") > 0) invocation.bus.kind = link::BusKind::Emulator;
        invocation.bus.emulatorFile = raw.simulate;
        if (checker.Given("--device") > 0) invocation.query = link::ReaderQuery::Name(raw.device);
        if (checker.Given("--path") > 0) invocation.query = link::ReaderQuery::Path(raw.path);
        if (raw.all) invocation.query = link::ReaderQuery::Every();
    }
    if (auto error = CommandValues(checker, raw, invocation)) return *error;
    if (invocation.command == Command::Watch) {
        if (auto error = WatchValues(checker, raw, invocation.watch)) return *error;
    }
    if (invocation.command == Command::TestRead) {
        if (auto error = TestReadValues(checker, raw, invocation.testRead)) return *error;
    }
    return invocation;
}

// `--simulate=` and `--simulate ""`: an empty name is a variable left unset, never "the
// default reader" (CLI11 cannot tell it from a bare --simulate).
bool EmptySimulateFile(const std::vector<std::string>& arguments) {
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        if (arguments[i] == "--simulate=") return true;
        if (arguments[i] == "--simulate" && i + 1 < arguments.size() && arguments[i + 1].empty()) {
            return true;
        }
    }
    return false;
}

// The command a line names, for a usage error found before the line could be parsed.
std::optional<Command> CommandOnLine(const std::vector<std::string>& arguments) {
    for (const std::string& word : arguments) {
        if (auto command = CommandNamed(word)) return command;
    }
    return std::nullopt;
}

// "SCOPE<TAB>OPTION-OR-ARGUMENT<TAB>PLACEHOLDER" lines for the shell's completion, from the
// very definitions that parse: SCOPE is "-" for the program's options, or a command.
std::string CompletionData(const CLI::App& app) {
    std::string data;
    const auto options = [&data](const CLI::App& on, const std::string& scope) {
        for (const CLI::Option* option : on.get_options()) {
            if (option->get_group().empty()) continue;
            const std::string name = option->get_positional() ? option->get_name(true, false)
                                                              : option->get_name(false, true);
            const std::string longName = name.substr(name.rfind(',') + 1);
            const std::string placeholder =
                option->get_positional() ? longName : option->get_type_name();
            data.append(scope).append(1, '\t').append(longName).append(1, '\t');
            data.append(placeholder).append(1, '\n');
        }
    };
    for (const Command command : kCommands)
        data.append("command\t").append(CommandName(command)).append(1, '\n');
    options(app, "-");
    for (const CLI::App* sub : app.get_subcommands({})) options(*sub, sub->get_name());
    return data;
}

}  // namespace

ParsedCommandLine ParseCommandLine(const std::vector<std::string>& arguments) {
    const bool json = std::find(arguments.begin(), arguments.end(), "--json") != arguments.end();
    if (EmptySimulateFile(arguments)) {
        return UsageError{"--simulate= needs a file name (--simulate alone: one virtual reader)",
                          CommandOnLine(arguments), json};
    }
    Raw raw;
    CLI::App app{
        "Configures Tolvo contactless card readers: lists them, sets the pause between "
        "key strokes, loads configuration scripts, shows what they type.",
        "orvane-cli"};
    BuildApp(app, raw);
    std::vector<std::string> reversed(arguments.rbegin(), arguments.rend());
    try {
        app.parse(reversed);
    } catch (const CLI::CallForHelp& help) {
        std::ostringstream out;
        std::ostringstream ignored;
        app.exit(help, out, ignored);
        return InfoText{out.str()};
    } catch (const CLI::CallForVersion& version) {
        return InfoText{std::string(version.what()) + '\n'};
    } catch (const CLI::ParseError& error) {
        return UsageError{TranslateParseError(error), CommandOnLine(arguments), json};
    }
    if (raw.completionData) return InfoText{CompletionData(app)};
    if (raw.exitStatusData) return InfoText{ExitStatusData()};
    Checker checker(app, raw);
    for (auto check : {&Checker::Words}) {
        if (auto error = (checker.*check)())
            return UsageError{*error, CommandOnLine(arguments), json};
    }
    for (auto check : {&Checker::CommandOptions, &Checker::Selection}) {
        if (auto error = (checker.*check)()) return UsageError{*error, checker.command(), json};
    }
    auto built = Build(checker, raw);
    if (auto* error = std::get_if<std::string>(&built)) {
        return UsageError{*error, checker.command(), json};
    }
    return std::get<Invocation>(std::move(built));
}

const char* CommandName(Command command) {
    switch (command) {
        case Command::List: return "list";
        case Command::SetInterval: return "set-interval";
        case Command::Load: return "load";
        case Command::Check: return "check";
        case Command::Watch: return "watch";
        case Command::TestRead: return "test-read";
    }
    return "list";
}

}  // namespace orvane::cli
