// orvane-cli's JSON documents and records: what --json makes of the help and the version, and
// (the golden tests) every shape json_output builds against the example docs/json.md shows.
#include "cli/json_output.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "cli/runners.h"
#include "common/version.h"

namespace orvane::cli {
namespace {

using ::testing::HasSubstr;

struct Printed {
    int status = 0;
    std::string out;
    std::string errors;
};

Printed RunCli(const std::vector<std::string>& arguments) {
    std::ostringstream out;
    std::ostringstream errors;
    Printed printed;
    printed.status = RunCommandLine(arguments, out, errors);
    printed.out = out.str();
    printed.errors = errors.str();
    return printed;
}

// With --json, --help and --version are documents like every other answer; the help's text is
// the very text printed without it. The lines commands' help is one line, as their output is.
TEST(JsonOutputTest, HelpAndVersionAreDocuments) {
    const struct {
        std::vector<std::string> words;
        nlohmann::json command;
        bool oneLine;
    } cases[] = {
        {{"--json", "--help"}, nullptr, false},
        {{"load", "--help", "--json"}, "load", false},
        {{"--json", "watch", "--help"}, "watch", true},
        {{"--json", "test-read", "--help"}, "test-read", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.words[1]);
        const Printed printed = RunCli(c.words);
        EXPECT_EQ(printed.status, 0);
        EXPECT_EQ(printed.errors, "");
        const nlohmann::json document = nlohmann::json::parse(printed.out);
        EXPECT_EQ(document["command"], c.command);
        EXPECT_EQ(document["exitCode"], 0);
        std::vector<std::string> plain;
        for (const std::string& word : c.words) {
            if (word != "--json") plain.push_back(word);
        }
        EXPECT_EQ(document["help"], RunCli(plain).out);
        EXPECT_EQ(printed.out.find('\n') + 1 == printed.out.size(), c.oneLine) << printed.out;
    }
    const nlohmann::json version = nlohmann::json::parse(RunCli({"--version", "--json"}).out);
    EXPECT_EQ(version, nlohmann::json::parse(R"({"command": null, "program": "orvane-cli",
        "version": ")" ORVANE_VERSION R"(", "exitCode": 0})"));
    // What the package reads stays text.
    EXPECT_THAT(RunCli({"--json", "--completion-data"}).out, HasSubstr("command\tlist\n"));
}

}  // namespace
}  // namespace orvane::cli
