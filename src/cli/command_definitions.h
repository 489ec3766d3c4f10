// orvane-cli's command line as CLI11 defines it: every command and option, its placeholder, its
// help text and where it may stand, and the completion data made from the very same
// definitions. What the words mean once parsed (the checks, the Invocation) is
// command_line.cpp's; only it includes this header.
#pragma once

#include <CLI/CLI.hpp>

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "cli/command_line.h"

namespace orvane::cli::definitions {

inline constexpr Command kCommands[] = {Command::List,  Command::SetInterval, Command::Load,
                                        Command::Check, Command::Watch,       Command::TestRead};

// The options that belong to some commands only. Each is defined on those commands and, hidden,
// on the program too, so it may also stand before the command; a check after parsing refuses
// it for any other command.
struct CommandOption {
    const char* name;
    std::vector<Command> commands;
};
std::span<const CommandOption> CommandOptions();
// The program's options that some commands refuse (watch addresses readers by where they
// appear; test-read listens to one reader's keyboard; list enumerates HID readers): the checks
// refuse them with those commands, and completion does not offer them there.
std::span<const CommandOption> RefusedOptions();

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

// "list, set-interval, ...": every command, for the errors that list them.
std::string CommandList();
std::optional<Command> CommandNamed(const std::string& word);
// "units of 10 ms, 0..255".
std::string IntervalRange();

// The program, its commands and their options on `app`, filling `raw`.
void BuildApp(CLI::App& app, Raw& raw);

// "SCOPE<TAB>OPTION-OR-ARGUMENT<TAB>PLACEHOLDER" lines for the shell's completion: SCOPE is "-"
// for the program's options, or a command; then "refuses<TAB>COMMAND<TAB>OPTION" for each
// program option a command refuses.
std::string CompletionData(const CLI::App& app);

}  // namespace orvane::cli::definitions
