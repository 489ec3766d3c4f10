// orvane-cli test-read in-process, on the emulator's readers that type (descriptions with
// "taps"): the card's lines and JSON, the layout's text and its warning, and how the command
// ends when no card comes, no reader matches or the layout does not exist. The cards are typed
// on the steady clock at the emulator's default interval (20 ms a key), a few hundred ms a run.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "cli/runners.h"
#include "cli/test_read_output.h"
#include "test_support.h"

namespace orvane::cli {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

struct CliRun {
    int status = 0;
    std::string out;
    std::string errors;
};

CliRun RunCli(const std::vector<std::string>& arguments) {
    std::ostringstream out;
    std::ostringstream errors;
    CliRun run;
    run.status = RunCommandLine(arguments, out, errors);
    run.out = out.str();
    run.errors = errors.str();
    return run;
}

class TestReadTest : public ::testing::Test {
protected:
    std::string Description(const std::string& taps) const {
        return dir_.Write("readers.json",
                          R"({"devices": [{"product": "Desk Reader", "taps": )" + taps +
                              R"(}, {"product": "Mute", "reader": false, "path": "emu:mute"}]})");
    }

    test_support::TempDir dir_;
};

// What a reader's "0013748911" types on the French layout. Under wine, ToUnicodeEx types with
// wine's own keyboard whatever layout is loaded, so this case is Linux's (tests/platform/windows
// has the Windows layout's own tests).
#ifndef _WIN32
constexpr const char* kUnknownLayout =
    "test-read --layout: the layout \"zz\" is not in the system's XKB data";
#else
constexpr const char* kUnknownLayout = "test-read --layout: \"zz\" is no Windows keyboard layout";
#endif

#ifndef _WIN32
TEST_F(TestReadTest, ACardsKeysTextsAndTimingAndTheLayoutsWarning) {
    const std::string file = Description(R"([{"atMs": 0, "text": "0013748911\n"}])");
    const CliRun run =
        RunCli({"--simulate=" + file, "test-read", "--layout", "fr", "--timeout", "5"});
    EXPECT_EQ(run.status, 0) << run.errors;
    EXPECT_THAT(run.errors, HasSubstr("Tap a card on Desk Reader (emu:0)...\n"));
    EXPECT_THAT(run.out, HasSubstr("card 1: 10 keys, ended by Enter\n"));
    EXPECT_THAT(run.out,
                HasSubstr("  keys      AE10 AE10 AE01 AE03 AE07 AE04 AE08 AE09 AE01 AE01\n"));
    EXPECT_THAT(run.out, HasSubstr("  us        0013748911\n"));
    EXPECT_THAT(run.out, HasSubstr("  fr        \xC3\xA0\xC3\xA0&\"\xC3\xA8'_\xC3\xA7&&    (layout "
                                   "from --layout)\n"));
    // 20 ms a key on the steady clock: the figures are the emulator's own times.
    EXPECT_THAT(run.out, HasSubstr("  interval  min 20.0 ms, median 20.0 ms, max 20.0 ms over 10: "
                                   "key interval 2 (20 ms)\n"));
    EXPECT_THAT(run.errors, HasSubstr("warning: on the fr layout this reader's keys type"));
    EXPECT_THAT(run.errors, HasSubstr("give this reader's keyboard a US layout"));
}
#endif

TEST_F(TestReadTest, JsonGivesOneObjectPerCard) {
    const std::string file =
        Description(R"([{"atMs": 0, "text": "12\t"}, {"atMs": 300, "text": "ab\n"}])");
    const CliRun run = RunCli({"--simulate=" + file, "--json", "test-read", "--count", "2",
                               "--layout", "us", "--no-grab"});
    ASSERT_EQ(run.status, 0) << run.errors;
    EXPECT_THAT(run.errors, HasSubstr("(its key strokes also reach the focused window)"));
    std::istringstream lines(run.out);
    std::vector<nlohmann::json> cards;
    for (std::string line; std::getline(lines, line);) cards.push_back(nlohmann::json::parse(line));
    ASSERT_EQ(cards.size(), 3u) << "two cards, then the summary";
    EXPECT_EQ(cards[2], nlohmann::json::parse(R"({"summary": {"cards": 2, "interrupted": false,
        "stopped": null, "reason": null, "exitCode": 0}})"));
    EXPECT_EQ(cards[0]["card"], 1);
    EXPECT_EQ(cards[0]["path"], "emu:0");
    EXPECT_EQ(cards[0]["name"], "Desk Reader");
    EXPECT_FALSE(cards[0].contains("reader")) << "name and path stand at the top, as elsewhere";
    EXPECT_EQ(cards[0]["keys"], nlohmann::json::array({"AE01", "AE02"}));
    EXPECT_EQ(cards[0]["count"], 2);
    EXPECT_EQ(cards[0]["end"], "Tab");
    EXPECT_EQ(cards[0]["usText"], "12");
    EXPECT_EQ(cards[0]["layoutText"], "12");
    EXPECT_EQ(cards[0]["layout"], "us");
    EXPECT_EQ(cards[0]["layoutSource"], "--layout");
    EXPECT_EQ(cards[0]["intervalMs"]["median"], 20.0);
    EXPECT_EQ(cards[0]["intervalMs"]["count"], 2);
    EXPECT_EQ(cards[0]["keyInterval"], 2);
    EXPECT_TRUE(cards[0]["warning"].is_null());
    EXPECT_TRUE(cards[0]["reportedAfterMs"].is_number());
    EXPECT_EQ(cards[1]["card"], 2);
    EXPECT_EQ(cards[1]["usText"], "ab");
    EXPECT_EQ(cards[1]["end"], "Enter");
}

TEST_F(TestReadTest, HowTheCommandEndsWithoutACard) {
    const std::string file = Description(R"([{"atMs": 60000, "text": "1\n"}])");
    const struct {
        std::vector<std::string> words;
        int status;
        const char* says;
    } cases[] = {
        {{"--simulate=" + file, "test-read", "--timeout", "0.2", "--layout", "us"},
         1,
         "orvane-cli: no card was tapped within 0.2 s\n"},
        {{"--simulate=" + file, "--device", "Nobody", "test-read"},
         3,
         "no listed reader matches \"Nobody\""},
        {{"--simulate=" + file, "--path", "emu:mute", "test-read", "--layout", "us"},
         1,
         "cannot listen to Mute (emu:mute): emu:mute has no keyboard interface"},
        {{"--simulate=" + file, "test-read", "--layout", "zz"}, 2, kUnknownLayout},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.says);
        const CliRun run = RunCli(c.words);
        EXPECT_EQ(run.status, c.status);
        EXPECT_THAT(run.errors, HasSubstr(c.says));
        EXPECT_THAT(run.out, Not(HasSubstr("card 1")));
    }
    const CliRun json =
        RunCli({"--simulate=" + file, "--json", "test-read", "--timeout", "0.1", "--layout", "us"});
    EXPECT_EQ(json.status, 1);
    // It listened, so it ends with the summary, as watch does; what stopped it is said there.
    EXPECT_EQ(nlohmann::json::parse(json.out),
              nlohmann::json::parse(R"({"summary": {"cards": 0, "interrupted": false,
                  "stopped": "no card was tapped within 0.1 s", "reason": null, "exitCode": 1}})"));
    EXPECT_THAT(json.errors, HasSubstr("orvane-cli: no card was tapped within 0.1 s\n"));
    // Before listening there is nothing to sum up: the failure document is the one line.
    const CliRun none = RunCli({"--simulate=" + file, "--json", "--device", "Nobody", "test-read"});
    EXPECT_EQ(none.status, 3);
    const auto document = nlohmann::json::parse(none.out);
    EXPECT_EQ(document["command"], "test-read");
    EXPECT_EQ(document["exitCode"], 3);
}

TEST_F(TestReadTest, WithoutLayoutTheOutputSaysWhereTheDesktopsLayoutCameFrom) {
    const std::string file = Description(R"([{"atMs": 0, "text": "7\n"}])");
    const CliRun run = RunCli({"--simulate=" + file, "test-read"});
    EXPECT_EQ(run.status, 0) << run.errors;
    EXPECT_THAT(run.out, HasSubstr("(layout from "));
    EXPECT_THAT(run.out, HasSubstr("  us        7\n"));
}

}  // namespace
}  // namespace orvane::cli
