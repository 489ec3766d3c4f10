// The pieces of orvane-cli that decide what is accepted and what is printed.
#include <sstream>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "cli/exit_status.h"
#include "cli/json_output.h"
#include "cli/terminal_reporter.h"
#include "cli/text_output.h"
#include "platform/system.h"
#include "test_support.h"

namespace orvane::cli {
namespace {

using ::testing::ElementsAre;
using test_support::kEveryLineKindScript;

TEST(EscapeNameTest, KeepsPrintableAsciiAndEscapesEverythingElse) {
    struct Case {
        std::string name;
        std::string shown;
    };
    // Two inputs need care in how they are spelled. "A\x01" "B" is split because a hex escape
    // takes every hex digit that follows, so "\x01B" would be one escape. The NUL case passes its
    // length, 6, because construction from a plain literal would stop at the NUL and test only
    // "nul".
    const Case cases[] = {
        {"Tolvo Reader", "Tolvo Reader"},
        {"", ""},
        {std::string("A\x01" "B"), "A\\x01B"},
        {"tab\there", "tab\\x09here"},
        {"line\nbreak", "line\\x0Abreak"},
        {"\xCC", "\\xCC"},           // the fill byte a device name can end in
        {"-N", "-N"},                // U+4E2D as the device-name rule gives it
        {"a\\x41", "a\\\\x41"},      // a literal backslash cannot pose as an escape
        {std::string("nul\0in", 6), "nul\\x00in"},
    };
    for (const Case& c : cases) {
        // The escaped form labels the trace because the raw name can hold control bytes.
        SCOPED_TRACE(c.shown);
        EXPECT_EQ(EscapeName(c.name), c.shown);
    }
}

// 0x7F is the edge of the printable range: it is ASCII, yet must come out escaped. A raw tab in a
// name would otherwise add a column to this tab-separated line.
TEST(FormatReaderLineTest, TabSeparatedWithHexIds) {
    link::DeviceEntry entry;
    entry.name = "Reader\x7F";
    entry.path = "/dev/hidraw3";
    entry.vendorId = 0x1209;
    entry.productId = 0x1009;
    EXPECT_EQ(FormatReaderLine(4, entry), "4\tReader\\x7F\t/dev/hidraw3\t0x1209\t0x1009");
}

TEST(UnopenedLinesTest, PermissionProblemPointsAtTheUdevRule) {
    const link::UnopenedReader reader{
        "/dev/hidraw5", "", {link::FailureReason::AccessDenied, "Permission denied"}};
    // The first line says which reader and why, the second gives the advice. The advice is
    // compared with AccessHint() rather than a literal because its text differs between platforms.
    const std::vector<std::string> lines = UnopenedLines(reader);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_THAT(lines[0], ::testing::HasSubstr("/dev/hidraw5"));
    EXPECT_THAT(lines[0], ::testing::HasSubstr("Permission denied"));
    EXPECT_EQ(lines[1], "  This user may not open it. " + platform::AccessHint());
}

// The advice depends on the failure reason: with ReaderGone only the first line is left, as
// permissions would not bring the reader back.
TEST(UnopenedLinesTest, AReaderThatWentAwayGetsNoAccessAdvice) {
    const link::UnopenedReader gone{"/dev/hidraw5", "", {link::FailureReason::ReaderGone, "gone"}};
    EXPECT_EQ(UnopenedLines(gone).size(), 1u);
}

// 0xCC opens a two-byte UTF-8 sequence that never completes here, and nlohmann's dump() throws on
// invalid UTF-8 by default. The name therefore has to be converted before it enters the document,
// with the raw bytes kept apart in nameHex.
TEST(ListJsonTest, NamesThatAreNotUtf8StillGiveAValidDocument) {
    link::DeviceTable table;
    table.count = 1;
    table.entries[0].name = "A\xCC";
    table.entries[0].path = "emu:0";
    table.entries[0].vendorId = 0x1209;
    table.entries[0].productId = 0x1009;
    const std::string text = DumpJson(ListJson(table, {}, 1, kExitOk));
    const nlohmann::json parsed = nlohmann::json::parse(text);
    ASSERT_EQ(parsed["readers"].size(), 1u);
    EXPECT_EQ(parsed["readers"][0]["nameHex"], "41 CC");  // the exact bytes survive
    EXPECT_EQ(parsed["readers"][0]["name"], "A\u00CC");   // and read as the reader's characters
    EXPECT_EQ(parsed["readers"][0]["vendorId"], 0x1209);
    EXPECT_EQ(parsed["readers"][0]["productId"], 0x1009);
    // contains() is used because operator[] on a const json must not be given a missing key.
    EXPECT_FALSE(parsed.contains("error"));
}

TEST(ListJsonTest, EmptyTableSaysNoDevice) {
    // The failure's detail text is left empty, so the "permission denied" expected below has to
    // come from the reason itself.
    const link::UnopenedReader locked{"emu:locked", "", {link::FailureReason::AccessDenied, ""}};
    const nlohmann::json document = ListJson(link::DeviceTable{}, {locked}, 0, kExitNoReader);
    EXPECT_EQ(document["error"], "Not find any device!");
    EXPECT_EQ(document["command"], "list");
    EXPECT_EQ(document["exitCode"], kExitNoReader);
    EXPECT_TRUE(document["readers"].empty());
    ASSERT_EQ(document["unopened"].size(), 1u);
    EXPECT_EQ(document["unopened"][0]["error"], "permission denied");
    EXPECT_EQ(document["unopened"][0]["hint"], platform::AccessHint());
}

// A status without a CR LF stays one line, and an empty status gives one empty line rather than
// none, so a caller gets at least one line in each of these cases.
TEST(StatusLinesTest, CrLfSplitsAStatusIntoLines) {
    EXPECT_THAT(StatusLines("TOLVO\r\nConfig Success!"), ElementsAre("TOLVO", "Config Success!"));
    EXPECT_THAT(StatusLines("Set Time Success!"), ElementsAre("Set Time Success!"));
    EXPECT_THAT(StatusLines(""), ElementsAre(""));
}

// The filled cells are width * done / total: 1 of 4 on 8 cells gives 2. A done above the total is
// cut to it in both the bar and the count, so 9 of 4 reads 4/4. A total of zero has to avoid the
// division and shows a full bar.
TEST(ProgressBarTest, FillsInProportion) {
    EXPECT_EQ(ProgressBar(0, 4, 8), "[        ] 0/4");
    EXPECT_EQ(ProgressBar(1, 4, 8), "[##      ] 1/4");
    EXPECT_EQ(ProgressBar(4, 4, 8), "[########] 4/4");
    EXPECT_EQ(ProgressBar(9, 4, 8), "[########] 4/4");  // never overdraws
    EXPECT_EQ(ProgressBar(0, 0, 4), "[####] 0/0");
}

TEST(TerminalReporterTest, PrintsStatusLinesAndMessagesAndRecordsThem) {
    std::ostringstream out;
    // The first stream takes statuses and messages, the second the progress bar; a null stream
    // turns that output off.
    TerminalReporter reporter(&out, nullptr);
    reporter.SetStatus("TOLVO-EMU V2.0");
    reporter.ShowMessage("Config Success!");
    reporter.SetStatus("TOLVO-EMU V2.0\r\nConfig Success!");
    // Printing and recording differ: the output splits a status at CR LF and puts "Message: "
    // before a message, while statuses() and messages() keep the strings exactly as given.
    EXPECT_EQ(out.str(),
              "TOLVO-EMU V2.0\nMessage: Config Success!\nTOLVO-EMU V2.0\nConfig Success!\n");
    EXPECT_THAT(reporter.statuses(),
                ElementsAre("TOLVO-EMU V2.0", "TOLVO-EMU V2.0\r\nConfig Success!"));
    EXPECT_THAT(reporter.messages(), ElementsAre("Config Success!"));
}

TEST(TerminalReporterTest, ABarInProgressIsEndedBeforeTheNextLine) {
    std::ostringstream terminal;  // stdout and stderr on one terminal
    TerminalReporter reporter(&terminal, &terminal);
    reporter.Progress(0, 2);
    reporter.Progress(1, 2);
    reporter.SetStatus("Write script failure!");
    reporter.Progress(2, 2);
    // Each redraw starts with '\r' to overwrite the one before. At 1 of 2 the bar is still open,
    // so the status needs a '\n' first or it would run on behind the count. Reaching 2 of 2 closes
    // the bar with its own '\n'.
    EXPECT_EQ(terminal.str(), "\r" + ProgressBar(0, 2) + "\r" + ProgressBar(1, 2) +
                                  "\nWrite script failure!\n\r" + ProgressBar(2, 2) + "\n");
}

TEST(TerminalReporterTest, ATransientBarIsWipedNotEnded) {
    // --all: the outcome line that follows takes the bar's place on the terminal.
    std::ostringstream terminal;
    TerminalReporter reporter(nullptr, &terminal);
    reporter.SetTransientBar(true);
    reporter.Progress(0, 2);
    reporter.Progress(2, 2);
    reporter.EndBar();
    // The wipe is as many spaces as the last bar had characters, between two '\r'. Fewer would
    // leave the bar's tail on screen, and without the second '\r' the next line would start behind
    // the blanks.
    const std::string blank(ProgressBar(2, 2).size(), ' ');
    EXPECT_EQ(terminal.str(), "\r" + ProgressBar(0, 2) + "\r" + ProgressBar(2, 2) + "\r" + blank + "\r");
}

// The progress line fits the terminal, so it never wraps into a new line per redraw: the name
// is cut (never inside an escape), then the label goes, and on the narrowest the bar shrinks;
// the count always stays.
TEST(TerminalReporterTest, TheProgressLineFitsTheTerminalsWidth) {
    // This name is 51 characters, the label around it 12 and 16, and the full bar 38, so the uncut
    // line is 117. The line may use one column less than the terminal has: at 100 columns, 99 - 66
    // leaves 33 for the name, which is 30 characters and "...". At 80 it is 13, so 10 and "...".
    // At 30 columns a bar of 21 cells makes exactly 29 characters.
    const std::string name = "Tolvo Reader with a rather long product string \\xE4";
    const struct {
        std::size_t columns;
        std::string line;  // the last redraw, after its '\r'
    } cases[] = {
        {0, "Configuring " + name + " (/dev/hidraw3) " + ProgressBar(10, 10)},
        {200, "Configuring " + name + " (/dev/hidraw3) " + ProgressBar(10, 10)},
        {100,
         "Configuring Tolvo Reader with a rather lon... (/dev/hidraw3) " + ProgressBar(10, 10)},
        {80, "Configuring Tolvo Read... (/dev/hidraw3) " + ProgressBar(10, 10)},
        {56, ProgressBar(10, 10)},  // no room left for a name
        {30, ProgressBar(10, 10, 21)},
        {10, ProgressBar(10, 10, 5)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.columns);
        std::ostringstream terminal;
        TerminalReporter reporter(nullptr, &terminal);
        reporter.SetBarLabel("Configuring ", name, " (/dev/hidraw3) ");
        // The width comes through a callback, not a fixed number. The lambda holds c by reference,
        // which is fine because the reporter ends with this loop pass.
        reporter.SetColumns([&c] { return c.columns; });
        for (std::size_t done = 0; done <= 10; ++done) reporter.Progress(done, 10);
        std::string shown = terminal.str();
        // The last call reaches the total and so ends with '\n'. It is cut off first, so that what
        // follows the last '\r' is the bare line.
        shown.erase(shown.rfind('\n'));
        const std::string last = shown.substr(shown.rfind('\r') + 1);
        EXPECT_EQ(last, c.line);
        // Zero columns gives the uncut line, and the 5-cell bar used at 10 columns is 13
        // characters long, so the bound is asked only of the wider cases.
        if (c.columns >= 40) {
            EXPECT_LT(last.size(), c.columns);
        }
    }
    // An escape is never cut in two.
    std::ostringstream terminal;
    TerminalReporter reporter(nullptr, &terminal);
    reporter.SetBarLabel("", "Reader\\xE4\\xE4\\xE4\\xE4", " ");
    // The terms are the column kept free, 14 for the name, 1 for the space after it, and the bar.
    // After "..." 11 characters of name remain: "Reader" and one escape make 10, and the eleventh
    // would be a lone backslash, so the cut moves back to 10.
    reporter.SetColumns([] { return std::size_t{1 + 14 + 1 + ProgressBar(1, 1).size()}; });
    reporter.Progress(1, 1);
    EXPECT_EQ(terminal.str(), "\rReader\\xE4... " + ProgressBar(1, 1) + "\n");
}

TEST(TerminalReporterTest, ALongScriptRedrawsOnlyWhenTheBarChanges) {
    std::ostringstream terminal;
    TerminalReporter reporter(nullptr, &terminal);
    // The default bar has 30 cells, so 900 steps fill one cell every 30. Of the 901 calls only the
    // first and the 30 that fill a cell draw, which gives 31. The count is therefore not refreshed
    // between cells, but the last step fills the last cell, so the final count is shown.
    for (std::size_t done = 0; done <= 900; ++done) reporter.Progress(done, 900);
    const std::string shown = terminal.str();
    EXPECT_EQ(std::count(shown.begin(), shown.end(), '\r'), 31);  // the first, one per cell
    EXPECT_TRUE(shown.ends_with(ProgressBar(900, 900) + "\n"));
}

// With both streams null nothing may be written through them, yet statuses must still be recorded
// for callers that build their output from the records.
TEST(TerminalReporterTest, SilentReporterOnlyRecords) {
    TerminalReporter reporter(nullptr, nullptr);
    reporter.Progress(0, 3);
    reporter.SetStatus("Set Time Failure!");
    EXPECT_THAT(reporter.statuses(), ElementsAre("Set Time Failure!"));
}

TEST(OutcomeTextTest, OneLineVerdictPerReader) {
    struct Case {
        const char* label;
        config::RunOutcome outcome;
        std::vector<std::string> statuses;
        std::vector<std::string> messages;
        std::string expected;
        std::string failed;  // what the run said failed, when its statuses do not
    };
    // The verdict is the message when there is one, otherwise the last status. A failed run with a
    // message adds the cause in brackets: the failed text if given, otherwise the last status.
    // With neither message nor status, the outcome's own words are used.
    const Case cases[] = {
        {"load success",
         config::RunOutcome::Success,
         {"IDENT", "IDENT\r\nConfig Success!"},
         {"Config Success!"},
         "Config Success!",
         ""},
        {"script write failed",
         config::RunOutcome::LinkFailure,
         {"IDENT", "Write script failure!"},
         {"Config Failure!"},
         "Config Failure! (Write script failure!)",
         ""},
        {"bad script",
         config::RunOutcome::ScriptError,
         {"Script line 5: odd number of hex digits"},
         {"Config Failure!"},
         "Config Failure! (Script line 5: odd number of hex digits)",
         ""},
        {"set-interval success",
         config::RunOutcome::Success,
         {"Set Time Success!"},
         {},
         "Set Time Success!",
         ""},
        {"set-interval failure",
         config::RunOutcome::LinkFailure,
         {"Set Time Failure!"},
         {},
         "Set Time Failure!",
         ""},
        {"nothing reported", config::RunOutcome::LinkFailure, {}, {}, "link failure", ""},
        // The status line kept the identification: it is no failure's name.
        {"ScriptEnd unacknowledged",
         config::RunOutcome::LinkFailure,
         {"Reader", "ID-A"},
         {"Config Failure!"},
         "Config Failure! (ScriptEnd not acknowledged)",
         "ScriptEnd not acknowledged"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // The members are filled by position, with `failed` ninth, so a change in ReaderResult's
        // member order must be followed here.
        const ReaderResult result{1,          "R", "emu:1", c.outcome, c.statuses,
                                  c.messages, {},  {},      c.failed};
        EXPECT_EQ(OutcomeText(result), c.expected);
        EXPECT_EQ(FormatOutcomeLine(result), "1\tR\temu:1\t" + c.expected);
    }
}

// Which signal interrupted a run is not in its outcome: the document gives an interrupted
// reader the status the program ends with, and its other readers their own.
TEST(ExitStatusTest, AnInterruptedResultCarriesTheSignalsStatus) {
    ReaderResult done;
    done.index = 0;
    done.outcome = config::RunOutcome::Success;
    ReaderResult failed;
    failed.index = 1;
    failed.outcome = config::RunOutcome::LinkFailure;
    ReaderResult stopped;
    stopped.index = 2;
    stopped.outcome = config::RunOutcome::Interrupted;
    // These are 128 plus the signal number, as a shell reports it: SIGINT 2, SIGTERM 15 and SIGHUP
    // 1.
    for (const int signalStatus : {130, 143, 129}) {
        SCOPED_TRACE(signalStatus);
        const CommandSummary summary{"load", signalStatus, true, {}, "", nullptr};
        const nlohmann::json document = CommandJson(summary, {done, failed, stopped});
        EXPECT_EQ(document["exitCode"], signalStatus);
        EXPECT_EQ(document["interrupted"], true);
        EXPECT_EQ(document["results"][0]["exitCode"], 0);
        // The reader that failed by itself keeps status 1; the signal's status must not spread to
        // it.
        EXPECT_EQ(document["results"][1]["exitCode"], 1);
        EXPECT_EQ(document["results"][2]["exitCode"], signalStatus);
        EXPECT_EQ(document["results"][2]["outcome"], "interrupted");
    }
}

TEST(FormatCheckTextTest, EveryLineWithItsKindAndTheRequestsItSends) {
    const config::ScriptCheck check = config::CheckScriptText(kEveryLineKindScript);
    const std::string text = FormatCheckText("seven.cfg", check);
    EXPECT_THAT(text, ::testing::StartsWith("line 1: Comment\n"
                                            "line 2: Send  E4 01 02 A0\n"
                                            "line 3: Send  E4 FF\n"
                                            "line 4: Recv\n"
                                            "line 5: Send  (not sendable)\n"
                                            "line 6: Other\n"
                                            "line 7: Send  E4 E4 00\n"
                                            "error: Script line 5"));
    EXPECT_THAT(text, ::testing::EndsWith(
                          "seven.cfg: 4 SEND lines, 1 error, 0 warnings; not loadable\n"));
}

TEST(CheckJsonTest, RequestsForSendableLinesAndNullForTheBrokenOne) {
    const nlohmann::json document =
        CheckJson("seven.cfg", config::CheckScriptText(kEveryLineKindScript), kExitUsage);
    EXPECT_FALSE(document["ok"].get<bool>());
    EXPECT_EQ(document["sendLines"], 4);
    ASSERT_EQ(document["lines"].size(), 7u);
    EXPECT_EQ(document["lines"][1]["request"], "E4 01 02 A0");
    EXPECT_EQ(document["lines"][2]["data"], "FF");
    // A null request marks a SEND line that cannot be sent, while a line of another kind has no
    // such key. Callers can tell the two apart only if both forms are kept.
    EXPECT_TRUE(document["lines"][4]["request"].is_null());
    EXPECT_FALSE(document["lines"][3].contains("request"));
    ASSERT_EQ(document["errors"].size(), 1u);
    EXPECT_EQ(document["errors"][0]["line"], 5);
}

}  // namespace
}  // namespace orvane::cli
