// The window's command line, the same for every window of the program (Qt, Win32):
// --simulate[=FILE] (or --simulate FILE), --help (-h), --version. Pure functions, no toolkit.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "common/exit_status.h"
#include "link/bus_choice.h"

namespace orvane::window {

struct WindowOptions {
    // BusKind::Emulator with --simulate (emulatorFile: --simulate=FILE's, or empty for one
    // reader); the system's readers otherwise. A window has no serial choice.
    link::BusChoice bus;
    bool help = false;
    bool version = false;
    std::string error;  // not empty: the command line is wrong; says what is wrong
};

// Parses the arguments after the program name (a toolkit's own options taken out first).
// --help and --version win over everything else, errors included; the first wrong argument
// sets `error`.
WindowOptions ParseWindowOptions(const std::vector<std::string>& arguments);

// The text of --help.
std::string WindowUsage();

// The program's answer to --help or --version, for standard output; nullopt when neither was
// asked. Needs no display and no toolkit, so a window's main() answers them before its
// toolkit starts (and before it looks for a display).
std::optional<std::string> InformationRequested(const std::vector<std::string>& arguments);

// What standard error gets when the window runs on the reader emulator, before it opens.
inline constexpr const char* kEmulatorNote =
    "orvane: using the reader emulator (--simulate); no real reader is addressed";

// What standard error gets for a wrong command line: what is wrong, then the usage. The
// program then ends with kUsageErrorStatus.
std::string UsageErrorText(const std::string& error);
inline constexpr int kUsageErrorStatus = common::kExitUsage;

}  // namespace orvane::window
