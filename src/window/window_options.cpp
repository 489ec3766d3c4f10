/*
 * Turns the window's argument list into a WindowOptions and builds the texts for help, version and
 * a wrong command line. ParseWindowOptions walks the list with one index that ParseOne may also
 * move on, which lets an option take the argument after it. Problems are kept in the result rather
 * than thrown, and InformationRequested repeats the same parse, so both follow one set of rules.
 */
#include "window/window_options.h"

#include "common/version.h"

namespace orvane::window {

namespace {

constexpr std::string_view kSimulate = "--simulate";

// The empty check must come first because argument[0] is read next. A lone "-" counts as an
// option, so "--simulate -" leaves it to be reported as unknown.
bool IsOption(const std::string& argument) { return !argument.empty() && argument[0] == '-'; }

// One argument; `next` is the index of the one after it, moved on when this one takes it.
void ParseOne(const std::vector<std::string>& arguments, std::size_t& next,
              WindowOptions& options) {
    const std::string& argument = arguments[next - 1];
    if (argument == "--help" || argument == "-h") {
        options.help = true;
    } else if (argument == "--version") {
        options.version = true;
    } else if (argument == kSimulate) {
        // The whole choice is replaced, so the last --simulate wins: after "--simulate=a
        // --simulate" the file is empty again.
        options.bus = {link::BusKind::Emulator, ""};
        // "--simulate FILE" as well as "--simulate=FILE": a next argument that is no option
        // is the description file.
        if (next < arguments.size() && !IsOption(arguments[next]))
            options.bus.emulatorFile = arguments[next++];
    } else if (argument.starts_with(std::string(kSimulate) + "=")) {
        // The + 1 skips the '=': the option is 10 characters long, so the file name starts at
        // index 11.
        options.bus = {link::BusKind::Emulator, argument.substr(kSimulate.size() + 1)};
        if (options.bus.emulatorFile.empty() && options.error.empty())
            options.error = "--simulate= needs a file name";
    } else if (options.error.empty()) {
        options.error = "unknown argument: " + argument;
    }
}

}  // namespace

WindowOptions ParseWindowOptions(const std::vector<std::string>& arguments) {
    WindowOptions options;
    std::size_t next = 0;
    while (next < arguments.size()) {
        ++next;
        ParseOne(arguments, next, options);
    }
    // Cleared only after the loop, since --help may come after the wrong argument, as in "--bogus
    // --help".
    if (options.help || options.version) options.error.clear();
    return options;
}

std::string WindowUsage() {
    return "Usage: orvane [--simulate[=FILE]]\n"
           "\n"
           "Opens the Orvane window, which lists the attached Tolvo readers, sets their key\n"
           "interval and loads configuration scripts into them.\n"
           "\n"
           "  --simulate         use the built-in reader emulator (one reader) instead of the\n"
           "                     readers attached to this computer\n"
           "  --simulate=FILE    use the emulator with the readers described in FILE (JSON);\n"
           "  --simulate FILE    the same\n"
           "  --version          print the version and exit\n"
           "  -h, --help         print this help and exit\n";
}

std::optional<std::string> InformationRequested(const std::vector<std::string>& arguments) {
    const WindowOptions options = ParseWindowOptions(arguments);
    if (options.help) return WindowUsage();
    if (options.version) return std::string("orvane ") + ORVANE_VERSION + "\n";
    return std::nullopt;
}

std::string UsageErrorText(const std::string& error) {
    return "orvane: " + error + "\n" + WindowUsage();
}

}  // namespace orvane::window
