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

// What one run leaves behind. The two streams are kept apart because `out` is parsed as JSON in
// some tests, where a prompt or a warning mixed in would break the parse.
struct CliRun {
    int status = 0;
    std::string out;
    std::string errors;
};

// `arguments` starts with the first option: no program name goes in front.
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
    // `taps` is spliced in unquoted, so it must be a complete JSON array. The returned path is
    // what `--simulate=` takes. Desk Reader is given no path and shows up as emu:0; Mute is there
    // for the case of a device that cannot be listened to.
    std::string Description(const std::string& taps) const {
        return dir_.Write("readers.json",
                          R"({"devices": [{"product": "Desk Reader", "taps": )" + taps +
                              R"(}, {"product": "Mute", "reader": false, "path": "emu:mute"}]})");
    }

    // GoogleTest builds a new fixture for each test, so no test sees another's readers.json.
    test_support::TempDir dir_;
};

// What a reader's "0013748911" types on the French layout. Under wine, ToUnicodeEx types with
// wine's own keyboard whatever layout is loaded, so this case is Linux's (tests/platform/windows
// has the Windows layout's own tests).
#ifndef _WIN32
constexpr const char* kUnknownLayout =
    "test-read --layout: the layout \"zz\" is not in the system's XKB data";
#else
// The "zz" row below looks for this text in the errors, so that test runs on either platform.
constexpr const char* kUnknownLayout = "test-read --layout: \"zz\" is no Windows keyboard layout";
#endif

#ifndef _WIN32
TEST_F(TestReadTest, ACardsKeysTextsAndTimingAndTheLayoutsWarning) {
    // In the raw string `\n` stays two characters until the JSON parser turns it into a newline,
    // which the reader types as Enter.
    const std::string file = Description(R"([{"atMs": 0, "text": "0013748911\n"}])");
    const CliRun run =
        RunCli({"--simulate=" + file, "test-read", "--layout", "fr", "--timeout", "5"});
    EXPECT_EQ(run.status, 0) << run.errors;
    EXPECT_THAT(run.errors, HasSubstr("Tap a card on Desk Reader (emu:0)...\n"));
    EXPECT_THAT(run.out, HasSubstr("card 1: 10 keys, ended by Enter\n"));
    // Keys are named by position, whatever the layout: digit 1 is AE01, 9 is AE09, and 0 comes
    // last in the row as AE10.
    EXPECT_THAT(run.out,
                HasSubstr("  keys      AE10 AE10 AE01 AE03 AE07 AE04 AE08 AE09 AE01 AE01\n"));
    EXPECT_THAT(run.out, HasSubstr("  us        0013748911\n"));
    // The same positions read in French, as UTF-8 bytes: 0 gives à, 1 &, 3 ", 7 è, 4 ', 8 _ and 9
    // ç. A hex escape swallows every hex digit after it, so a letter from a to f or a digit must
    // not directly follow one here.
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

// What a card's key strokes and the keyboard's lock keys make the test read say, staged on the
// emulator: each warning on stderr (after the card's lines), and in --json among "warnings".
TEST_F(TestReadTest, KeyHoldsOverlapsAndLockKeysAreShownAndWarnedOf) {
    const struct {
        const char* what;
        const char* device;  // the description's keys after "taps"
        const char* tap;     // one tap's keys after "text"
        std::vector<const char*> lines;
        std::vector<const char*> warnings;
        nlohmann::json json;  // fields of the card's JSON object
    } cases[] = {
        {"a reader that lets go of each key before the next",
         "",
         "",
         {"  held      min 5.0 ms, median 5.0 ms, max 5.0 ms over 2 keys; overlaps 0\n",
          "  locks     Caps Lock off, Num Lock off\n"},
         {},
         {{"overlaps", 0}, {"holdMs", {{"min", 5.0}, {"median", 5.0}, {"max", 5.0}, {"count", 2}}},
          {"capsLock", false}, {"numLock", false}, {"warnings", nlohmann::json::array()}}},
        {"overlapping key strokes",
         "",
         R"(, "overlap": true)",
         {"  held      min 20.0 ms, median 20.0 ms, max 20.0 ms over 1 key; overlaps 2\n"},
         {"warning: keys overlap: some remote desktops and virtual machines lose or double such "
          "key strokes; a longer key interval (set-interval) may not help\n"},
         {{"overlaps", 2}}},
        {"keys held 1 ms",
         "",
         R"(, "holdMs": 1)",
         {"  held      min 1.0 ms, median 1.0 ms, max 1.0 ms over 2 keys; overlaps 0\n"},
         {"warning: keys are held for less than 2 ms (the shortest 1.0 ms)"},
         {{"holdMs", {{"min", 1.0}, {"median", 1.0}, {"max", 1.0}, {"count", 2}}}}},
        {"Caps Lock on",
         R"(, "capsLock": true, "numLock": true)",
         "",
         {"  locks     Caps Lock on, Num Lock on\n"},
         {"warning: Caps Lock is on: letters the reader types arrive in the other case\n"},
         {{"capsLock", true}, {"numLock", true},
          {"warnings", {"Caps Lock is on: letters the reader types arrive in the other case"}}}},
        {"LEDs that cannot be read: said once, before listening",
         R"(, "capsLock": null, "numLock": null)",
         "",
         {"  locks     Caps Lock unknown, Num Lock unknown\n"},
         {"note: cannot read Caps Lock and Num Lock (the emulated keyboard hides its LEDs): the "
          "layout's text is typed with them off\nTap a card"},
         {{"capsLock", nullptr}, {"numLock", nullptr}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string file = dir_.Write(
            "readers.json", std::string(R"({"devices": [{"product": "Desk Reader")") + c.device +
                                R"(, "taps": [{"text": "12\n")" + c.tap + "}]}]}");
        const CliRun run = RunCli({"--simulate=" + file, "test-read", "--layout", "us"});
        EXPECT_EQ(run.status, 0) << run.errors;
        for (const char* line : c.lines) EXPECT_THAT(run.out, HasSubstr(line));
        for (const char* warning : c.warnings) EXPECT_THAT(run.errors, HasSubstr(warning));
        if (c.warnings.empty()) {
            EXPECT_THAT(run.errors, Not(HasSubstr("warning:")));
        }
        const CliRun json = RunCli({"--simulate=" + file, "--json", "test-read", "--layout", "us"});
        ASSERT_EQ(json.status, 0) << json.errors;
        const auto card = nlohmann::json::parse(json.out.substr(0, json.out.find('\n')));
        for (const auto& [key, value] : c.json.items()) EXPECT_EQ(card[key], value) << key;
        EXPECT_THAT(json.errors, Not(HasSubstr("warning:"))) << "--json says them in the card";
    }
}

// The texts as typed in --json (JSON escapes them), escaped only on the terminal's lines, and
// the number a text of digits means.
TEST_F(TestReadTest, TextsAreRawInJsonAndTheNumberIsGiven) {
    const struct {
        const char* typed;  // JSON text of the tap
        std::string usText;
        const char* line;  // the terminal's "us" line
        nlohmann::json number;
    } cases[] = {
        {R"(0013748911\n)", "0013748911", "  us        0013748911\n",
         {{"decimal", "13748911"}, {"hex", "00D1CAAF"}, {"reversedHex", "AFCAD100"},
          {"reversedDecimal", "2949304576"}}},
        {R"(a\"b\\c\n)", "a\"b\\c", "  us        a\"b\\\\c\n", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        const std::string file = Description(std::string(R"([{"text": ")") + c.typed + "\"}]");
        const CliRun run = RunCli({"--simulate=" + file, "test-read", "--layout", "us"});
        EXPECT_THAT(run.out, HasSubstr(c.line));
        const CliRun json = RunCli({"--simulate=" + file, "--json", "test-read", "--layout", "us"});
        const auto card = nlohmann::json::parse(json.out.substr(0, json.out.find('\n')));
        EXPECT_EQ(card["usText"], c.usText);
        EXPECT_EQ(card["layoutText"], c.usText);
        EXPECT_EQ(card["number"], c.number);
        if (!c.number.is_null()) {
            EXPECT_THAT(run.out, HasSubstr("  number    as hex 00D1CAAF; bytes reversed AFCAD100 = "
                                           "2949304576\n"));
        }
    }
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
    // The layout and its source depend on the machine, so only the start of the note is compared;
    // the us line is the same everywhere.
    EXPECT_THAT(run.out, HasSubstr("(layout from "));
    EXPECT_THAT(run.out, HasSubstr("  us        7\n"));
}

}  // namespace
}  // namespace orvane::cli
