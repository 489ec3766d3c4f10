// ParseCommandLine: the words CLI11 parsed against the definitions (command_definitions.h),
// checked in order, then built into an Invocation.
#include "cli/command_line.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <sstream>

#include "cli/command_definitions.h"
#include "cli/exit_status.h"
#include "common/hex.h"
#include "config/key_interval.h"
#include "link/serial_link.h"
#include "platform/keyboard_layout.h"

namespace orvane::cli {

namespace {

using definitions::CommandList;
using definitions::CommandNamed;
using definitions::IntervalRange;
using definitions::Raw;

// Puts the user's own text into a message: it passes through EscapeBytes first, then gets its
// quotes. The checks below use it for the values and stray words they repeat.
std::string Quoted(const std::string& text) { return "\"" + common::EscapeBytes(text) + "\""; }

// CLI11's own findings, in the tool's words.
std::string TranslateParseError(const CLI::ParseError& error) {
    // Works by matching CLI11's English wording, so a message that fits neither pattern comes back
    // unchanged. The option's name is what stands before the first colon; with no colon, it is the
    // whole text.
    std::string text = error.what();
    const std::string option = text.substr(0, text.find(':'));
    if (text.find("required but received") != std::string::npos) {
        return option + " was given more than once; give it once";
    }
    if (text.find("missing") != std::string::npos) {
        // From "--device: 1 required TEXT missing" this keeps "TEXT": the 9 skips "required " with
        // its blank, and the cut at " missing" drops the rest. The result is "--device needs a
        // value (TEXT)".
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
    // Keeps references only, so the parsed app and the Raw must outlive the Checker. Words has to
    // succeed before the other checks or command() are used, since it is what sets command_.
    Checker(const CLI::App& app, const Raw& raw) : app_(app), raw_(raw) {}

    std::optional<std::string> Words() {
        // The commands CLI11 recognised on the line; `extras` holds the words that neither the
        // program nor its commands took.
        const std::vector<CLI::App*> parsed = app_.get_subcommands();
        const std::vector<std::string> extras = app_.remaining(true);
        if (parsed.size() > 1) {
            return "one command at a time: " + parsed[0]->get_name() + " and " +
                   parsed[1]->get_name() + " were both given";
        }
        if (parsed.empty()) {
            // A word without a leading '-' is reported ahead of any unknown option, wherever it
            // stands: extras of "--foo" and "lsit" give the error about "lsit". Only when every
            // extra starts with '-' is the first one called an unknown option.
            for (const std::string& word : extras) {
                if (word.rfind('-', 0) != 0) {
                    return Quoted(word) + " is not a command; the commands are: " + CommandList();
                }
            }
            if (!extras.empty()) return "unknown option " + Quoted(extras.front());
            // "--simulate WORD" takes the word as its FILE, even a mistyped command.
            const std::string taken =
                raw_.simulate.empty()
                    ? ""
                    : " (" + Quoted(raw_.simulate) + " was taken as --simulate's FILE)";
            return "no command given" + taken + "; the commands are: " + CommandList() +
                   " (orvane-cli --help says more)";
        }
        // From here on command_ is the real command. CommandNamed's result is dereferenced
        // unchecked, so each subcommand that BuildApp defines needs a name CommandNamed knows.
        command_ = *CommandNamed(parsed[0]->get_name());
        const std::string see =
            " (see orvane-cli " + std::string(CommandName(command_)) + " --help)";
        // The command's own name again is one more word it does not take, as any other.
        if (parsed[0]->count() > 1)
            return "unexpected argument " + Quoted(parsed[0]->get_name()) + see;
        if (extras.empty()) return std::nullopt;
        // Only the first leftover word is reported; its leading '-' decides between an unknown
        // option and an unexpected argument.
        if (extras.front().rfind('-', 0) == 0) {
            return "unknown option " + Quoted(extras.front()) + " for " + CommandName(command_) +
                   see;
        }
        return "unexpected argument " + Quoted(extras.front()) + see;
    }

    // An option of some commands given with another.
    std::optional<std::string> CommandOptions() const {
        for (const definitions::CommandOption& option : definitions::CommandOptions()) {
            // Skips an option that is absent, or that lists this command. Given counts both sides
            // of the command, so an option put before it is checked like one put after it.
            if (Given(option.name) == 0 || std::find(option.commands.begin(), option.commands.end(),
                                                     command_) != option.commands.end()) {
                continue;
            }
            // Names the commands the option does belong to, joined by " and ": an entry for Watch
            // and TestRead would read "watch and test-read".
            std::string commands;
            for (std::size_t i = 0; i < option.commands.size(); ++i) {
                commands += (i == 0 ? "" : " and ") + std::string(CommandName(option.commands[i]));
            }
            return std::string(option.name) + " applies to " + commands + " only, not to " +
                   CommandName(command_);
        }
        return std::nullopt;
    }

    // Checks the options that choose a reader, first against each other, then against the command.
    // Completion takes its refusals from RefusedOptions, so a change to the command checks here
    // needs the matching change there.
    std::optional<std::string> Selection() const {
        std::vector<std::string> ways;
        // `ways` follows this fixed order, not the order typed: "--path X --device Y" is reported
        // as "--device and --path".
        for (const char* way : {"--device", "--path", "--all", "--serial"}) {
            if (Given(way) > 0) ways.emplace_back(way);
        }
        if (ways.size() > 1) {
            return ways[0] + " and " + ways[1] +
                   " cannot be used together: each one chooses the reader";
        }
        // Given tells an option with an empty value from one left out; the string in raw_ is empty
        // in both cases.
        if (Given("--path") > 0 && raw_.path.empty()) return "--path must not be empty";
        if (Given("--serial") > 0 && raw_.serial.empty()) return "--serial must not be empty";
        // --simulate is not among `ways` because it does not choose a reader: it may stand with
        // --device, --path or --all, but not with a serial port.
        if (Given("--serial") > 0 && Given("--simulate") > 0) {
            return "--serial and --simulate cannot be used together: the emulator has no "
                   "serial port";
        }
        // Counted in bytes, and a name of exactly kMaxPortName passes. Without --serial the string
        // is empty, so no Given is needed.
        if (raw_.serial.size() > link::CxComm::kMaxPortName) {
            return "--serial: a port name holds at most " +
                   std::to_string(link::CxComm::kMaxPortName) + " bytes, not " +
                   std::to_string(raw_.serial.size());
        }
        // At most one way is left by now, so ways[0] names the only one to refuse. --simulate
        // passes, not being one of them.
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

    // Meaningful only after Words has succeeded; until then it is the initial List, whatever the
    // line says.
    Command command() const { return command_; }

    // How often an option was given, before or after the command.
    std::size_t Given(const char* name) const {
        // Sums the option's count on the program and on each parsed command, because an option may
        // be defined in both places: "--count 2 watch" is counted on the program, "watch --count
        // 2" on the command, and both give 1. A scope that does not define the name adds nothing,
        // so asking for an option of another command is fine and yields 0.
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
    // Letting only digits and dots through keeps signs, blanks, exponents, hexadecimal and "inf"
    // or "nan" away from strtod, which would accept them.
    if (text.empty() || text.find_first_not_of("0123456789.") != std::string::npos) {
        return std::nullopt;
    }
    char* end = nullptr;
    const double seconds = std::strtod(text.c_str(), &end);
    // strtod stops at the first character it cannot use, so a leftover means a malformed number:
    // "1.2.3" stops at the second dot and "." converts nothing.
    if (end == nullptr || *end != '\0' || !std::isfinite(seconds) || seconds < 0 ||
        seconds > 3600) {
        return std::nullopt;
    }
    // Rounds to the nearest millisecond: "0.5" gives 500 and "0.0006" gives 1. The range check
    // comes first, so the product is at most 3600000.
    return std::chrono::milliseconds(std::llround(seconds * 1000));
}

// --count: 1 to a million.
std::optional<std::uint32_t> ParseCount(const std::string& text) {
    // Seven characters are enough for 1000000 and keep the value under 10000000, so strtoul cannot
    // overflow. Leading zeros count towards the length: "0000001" is 1, but with one more zero it
    // is refused.
    if (text.empty() || text.size() > 7 ||
        text.find_first_not_of("0123456789") != std::string::npos) {
        return std::nullopt;
    }
    const unsigned long value = std::strtoul(text.c_str(), nullptr, 10);
    if (value == 0 || value > 1'000'000) return std::nullopt;
    return static_cast<std::uint32_t>(value);
}

// One wording for set-interval and for watch's --set-interval; `what` says which. The limit comes
// from KeyInterval, so the message follows it if it changes.
std::string IntervalError(const char* what, const std::string& text) {
    return std::string(what) + ": N must be a whole number from 0 to " +
           std::to_string(config::KeyInterval::kMaxUnits) + " (" + config::KeyInterval::UnitText() +
           "), not " + Quoted(text);
}

// The command's own values; fills `invocation`.
std::optional<std::string> CommandValues(const Checker& checker, const Raw& raw,
                                         Invocation& invocation) {
    // The positional argument is named N on set-interval and SCRIPT elsewhere; a command with no
    // such argument yields 0. This tells a missing argument from an empty one, which raw.argument
    // alone cannot.
    const bool argumentGiven =
        checker.Given(invocation.command == Command::SetInterval ? "N" : "SCRIPT") > 0;
    switch (invocation.command) {
        // Nothing to fill here: Build calls WatchValues and TestReadValues for the other two after
        // this function.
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
            // An empty script in the Invocation means the default write. Without this check `load
            // ""`, for instance from an unset shell variable, would be taken for a plain `load`.
            if (argumentGiven && raw.argument.empty()) {
                return "load: SCRIPT must not be empty (leave it out for the default write)";
            }
            invocation.script = raw.argument;
            break;
        case Command::Check:
            // check has no default script to fall back on, so a missing SCRIPT is an error as well
            // as an empty one.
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
    // The two optionals answer different questions: an empty outer one means the text is no valid
    // timeout, an empty inner one means no limit. So "x" gives nullopt, "0" a present but empty
    // limit, and "1.5" a limit of 1500 ms.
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
    // The inner type is spelled out because a plain `return std::nullopt` would empty the outer
    // optional, which the caller reports as a bad number. The test is on the rounded value, so
    // 0.0004 counts as 0 too.
    if (limit.count() == 0) return std::optional<std::chrono::milliseconds>();
    return std::optional<std::chrono::milliseconds>(limit);
}

// A layout or variant word: letters, digits, '_' and '-' (XKB's names, Windows' layout
// identifiers), at most 64 characters.
bool LayoutWord(const std::string& word) {
    // Comparing against ASCII ranges keeps the locale out of it, and the bytes of a non-ASCII
    // UTF-8 letter fail. Refusing the empty word is what rejects "de:", with its colon but no
    // variant.
    return !word.empty() && word.size() <= 64 && std::all_of(word.begin(), word.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '_' || c == '-';
    });
}

std::optional<std::string> TestReadValues(const Checker& checker, const Raw& raw,
                                          TestReadRequest& request) {
    // An option that was not given leaves the request's own default standing: one card, 60
    // seconds, no named layout.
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
        // Copies the inner optional, so --timeout 0 replaces the default minute with nullopt: wait
        // until interrupted.
        request.timeout = *timeout;
    }
    if (checker.Given("--layout") > 0) {
        const platform::LayoutNaming naming = platform::KeyboardLayoutNaming();
        // Splits at the first colon: "de:nodeadkeys" becomes "de" and "nodeadkeys", while "de"
        // alone is all layout, as substr with npos takes the whole text. In "a:b:c" the variant is
        // "b:c", which LayoutWord refuses for its colon. Where the platform's naming has no
        // variants, any colon is an error.
        const std::size_t colon = raw.layout.find(':');
        request.layout = raw.layout.substr(0, colon);
        request.variant = colon == std::string::npos ? "" : raw.layout.substr(colon + 1);
        if (!LayoutWord(request.layout) ||
            (colon != std::string::npos && (!naming.variants || !LayoutWord(request.variant)))) {
            return std::string("test-read --layout: ") + naming.placeholder +
                   " names a keyboard layout, e.g. " + naming.examples + ", not " +
                   Quoted(raw.layout);
        }
    }
    request.grab = !raw.noGrab;
    return std::nullopt;
}

std::optional<std::string> WatchValues(const Checker& checker, const Raw& raw,
                                       WatchRequest& watch) {
    if (checker.Given("--set-interval") > 0) {
        // Stays nullopt when the option is absent, which the "something to do" check below relies
        // on; an interval of 0 is present and counts as something to do.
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
    // load with an empty script stands for the default write. The two reach this point distinct,
    // because --load with an empty SCRIPT was refused above.
    watch.load = load || raw.watchDefault;
    watch.script = raw.watchScript;
    watch.existing = raw.existing;
    // Without --count the count stays 0, which means until interrupted; ParseCount refuses a typed
    // 0, so that meaning comes only from leaving the option out.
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
    // Runs after all of Checker's checks and relies on them: the command is known and at most one
    // option chooses the reader. The first bad value ends it with that error's text.
    Invocation invocation;
    invocation.command = checker.command();
    invocation.trace = raw.trace;
    invocation.json = raw.json;
    invocation.strict = raw.strict;
    // Needs no Given: Raw starts with "5", so a line without --busy-wait parses to 5000 ms.
    const auto busyWait = ParseBusyWait(raw.busyWait);
    if (!busyWait) {
        return "--busy-wait: SECONDS must be a number from 0 to 3600, not " + Quoted(raw.busyWait);
    }
    invocation.busyWait = *busyWait;
    if (checker.Given("--serial") > 0) {
        // The serial bus and the SerialPort query are set together, and the other branch is
        // skipped whole: Selection has already refused --serial with --simulate or with another
        // way to choose a reader.
        invocation.bus.kind = link::BusKind::Serial;
        invocation.query = link::ReaderQuery::SerialPort(raw.serial);
    } else {
        if (checker.Given("--simulate") > 0) invocation.bus.kind = link::BusKind::Emulator;
        // Empty for a bare --simulate, which means one virtual reader. An empty name typed on
        // purpose never gets here, as EmptySimulateFile refuses it before parsing.
        invocation.bus.emulatorFile = raw.simulate;
        // At most one of these three applies; with none, the query stays ReaderQuery::First().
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
    // Looks at the words as typed, since the difference is gone after parsing. A --simulate that
    // ends the line, or is followed by a non-empty word, is not matched.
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
    // Goes by the words alone and takes the first that is a command's name; nothing has told
    // commands from option values at this point. The result only labels a UsageError and never
    // decides what runs.
    for (const std::string& word : arguments) {
        if (auto command = CommandNamed(word)) return command;
    }
    return std::nullopt;
}

}  // namespace

ParsedCommandLine ParseCommandLine(const std::vector<std::string>& arguments) {
    // Searched in the words themselves, because a parse that fails may not have filled raw.json,
    // and the error must still say whether JSON was asked for.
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
    definitions::BuildApp(app, raw);
    // CLI11's parse for a vector takes words from its back, so they go in reversed. It also
    // changes the vector, hence a copy of `arguments`.
    std::vector<std::string> reversed(arguments.rbegin(), arguments.rend());
    try {
        app.parse(reversed);
    } catch (const CLI::CallForHelp& help) {
        std::ostringstream out;
        std::ostringstream ignored;
        app.exit(help, out, ignored);
        // CLI11 prints the help of the last command it parsed, so back() names the command that
        // the text belongs to.
        const std::vector<CLI::App*> parsed = app.get_subcommands();
        return InfoText{out.str(), InfoText::Kind::Help,
                        parsed.empty() ? std::nullopt : CommandNamed(parsed.back()->get_name()),
                        json};
    } catch (const CLI::CallForVersion& version) {
        return InfoText{std::string(version.what()) + '\n', InfoText::Kind::Version, std::nullopt,
                        json};
    } catch (const CLI::ParseError& error) {
        return UsageError{TranslateParseError(error), CommandOnLine(arguments), json};
    }
    // Both data options are answered before the Checker exists, since they need no command and
    // Words would refuse the line for lacking one. If both are given, the completion data wins.
    if (raw.completionData)
        return InfoText{definitions::CompletionData(app), InfoText::Kind::Data, std::nullopt, json};
    if (raw.exitStatusData)
        return InfoText{ExitStatusData(), InfoText::Kind::Data, std::nullopt, json};
    Checker checker(app, raw);
    // Words stands apart from the other checks: until it succeeds there is no command to take from
    // the checker, so its errors use CommandOnLine. It is also not const, unlike the two below, so
    // the pointers differ in type and cannot share a list.
    for (auto check : {&Checker::Words}) {
        if (auto error = (checker.*check)())
            return UsageError{*error, CommandOnLine(arguments), json};
    }
    for (auto check : {&Checker::CommandOptions, &Checker::Selection}) {
        if (auto error = (checker.*check)()) return UsageError{*error, checker.command(), json};
    }
    auto built = Build(checker, raw);
    // Build returns either a message or an Invocation, so once the string is ruled out, the get
    // below cannot throw.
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
    // Reached only by a value outside the enumeration. With no default case, a compiler can warn
    // when a new Command lacks its name here.
    return "list";
}

}  // namespace orvane::cli
