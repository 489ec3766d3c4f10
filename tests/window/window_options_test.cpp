// The window's command line, the same for every window of the program.
#include "window/window_options.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "common/version.h"

namespace {

using orvane::window::InformationRequested;
using orvane::window::ParseWindowOptions;
using orvane::window::WindowOptions;

// Each row gives the bus, the file and the error expected together. Parsing goes on after a wrong
// argument: "-x" followed by "--simulate=" keeps the first error and still chooses the emulator.
TEST(WindowOptions, Parse) {
    struct Case {
        std::vector<std::string> arguments;
        bool simulate;
        std::string file;
        std::string error;
    };
    const Case cases[] = {
        {{}, false, "", ""},
        {{"--simulate"}, true, "", ""},
        {{"--simulate=readers.json"}, true, "readers.json", ""},
        {{"--simulate", "readers.json"}, true, "readers.json", ""},
        // An option after --simulate is no file name.
        {{"--simulate", "--simulate=b.json"}, true, "b.json", ""},
        {{"--simulate="}, true, "", "--simulate= needs a file name"},
        {{"--frobnicate"}, false, "", "unknown argument: --frobnicate"},
        {{"--simulate", "a.json", "extra"}, true, "a.json", "unknown argument: extra"},
        // The first wrong argument is the one named.
        {{"-x", "--simulate="}, true, "", "unknown argument: -x"},
        // --help and --version win over errors.
        {{"--frobnicate", "--help"}, false, "", ""},
        {{"--simulate=", "--version"}, true, "", ""},
    };
    for (const Case& c : cases) {
        // front() on an empty vector is undefined, and the first row has no arguments.
        SCOPED_TRACE(c.arguments.empty() ? std::string("(none)") : c.arguments.front());
        const WindowOptions options = ParseWindowOptions(c.arguments);
        EXPECT_EQ(options.bus.kind,
                  c.simulate ? orvane::link::BusKind::Emulator : orvane::link::BusKind::System);
        EXPECT_EQ(options.bus.emulatorFile, c.file);
        EXPECT_EQ(options.error, c.error);
    }
}

// An answer is the text to print; nullopt leaves the arguments to the parser, wrong ones included,
// which is why "--frobnicate" has no answer here.
TEST(WindowOptions, HelpAndVersionAnswerBeforeAnyWindow) {
    // Expected texts taken from the program itself, so the table checks which one is chosen; the
    // lines after the loop check the wording.
    const std::string usage = orvane::window::WindowUsage();
    const std::string version = std::string("orvane ") + ORVANE_VERSION + "\n";
    struct Case {
        std::vector<std::string> arguments;
        std::optional<std::string> output;
    };
    const Case cases[] = {
        {{"--help"}, usage},
        {{"-h"}, usage},
        {{"--version"}, version},
        // Help wins over the version, and both over anything a toolkit takes for itself.
        {{"--version", "--help"}, usage},
        {{"-platform", "offscreen", "--version"}, version},
        {{"--simulate"}, std::nullopt},
        {{"--frobnicate"}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.front());
        EXPECT_EQ(InformationRequested(c.arguments), c.output);
    }
    // rfind from position 0 can match only at the start, so this tests a prefix without searching
    // the whole text.
    EXPECT_EQ(usage.rfind("Usage: orvane [--simulate[=FILE]]\n", 0), 0U);
    EXPECT_NE(usage.find("--simulate FILE"), std::string::npos);
}

TEST(WindowOptions, UsageErrorNamesTheProblemThenTheUsage) {
    EXPECT_EQ(orvane::window::UsageErrorText("unknown argument: -x"),
              "orvane: unknown argument: -x\n" + orvane::window::WindowUsage());
    // The exit status that command-line programs commonly give for wrong usage.
    EXPECT_EQ(orvane::window::kUsageErrorStatus, 2);
}

}  // namespace
