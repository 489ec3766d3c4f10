// orvane-cli's JSON documents and records: what --json makes of the help and the version, and
// (the golden tests) every shape json_output builds against the example docs/json.md shows.
#include "cli/json_output.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "cli/exit_status.h"
#include "cli/runners.h"
#include "common/version.h"
#include "config/script_reader.h"
#include "config/status_texts.h"

namespace orvane::cli {
namespace {

using ::testing::HasSubstr;

// The two streams are kept apart so that a test can demand empty errors while it parses the output
// as JSON.
struct Printed {
    int status = 0;
    std::string out;
    std::string errors;
};

// Runs the command line inside the test process, with string streams in place of the terminal; a
// usage error therefore comes back as a status and does not end the test program.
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
    // A null command stands for help asked of the program itself. The position of --json varies on
    // purpose: before the command, after it, and last.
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
        // parse throws on anything but one whole JSON value, so text before or after the document
        // also fails the test.
        const nlohmann::json document = nlohmann::json::parse(printed.out);
        EXPECT_EQ(document["command"], c.command);
        EXPECT_EQ(document["exitCode"], 0);
        std::vector<std::string> plain;
        // Dropping --json leaves the same request in plain form: "load --help --json" becomes
        // "load --help", whose output the "help" field must equal byte for byte.
        for (const std::string& word : c.words) {
            if (word != "--json") plain.push_back(word);
        }
        EXPECT_EQ(document["help"], RunCli(plain).out);
        // True when the first newline is also the last character. Output without a newline would
        // make npos + 1 wrap to 0, which matches no size here, since parse has already rejected
        // empty output.
        EXPECT_EQ(printed.out.find('\n') + 1 == printed.out.size(), c.oneLine) << printed.out;
    }
    const nlohmann::json version = nlohmann::json::parse(RunCli({"--version", "--json"}).out);
    // The raw string is closed around ORVANE_VERSION because a macro is not expanded inside a
    // literal; the compiler then joins the three adjacent literals, so the macro has to be a
    // string literal itself.
    EXPECT_EQ(version, nlohmann::json::parse(R"({"command": null, "program": "orvane-cli",
        "version": ")" ORVANE_VERSION R"(", "exitCode": 0})"));
    // What the package reads stays text.
    EXPECT_THAT(RunCli({"--json", "--completion-data"}).out, HasSubstr("command\tlist\n"));
}

// --- the golden tests: docs/json.md's examples ---------------------------------------------

// The examples docs/json.md shows: each fenced block whose info string is "json NAME", by NAME.
std::map<std::string, std::string> DocumentedExamples() {
    std::ifstream file(ORVANE_DOCS_DIR "/json.md");
    EXPECT_TRUE(file.is_open()) << ORVANE_DOCS_DIR "/json.md";
    std::map<std::string, std::string> examples;
    std::string name;
    std::string block;
    for (std::string line; std::getline(file, line);) {
        // A non-empty name means the loop is inside an example; clearing it at the closing fence
        // goes back to searching.
        if (!name.empty()) {
            if (line.rfind("```", 0) == 0) {
                // emplace keeps the first block of a name and reports the second as a failure, so
                // a duplicate cannot silently replace an example.
                EXPECT_TRUE(examples.emplace(name, block).second) << "two examples named " << name;
                name.clear();
            } else {
                block += line + '\n';
            }
        } else if (line.rfind("```json ", 0) == 0) {
            // The prefix is 8 characters long, so "```json list" gives "list". The rest of the
            // line is taken as it stands: a trailing space would become part of the name.
            name = line.substr(8);
            block.clear();
        }
    }
    EXPECT_TRUE(name.empty()) << "the example " << name << " never ends";
    return examples;
}

// The reader's name and path are fixed, as the examples share one reader. An empty index is for
// results that carry none, as in the watch record.
ReaderResult Result(std::optional<std::uint32_t> index, config::RunOutcome outcome,
                    std::vector<std::string> statuses, std::vector<std::string> messages,
                    std::string reason = {}) {
    // Filled by position, so this list must follow the order of ReaderResult's members; the last
    // two stay at their defaults.
    return {index,
            "Tolvo Reader",
            "/dev/hidraw3",
            outcome,
            std::move(statuses),
            std::move(messages),
            std::move(reason),
            {},
            {}};
}

constexpr const char* kBrokenScript =
    "// Sample script with a mistake, for trying out \"orvane-cli check\".\n"
    "// Line 4 has an odd number of hex digits, line 5 a character that is not a hex digit.\n"
    "SEND:0102A0\n"
    "SEND:10A\n"
    "SEND:1G\n"
    "SEND:E400\n";

config::CardReport Card() {
    config::CardReport card;
    card.number = 1;
    // One position per character of usText: AE10 is 0 and AE01 to AE09 are 1 to 9, so "0013748911"
    // starts AE10, AE10, AE01, AE03.
    card.positions = {"AE10", "AE10", "AE01", "AE03", "AE07",
                      "AE04", "AE08", "AE09", "AE01", "AE01"};
    card.end = config::CardEnd::Enter;
    card.usText = "0013748911";
    card.layout = "fr";
    card.layoutSource = "--layout";
    // The same ten keys on the French layout: 0 gives à, 1 gives &, 3 gives a double quote. Change
    // it together with positions and usText.
    card.layoutText = "\u00E0\u00E0&\"\u00E8'_\u00E7&&";
    card.timing = config::KeyTiming{9, 19.9, 20.0, 20.125, config::KeyInterval(2)};
    card.holds = config::HoldTiming{10, 4.875, 5.0, 5.25};
    card.overlaps = 0;
    card.locks = {false, true, {}};
    // The number and the warning are computed from the texts and the layout, so those fields must
    // be set first.
    card.asNumber = config::ReadCardNumber(card.usText);
    card.warning = config::LayoutWarning(card.layout, card.usText, card.layoutText);
    // The dereference needs a warning to be there, which is why the layout's text has to differ
    // from the US text.
    card.warnings = {*card.warning};
    return card;
}

// A document as JSON compares it: the keys' order is no part of it.
nlohmann::json Unordered(const nlohmann::ordered_json& document) {
    // Parsing into plain json sorts the keys of objects; the order of array elements still counts.
    return nlohmann::json::parse(document.dump());
}

// What every example shows, built from a fixed input by the function that builds it.
std::map<std::string, nlohmann::ordered_json> BuiltDocuments() {
    std::map<std::string, nlohmann::ordered_json> built;

    link::DeviceTable table;
    table.count = 2;
    // Fills an entry of the table by reference; table.count is set by hand and must match the
    // entries filled.
    const auto entry = [&table](std::uint32_t index, std::string name, std::string path) {
        table.entries[index].name = std::move(name);
        table.entries[index].path = std::move(path);
        table.entries[index].vendorId = 0x1209;
        table.entries[index].productId = link::kReaderProductId;
    };
    entry(0, "Tolvo Reader", "/dev/hidraw3");
    // The byte E4 followed by t is not valid UTF-8, and dump throws on such a string, so this name
    // checks that ListJson makes it printable first.
    entry(1, "Tolvo Leseger\xE4t", "/dev/hidraw4");
    const link::UnopenedReader busy{
        "/dev/hidraw5", "", {link::FailureReason::ReaderBusy, "held by orvane-cli (process 4711)"}};
    built["list"] = ListJson(table, {busy}, 3, kExitOk);

    built["check"] =
        CheckJson("examples/broken.cfg", config::CheckScriptText(kBrokenScript), kExitUsage);

    built["set-interval"] =
        CommandJson({"set-interval", kExitOk, false, config::KeyInterval(20), "", nullptr},
                    {Result(0, config::RunOutcome::Success, {config::kTextSetTimeSuccess}, {})});

    // Kept in a variable because CommandJson is given its address; set-interval has no script and
    // passes null.
    const config::ScriptCheck warned = config::CheckScriptText("SEND:0102A0\nSEND:1G\n");
    built["load"] =
        CommandJson({"load", kExitFailure, false, {}, "station.cfg", &warned},
                    {Result(0, config::RunOutcome::LinkFailure,
                            {"TOLVO V2.0 SN 000119", "Write script failure!"},
                            {config::kTextConfigFailure}, "reader gone (/dev/hidraw3)")});

    built["failure"] =
        FailureJson("set-interval", "no listed reader named \"Desk Reader\" (see orvane-cli list)",
                    kExitNoReader, "no reader addressed");

    built["help"] = HelpJson(Command::Check,
                             "Read and check a script without touching a reader\n"
                             "Usage: orvane-cli check [OPTIONS] SCRIPT\n",
                             kExitOk);
    // A fixed version, not ORVANE_VERSION, so the documented example stays true when the program's
    // version changes.
    built["version"] = VersionJson("2.0.2.1", kExitOk);

    WatchRecord record;
    // A fixed time, since a clock's reading could not match a written example.
    record.time = "2026-12-16T01:11:45.583+00:00";
    record.identification = "TOLVO V2.0 SN 000119";
    record.result = Result(std::nullopt, config::RunOutcome::LinkFailure,
                           {"Set Time Success!", "TOLVO V2.0 SN 000119", "Write script failure!"},
                           {config::kTextConfigFailure}, "reader gone (/dev/hidraw3)");
    record.exitCode = kExitFailure;
    built["watch-record"] = WatchRecordJson(record);
    WatchSummary station;
    station.configured = 3;
    station.failed = 1;
    station.status = kExitFailure;
    built["watch-summary"] = WatchSummaryJson(station);

    built["test-read-card"] =
        CardJson(Card(), {"Tolvo Reader", "/dev/hidraw3"}, std::chrono::microseconds(412));
    // One card was read and the run still ends with the failure status, because it stopped before
    // a further card came.
    TestReadSummary read;
    read.cards = 1;
    read.stopped = "no further card was tapped within 60 s";
    read.status = kExitFailure;
    built["test-read-summary"] = TestReadSummaryJson(read);
    return built;
}

// Every document and record orvane-cli prints has its example in docs/json.md, and the example
// is what the code builds: a shape changed here fails until the documentation says so.
TEST(JsonOutputTest, EveryShapeIsTheOneDocsJsonMdShows) {
    const std::map<std::string, std::string> examples = DocumentedExamples();
    const std::map<std::string, nlohmann::ordered_json> built = BuiltDocuments();
    for (const auto& [name, document] : built) {
        SCOPED_TRACE(name);
        const auto example = examples.find(name);
        // ASSERT, because the next line dereferences the iterator; a missing example thus ends the
        // test at the first such name.
        ASSERT_NE(example, examples.end()) << "docs/json.md has no example " << name;
        // The false turns exceptions off: bad JSON comes back as a discarded value, and the
        // failure can show the example's text.
        const nlohmann::json shown = nlohmann::json::parse(example->second, nullptr, false);
        ASSERT_FALSE(shown.is_discarded()) << "the example is no JSON:\n" << example->second;
        EXPECT_EQ(shown, Unordered(document)) << "the code builds:\n" << document.dump(2);
    }
    // The opposite direction: an example that no builder produces fails as well, so both sets of
    // names must be equal.
    for (const auto& [name, text] : examples) {
        EXPECT_EQ(built.count(name), 1U)
            << "docs/json.md's example " << name << " is checked by nothing";
    }
}

}  // namespace
}  // namespace orvane::cli
