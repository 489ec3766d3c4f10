// orvane-cli's command line: every option, every check of it, and every usage error's words, in
// one pure function. The runners (cli/runners.h) take the Invocation it returns and never look
// at the arguments themselves.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "config/key_interval.h"
#include "link/bus_choice.h"
#include "link/device_link.h"
#include "link/reader_query.h"

namespace orvane::cli {

enum class Command { List, SetInterval, Load, Check, Watch, TestRead };
// "list", "set-interval", "load", "check", "watch", "test-read".
const char* CommandName(Command command);

// What `watch` does with each reader plugged in.
struct WatchRequest {
    std::optional<config::KeyInterval> interval;  // --set-interval N
    bool load = false;                     // --load SCRIPT or --load-default
    std::string script;                    // --load SCRIPT ("-": standard input); empty: default
    bool existing = false;                 // --existing
    std::uint32_t count = 0;               // --count N; 0: until interrupted
    std::string log;                       // --log FILE; empty: none
};

// How long test-read waits for a card unless --timeout says otherwise.
inline constexpr std::chrono::milliseconds kDefaultTestReadTimeout{60'000};

// What `test-read` listens for.
struct TestReadRequest {
    std::uint32_t count = 1;  // --count N
    // --timeout S: how long to wait for a card; nullopt (--timeout 0): until interrupted.
    std::optional<std::chrono::milliseconds> timeout = kDefaultTestReadTimeout;
    std::string layout;  // --layout LAYOUT[:VARIANT]; empty: the desktop's
    std::string variant;
    bool grab = true;  // false with --no-grab
};

// A command line that makes sense: what to run, on which readers, how.
struct Invocation {
    Command command = Command::List;
    link::ReaderQuery query = link::ReaderQuery::First();  // SerialPort with BusKind::Serial
    link::BusChoice bus;                                   // --simulate[=FILE], --serial PORT
    bool trace = false;
    bool json = false;
    bool strict = false;  // load, watch: a script with warnings is refused
    std::chrono::milliseconds busyWait = link::DeviceLink::kDefaultBusyWait;
    config::KeyInterval interval;  // set-interval N
    std::string script;         // load (empty: the default script write), check; "-": stdin
    WatchRequest watch;
    TestReadRequest testRead;
};

// A command line that does not make sense: status 2, the message on stderr and, with --json,
// as the one JSON document (one line for watch, whose output is JSON lines).
struct UsageError {
    std::string message;             // the tool's own words, without the "orvane-cli: " prefix
    std::optional<Command> command;  // the command named on the line, when one was
    bool json = false;               // --json was on the line
};

// --help, --version and the package's data (--completion-data, --exit-status-data): printed
// on stdout, status 0, nothing else done.
struct InfoText {
    enum class Kind { Help, Version, Data };
    std::string text;
    Kind kind = Kind::Data;
    std::optional<Command> command;  // Help: the command whose help it is; nullopt: the program's
    bool json = false;               // --json was on the line: a Help or Version is a document
};

using ParsedCommandLine = std::variant<Invocation, UsageError, InfoText>;

// `arguments` are the words after the program's name, as UTF-8. Options may come before or
// after the command.
ParsedCommandLine ParseCommandLine(const std::vector<std::string>& arguments);

}  // namespace orvane::cli
