/*
 * Builds the CLI11 grammar of the program and fills a Raw with what the user typed. BuildApp sets
 * the parsing rules and the formatter, then adds the program's options, then the commands with
 * theirs; the options write into the one Raw passed in, which therefore has to outlive parsing.
 * Options that belong to particular commands are defined a second time, hidden, on the program,
 * and two tables record which command takes or refuses which option. CompletionData walks an app
 * that BuildApp has already filled and turns it into lines for shell completion.
 */
#include "cli/command_definitions.h"

#include <memory>
#include <set>

#include "cli/exit_status.h"
#include "common/version.h"
#include "config/key_interval.h"
#include "platform/key_capture.h"
#include "platform/keyboard_layout.h"
#include "platform/system.h"

namespace orvane::cli::definitions {

namespace {

// CLI11's help, with two spellings of ours: a positional that a check requires (set-interval's
// N, check's SCRIPT) is shown without brackets, though CLI11 leaves it optional so the check can
// say what is missing in the tool's words; and an optional value is glued to its option
// (--simulate[=FILE]), as it must be typed.
class HelpFormatter final : public CLI::Formatter {
public:
    // Matched by pointer, so it has to be the option object the app holds. It may be called after
    // the formatter was handed to the app, because the set is read only when help is rendered.
    void Require(const CLI::Option* option) { required_.insert(option); }

    std::string make_option_usage(const CLI::Option* option) const override {
        std::string usage = CLI::Formatter::make_option_usage(option);
        // "[N]" becomes "N". The size test keeps a bare "[]" from turning into an empty string.
        if (required_.count(option) != 0 && usage.size() > 2 && usage.front() == '[' &&
            usage.back() == ']') {
            return usage.substr(1, usage.size() - 2);
        }
        return usage;
    }
    std::string make_option_opts(const CLI::Option* option) const override {
        std::string opts = CLI::Formatter::make_option_opts(option);
        // rfind with position 0 is a prefix test. CLI11 puts a space before the type name, so
        // "[=FILE]" arrives as " [=FILE]" and loses that space, while " NAME" keeps it.
        if (opts.rfind(" [=", 0) == 0) opts.erase(0, 1);
        return opts;
    }

private:
    std::set<const CLI::Option*> required_;
};

// The commands that take each option. The names here are also the ones DefineCommands puts hidden
// on the program, so a new command option needs its row here as well as its definition.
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
    // expected(0, 1) lets the option stand without a value. The type name has to begin with "[=",
    // since that is what HelpFormatter looks for to glue the value to the option.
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
    // CLI11 leaves an option with an empty group out of the help but still parses it, into the
    // same Raw field as the visible one.
    const auto place = [&](CLI::Option* option) {
        if (hidden) option->group("");
    };
    if (hidden || command == Command::Load || command == Command::Watch) {
        place(on.add_flag("--strict", raw.strict,
                          command == Command::Watch
                              ? "Refuse a script with warnings (before waiting)"
                              : "Refuse a script with warnings (nothing is sent)"));
    }
    // For load only --strict applies, so it stops here. The hidden set goes on, as the program
    // needs the whole of it.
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
    // The hidden --count is already on the program from DefineCommandOptions, and CLI11 throws
    // when a name is added twice to one app. On the command itself it is still new.
    if (!hidden)
        place(on.add_option("--count", raw.count, "End after N cards (default 1)")->type_name("N"));
    place(on.add_option("--timeout", raw.timeout,
                        "Give up when no card was tapped within S seconds (default 60; 0: wait "
                        "until interrupted)")
              ->type_name("S"));
    const platform::LayoutNaming naming = platform::KeyboardLayoutNaming();
    place(on.add_option("--layout", raw.layout,
                        std::string("Show the text for this keyboard layout instead of the "
                                    "desktop's, e.g. ") +
                            naming.examples)
              ->type_name(naming.placeholder));
    // Kept in a variable because the group may be emptied for either of two reasons: the hidden
    // copy, or a system that cannot take keyboards.
    CLI::Option* noGrab =
        on.add_flag("--no-grab", raw.noGrab,
                    "Leave the reader's keyboard shared: its key strokes also reach the "
                    "focused window");
    place(noGrab);
    // Where the system cannot take a keyboard at all, it is shared anyway: the option is taken
    // (scripts written for Linux keep working) but not offered.
    if (!platform::SystemTakesKeyboards()) noGrab->group("");
}

void DefineCommands(CLI::App& app, Raw& raw, HelpFormatter& help) {
    // The footer is set per command, replacing the program's general one that a new subcommand
    // inherits.
    const auto add = [&](Command command, const char* summary) {
        CLI::App* sub = app.add_subcommand(CommandName(command), summary);
        sub->footer(ExitStatusFooter(command));
        return sub;
    };
    add(Command::List, "List the attached readers");
    // The empty type name keeps CLI11 from printing a value type after N. The positionals of
    // set-interval, load and check share raw.argument, so its meaning depends on the command
    // given.
    help.Require(add(Command::SetInterval, "Set the pause between key strokes (SetKeyInterval)")
                     ->add_option("N", raw.argument, "The interval in " + IntervalRange())
                     ->type_name(""));
    CLI::App* load = add(Command::Load,
                         "Load a configuration script into the reader (without "
                         "SCRIPT: the default script write)");
    // Not passed to Require: here the script really is optional, and the help keeps the brackets.
    load->add_option("SCRIPT", raw.argument,
                     "The .cfg script file, or - for standard input (at most 65535 bytes)")
        ->type_name("");
    DefineCommandOptions(*load, raw, Command::Load, false);
    help.Require(add(Command::Check, "Read and check a script without touching a reader")
                     ->add_option("SCRIPT", raw.argument,
                                  "The .cfg script file, or - for standard input (at most 65535 "
                                  "bytes)")
                     ->type_name(""));
    CLI::App* watch = add(Command::Watch,
                          "Wait for readers and configure each one plugged in, once per "
                          "attachment");
    DefineCommandOptions(*watch, raw, Command::Watch, false);
    // With fallthrough, an option its command does not know is tried on the program. These hidden
    // copies catch it there with its value, so "load --log FILE" sets raw.log instead of leaving
    // stray words. They come before the hidden test-read options, which rely on --count being
    // defined here.
    DefineCommandOptions(app, raw, Command::Watch, true);
    CLI::App* testRead = add(Command::TestRead,
                             "Show what a reader types: each tapped card's keys, its text on a US "
                             "layout and on the desktop's, and the time between key strokes");
    DefineTestReadOptions(*testRead, raw, false);
    DefineTestReadOptions(app, raw, true);
}

}  // namespace

// Program options parse with any command, so the commands that cannot use one are listed here.
// CompletionData writes one line per pair: --all gives two, for Watch and TestRead.
const CommandOption kRefusedOptions[] = {
    {"--device", {Command::Watch}},
    {"--path", {Command::Watch}},
    {"--all", {Command::Watch, Command::TestRead}},
    {"--serial", {Command::Watch, Command::TestRead, Command::List}},
};

std::span<const CommandOption> CommandOptions() { return kCommandOptions; }

std::span<const CommandOption> RefusedOptions() { return kRefusedOptions; }

void BuildApp(CLI::App& app, Raw& raw) {
    // The two strings are joined by the compiler, so ORVANE_VERSION has to be a string literal.
    app.set_version_flag("--version", "orvane-cli " ORVANE_VERSION);
    // CLI11 subcommands copy this setting and allow_extras from their parent when they are
    // created, so both calls must stay ahead of DefineCommands.
    app.fallthrough();   // the program's options may also follow the command
    app.allow_extras();  // words nobody takes are refused by the checks, in our words
    app.footer(ExitStatusFooter(std::nullopt));
    // Before the commands: each takes its program's formatter when it is added.
    auto help = std::make_shared<HelpFormatter>();
    // The app shares ownership, so the formatter outlives this function, and the Require calls
    // made below still reach it.
    app.formatter(help);
    DefineProgramOptions(app, raw);
    DefineCommands(app, raw, *help);
}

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

// The match is exact and case-sensitive; abbreviations give nullopt.
std::optional<Command> CommandNamed(const std::string& word) {
    for (const Command command : kCommands) {
        if (word == CommandName(command)) return command;
    }
    return std::nullopt;
}

// Tab-separated lines in three runs: "command" with a name; then scope, option and placeholder,
// where the scope is "-" for the program or else the command's name; then "refuses" with command
// and option.
std::string CompletionData(const CLI::App& app) {
    std::string data;
    const auto options = [&data](const CLI::App& on, const std::string& scope) {
        for (const CLI::Option* option : on.get_options()) {
            // Skips hidden options, so the program's copies of command options are not offered
            // under "-".
            if (option->get_group().empty()) continue;
            const std::string name = option->get_positional() ? option->get_name(true, false)
                                                              : option->get_name(false, true);
            // Names come joined by commas, the long ones last: "-h,--help" gives "--help". Without
            // a comma rfind returns npos, and npos + 1 wraps to 0, which keeps the whole name.
            const std::string longName = name.substr(name.rfind(',') + 1);
            // Positionals were given an empty type name, so their own name stands in: load's line
            // ends in SCRIPT twice.
            const std::string placeholder =
                option->get_positional() ? longName : option->get_type_name();
            data.append(scope).append(1, '\t').append(longName).append(1, '\t');
            data.append(placeholder).append(1, '\n');
        }
    };
    for (const Command command : kCommands)
        data.append("command\t").append(CommandName(command)).append(1, '\n');
    options(app, "-");
    // The empty filter selects the overload that returns the defined subcommands; without an
    // argument CLI11 returns only those that were parsed.
    for (const CLI::App* sub : app.get_subcommands({})) options(*sub, sub->get_name());
    for (const CommandOption& refused : kRefusedOptions) {
        for (const Command command : refused.commands) {
            data.append("refuses\t").append(CommandName(command)).append(1, '\t');
            data.append(refused.name).append(1, '\n');
        }
    }
    return data;
}

}  // namespace orvane::cli::definitions
