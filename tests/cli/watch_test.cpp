// The watch loop in-process, against emulator timelines on a manual clock: time passes only
// while the loop waits or a reader takes its latency, so every record's time (the clock's
// milliseconds here) and order are exact.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

#include "cli/json_output.h"
#include "cli/text_output.h"
#include "cli/watch.h"
#include "config/configuration_run.h"
#include "emulator/description.h"
#include "emulator/emulated_bus.h"
#include "link/device_link.h"
#include "link/serial_link.h"
#include "platform/null_backends.h"
#include "regex_matcher.h"
#include "test_support.h"

namespace orvane::cli {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;

// Keeps every appended line; fails from line `failAt` (1-based) on when asked.
class MemoryLog final : public platform::AppendLog {
public:
    bool Append(const std::string& line, std::string& error) override {
        if (failAt != 0 && lines.size() + 1 >= failAt) {
            error = "disk full";
            return false;
        }
        lines.push_back(line);
        return true;
    }
    std::vector<std::string> lines;
    std::size_t failAt = 0;
};

const std::string kScript = "SEND:0102\nSEND:A0\n";

// How the station learns of readers: from the monitor's announcements, or (as with polling and
// on Windows, whose monitors cannot tell what was added) by enumerating.
enum class Looking { ByEvents, ByEnumeration };

// The emulator's monitor, telling what was added only from announcement `tellFrom` on: before
// that it says it cannot tell (as after a queue overflow), or never (ByEnumeration).
class ForgetfulMonitor final : public platform::HotplugMonitor {
public:
    ForgetfulMonitor(std::unique_ptr<platform::HotplugMonitor> inner, int tellFrom)
        : inner_(std::move(inner)), tellFrom_(tellFrom) {}
    bool Wait(std::chrono::milliseconds timeout) override { return inner_->Wait(timeout); }
    std::vector<std::string> Removed() override { return inner_->Removed(); }
    std::optional<std::vector<platform::AddedInterface>> Added() override {
        auto added = inner_->Added();
        if (tellFrom_ < 0 || calls_++ < tellFrom_) return std::nullopt;
        return added;
    }

private:
    std::unique_ptr<platform::HotplugMonitor> inner_;
    int tellFrom_;
    int calls_ = 0;
};

// One emulated bus from a description, a link over it and the loop's streams, all on a
// manual clock. Report latencies pass on the same clock.
class WatchRig {
public:
    explicit WatchRig(const std::string& description) : link_(*MakeBus(description), serial_) {
        script = config::CheckScriptText(kScript);
        options.load = true;
        options.script = &script;
        io.out = &out;
        io.errors = &errors;
        io.log = &log;
        io.interruption = [this] { return clock.elapsed() >= stopAt ? 130 : 0; };
        io.timestamp = [this] {
            return "T" + std::to_string(
                             std::chrono::duration_cast<std::chrono::milliseconds>(clock.elapsed())
                                 .count());
        };
        io.clock = &clock;
        // As main does: a command stops before its next exchange once interrupted.
        link_.SetInterruptCheck([this] { return io.interruption() != 0; });
    }

    WatchSummary Run(Looking looking = Looking::ByEvents) {
        return RunTelling(looking == Looking::ByEvents ? 0 : -1);
    }
    // With the monitor telling additions from its `tellFrom`th announcement on (-1: never).
    WatchSummary RunTelling(int tellFrom) {
        ForgetfulMonitor monitor(bus_->watch(), tellFrom);
        return RunWatch(link_, monitor, options, io);
    }
    std::size_t totalOpens() const { return bus_->totalOpens(); }
    std::vector<std::string> Lines() const {
        std::vector<std::string> lines;
        std::istringstream in(out.str());
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }
    emulator::VirtualDevice& device(std::size_t i) { return bus_->device(i); }

    test_support::ManualClock clock;
    std::chrono::nanoseconds stopAt = 60s;
    config::ScriptCheck script;
    WatchOptions options;
    WatchIo io;
    std::ostringstream out;
    std::ostringstream errors;
    MemoryLog log;

private:
    emulator::EmulatedBus* MakeBus(const std::string& description) {
        test_support::TempDir dir;
        std::string error;
        bus_ = emulator::MakeEmulatedBus(dir.Write("bus.json", description), error);
        if (!bus_) ADD_FAILURE() << error;
        bus_->SetClock(clock);
        return bus_.get();
    }

    std::unique_ptr<emulator::EmulatedBus> bus_;
    link::CxComm serial_{std::make_unique<platform::NoSerialPort>()};
    link::DeviceLink link_;
};

constexpr const char* kOk = "Config Success!\t";

struct TimelineCase {
    const char* name;
    const char* description;
    bool existing;
    std::uint32_t count;
    int stopAtMs;
    std::vector<std::string> lines;
    int status;

    friend void PrintTo(const TimelineCase& c, std::ostream* os) { *os << c.name; }
};

// Every case both ways: what the station does must not depend on how it learns of readers.
class WatchTimelineTest : public ::testing::TestWithParam<std::tuple<TimelineCase, Looking>> {};

TEST_P(WatchTimelineTest, ConfiguresEachAttachmentOnceInOrder) {
    const TimelineCase& c = std::get<0>(GetParam());
    WatchRig rig(c.description);
    rig.options.existing = c.existing;
    rig.options.count = c.count;
    rig.stopAt = std::chrono::milliseconds(c.stopAtMs);
    const WatchSummary summary = rig.Run(std::get<1>(GetParam()));

    EXPECT_THAT(rig.Lines(), ElementsAreArray(c.lines)) << rig.errors.str();
    EXPECT_EQ(summary.status, c.status);
    std::uint32_t failed = 0;
    for (const std::string& line : c.lines) failed += line.find(kOk) == std::string::npos;
    EXPECT_EQ(summary.configured, c.lines.size() - failed);
    EXPECT_EQ(summary.failed, failed);
    // The log holds the same records, one JSON line each, in the same order.
    ASSERT_EQ(rig.log.lines.size(), c.lines.size());
    for (std::size_t i = 0; i < c.lines.size(); ++i) {
        const auto record = nlohmann::json::parse(rig.log.lines[i]);
        EXPECT_EQ(record["time"], c.lines[i].substr(0, c.lines[i].find('\t')));
        EXPECT_EQ(record["exitCode"], c.lines[i].find(kOk) == std::string::npos ? 1 : 0);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WatchTimelineTest,
    ::testing::Combine(
        ::testing::Values(
            TimelineCase{"OneByOne",
                         R"({"devices": [{"path": "a", "product": "A", "attachAtMs": 100},
                                     {"path": "b", "product": "B", "attachAtMs": 300,
                                      "identification": "B-1"}]})",
                         false,
                         2,
                         60000,
                         {"T100\ta\tA\tTOLVO-EMU V2.0\tConfig Success!\t",
                          "T300\tb\tB\tB-1\tConfig Success!\t"},
                         0},
            // Same-named readers are told apart by their paths: both are configured.
            TimelineCase{"TwoAtOnceWithOneName",
                         R"({"devices": [{"path": "a", "product": "Twin", "attachAtMs": 100},
                                     {"path": "b", "product": "Twin", "attachAtMs": 100}]})",
                         false,
                         0,
                         1000,
                         {"T100\ta\tTwin\tTOLVO-EMU V2.0\tConfig Success!\t",
                          "T100\tb\tTwin\tTOLVO-EMU V2.0\tConfig Success!\t"},
                         130},
            // A reader attached at the start is left alone; plugged in again it is new.
            TimelineCase{
                "ThereAtTheStartThenReplugged",
                R"({"devices": [{"path": "x", "identification": "FIRST", "detachAtMs": 200},
                                     {"path": "x", "identification": "SECOND", "attachAtMs": 400}]})",
                false,
                0,
                1000,
                {"T400\tx\tTolvo Reader\tSECOND\tConfig Success!\t"},
                130},
            TimelineCase{
                "ExistingTakesTheReadersThereAtTheStart",
                R"({"devices": [{"path": "x", "identification": "FIRST", "detachAtMs": 200},
                                     {"path": "x", "identification": "SECOND", "attachAtMs": 400}]})",
                true,
                0,
                1000,
                {"T0\tx\tTolvo Reader\tFIRST\tConfig Success!\t",
                 "T400\tx\tTolvo Reader\tSECOND\tConfig Success!\t"},
                130},
            // Pulled out in mid-load (each report takes 10 ms): that reader fails, the one
            // plugged in beside it is still configured.
            TimelineCase{"OneRemovedMidRunFailsAndTheOtherGoesOn",
                         R"({"devices": [{"path": "a", "attachAtMs": 100, "detachAtMs": 150,
                                      "latencyMs": 10},
                                     {"path": "b", "attachAtMs": 100}]})",
                         false,
                         2,
                         60000,
                         {"T150\ta\tTolvo Reader\tTOLVO-EMU V2.0\tConfig Failure! (Write script "
                          "failure!)\treader gone (a)",
                          "T150\tb\tTolvo Reader\tTOLVO-EMU V2.0\tConfig Success!\t"},
                         1},
            TimelineCase{"AFailingReaderDoesNotStopTheOthers",
                         R"({"devices": [{"path": "a", "attachAtMs": 100,
                                      "faults": [{"exchange": 3, "kind": "refused-fetch"}]},
                                     {"path": "b", "attachAtMs": 200}]})",
                         false,
                         2,
                         60000,
                         {"T100\ta\tTolvo Reader\tTOLVO-EMU V2.0\tConfig Failure! (Write script "
                          "failure!)\tno answer",
                          "T200\tb\tTolvo Reader\tTOLVO-EMU V2.0\tConfig Success!\t"},
                         1},
            // ScriptEnd unanswered: the line says so, not the identification the status line
            // kept.
            TimelineCase{"AnUnacknowledgedScriptEndIsNamed",
                         R"({"devices": [{"path": "a", "attachAtMs": 100,
                                      "faults": [{"exchange": 5, "kind": "refused-fetch"}]}]})",
                         false,
                         1,
                         60000,
                         {"T100\ta\tTolvo Reader\tTOLVO-EMU V2.0\tConfig Failure! (ScriptEnd not "
                          "acknowledged)\tno answer"},
                         1},
            // --count ends after that many readers, even with another one waiting.
            TimelineCase{"CountEndsAfterNReaders",
                         R"({"devices": [{"path": "a", "attachAtMs": 100},
                                     {"path": "b", "attachAtMs": 100}]})",
                         false,
                         1,
                         60000,
                         {"T100\ta\tTolvo Reader\tTOLVO-EMU V2.0\tConfig Success!\t"},
                         0},
            // Unplugged and plugged in again onto the same path while another reader was being
            // configured: the path never looked vacant to an enumeration, yet it is new.
            TimelineCase{"ReplugOntoTheSamePathDuringAnotherRun",
                         R"({"devices": [{"path": "a", "attachAtMs": 100, "latencyMs": 10},
                                     {"path": "x", "identification": "FIRST", "detachAtMs": 120},
                                     {"path": "x", "identification": "SECOND", "attachAtMs": 150}]})",
                         false,
                         2,
                         60000,
                         {"T200	a	Tolvo Reader	TOLVO-EMU V2.0	Config Success!	",
                          "T200	x	Tolvo Reader	SECOND	Config Success!	"},
                         0},
            TimelineCase{"InterruptedWhileWaiting",
                         R"({"devices": [{"path": "a"}]})",
                         false,
                         0,
                         2500,
                         {},
                         130},
            // A node that cannot be opened at first (its permissions not set yet) is tried again
            // and configured once it opens; one that never opens fails after the grace.
            TimelineCase{"OpenedOnceItsPermissionsAreSet",
                         R"({"devices": [{"path": "p", "attachAtMs": 100, "detachAtMs": 400,
                                      "openError": "permission"},
                                     {"path": "p", "attachAtMs": 400},
                                     {"path": "q", "attachAtMs": 100, "openError": "permission"}]})",
                         false,
                         2,
                         60000,
                         {"T400\tp\tTolvo Reader\tTOLVO-EMU V2.0\tConfig Success!\t",
                          // Never opened, yet named (by its enumerated product string) and failed
                          // with the command's own text, as every other row.
                          "T2100\tq\tTolvo Reader\t\tConfig Failure!\taccess denied (permission "
                          "denied: q)"},
                         1}),
        ::testing::Values(Looking::ByEvents, Looking::ByEnumeration)),
    [](const ::testing::TestParamInfo<std::tuple<TimelineCase, Looking>>& info) {
        return std::string(std::get<0>(info.param).name) +
               (std::get<1>(info.param) == Looking::ByEvents ? "_ByEvents" : "_ByEnumeration");
    });

TEST(WatchTest, SetIntervalThenLoadEachReaderAndTheJsonRecord) {
    WatchRig rig(R"({"devices": [{"path": "a", "product": "R\u00e9", "attachAtMs": 5}]})");
    rig.options.interval = config::KeyInterval(25);
    rig.options.count = 1;
    rig.options.json = true;
    EXPECT_EQ(rig.Run().status, 0);
    const auto reader = rig.device(0).reader();
    EXPECT_EQ(reader.keyInterval(), 25);
    EXPECT_EQ(reader.storedScript().size(), 2u);
    ASSERT_EQ(rig.Lines().size(), 1u);
    EXPECT_EQ(rig.Lines()[0],
              R"({"time":"T5","path":"a","name":"Ré","identification":"TOLVO-EMU V2.0",)"
              R"("outcome":"success","exitCode":0,"statuses":["Set Time Success!",)"
              R"("TOLVO-EMU V2.0","TOLVO-EMU V2.0\r\nConfig Success!"],)"
              R"("messages":["Config Success!"],"reason":null,"warnings":[]})");
    EXPECT_EQ(rig.log.lines, rig.Lines());
}

TEST(WatchTest, AnInterruptionInMidLoadEndsTheRunWithoutScriptEnd) {
    // 10 ms per report: the interruption comes while the reader attached at 100 ms is loaded.
    WatchRig rig(R"({"devices": [{"path": "a", "attachAtMs": 100, "latencyMs": 10},
                                  {"path": "b", "attachAtMs": 100}]})");
    rig.stopAt = 150ms;
    const WatchSummary summary = rig.Run();
    EXPECT_EQ(summary.status, 130);
    EXPECT_TRUE(summary.interrupted);
    ASSERT_EQ(rig.log.lines.size(), 1u);
    const auto record = nlohmann::json::parse(rig.log.lines[0]);
    EXPECT_EQ(record["outcome"], "interrupted");
    EXPECT_EQ(record["exitCode"], 130);
    EXPECT_TRUE(rig.device(0).reader().storedScript().empty()) << "no ScriptEnd was sent";
    EXPECT_TRUE(rig.device(1).reader().requests().empty()) << "the next reader was not begun";
}

TEST(WatchTest, ALogThatCannotKeepARecordStopsTheStation) {
    WatchRig rig(R"({"devices": [{"path": "a", "attachAtMs": 100},
                                  {"path": "b", "attachAtMs": 200}]})");
    rig.log.failAt = 1;
    const WatchSummary summary = rig.Run();
    EXPECT_EQ(summary.status, 1);
    EXPECT_TRUE(summary.logFailed);
    EXPECT_EQ(StopReason(summary), "the log could not keep a record");
    EXPECT_EQ(rig.Lines().size(), 1u);
    EXPECT_THAT(rig.errors.str(), HasSubstr("disk full"));
    EXPECT_TRUE(rig.device(1).reader().requests().empty());
}

// On a terminal: the waiting line, then while a reader is configured a bar that names it, wiped
// for its record, then the waiting line again.
TEST(WatchTest, TheWaitingLineGivesWayToTheReadersProgressAndComesBack) {
    WatchRig rig(R"({"devices": [{"path": "a", "attachAtMs": 100}]})");
    rig.io.waiting = &rig.out;
    rig.stopAt = 3s;
    rig.Run();
    const std::string clear = "\r\033[K";
    const std::string label = "Configuring Tolvo Reader (a) ";
    const std::string wipe =
        "\r" + std::string(label.size() + ProgressBar(2, 2).size(), ' ') + "\r";
    EXPECT_EQ(rig.out.str(), "\rWaiting for readers... 0 configured, 0 failed\033[K" + clear +
                                 "\r" + label + ProgressBar(0, 2) + "\r" + label +
                                 ProgressBar(1, 2) + "\r" + label + ProgressBar(2, 2) + wipe +
                                 "T100\ta\tTolvo Reader\tTOLVO-EMU V2.0\tConfig Success!\t\n"
                                 "\rWaiting for readers... 1 configured, 0 failed\033[K" +
                                 clear);
}

// Attached at the start means every reader there when watching begins, not just the 16 the
// table holds: removing some of them lets the others into the table, which must not make them
// new.
TEST(WatchTest, ReadersBeyondTheTableAtTheStartAreAttachedAtTheStartToo) {
    std::string devices;
    for (int i = 0; i < 20; ++i) {
        devices += std::string(i == 0 ? "" : ",") + R"({"path": "emu:)" + std::to_string(i) + "\"" +
                   (i < 6 ? R"(, "detachAtMs": 800)" : "") + "}";
    }
    WatchRig rig(R"({"devices": [)" + devices + R"(, {"path": "late", "attachAtMs": 1000}]})");
    rig.stopAt = 2s;
    const WatchSummary summary = rig.Run();
    EXPECT_THAT(rig.Lines(), ElementsAreArray({"T1000\tlate\tTolvo Reader\tTOLVO-EMU V2.0\tConfig "
                                               "Success!\t"}));
    EXPECT_EQ(summary.configured, 1u);
    for (std::size_t i = 6; i < 20; ++i) {
        EXPECT_TRUE(rig.device(i).reader().requests().empty()) << "emu:" << i << " was configured";
    }
}

// A reader that answered ReadIdent with nothing has the empty identification; one that never
// answered has none (null in JSON, an empty field in text).
TEST(WatchTest, AnEmptyIdentificationIsNotAMissingOne) {
    WatchRig rig(R"({"devices": [{"path": "a", "attachAtMs": 10, "identification": ""},
                                  {"path": "b", "attachAtMs": 20,
                                   "faults": [{"exchange": 1, "kind": "refused-fetch"}]}]})");
    rig.options.count = 2;
    rig.options.json = true;
    rig.Run();
    ASSERT_EQ(rig.Lines().size(), 2u);
    const auto answered = nlohmann::json::parse(rig.Lines()[0]);
    EXPECT_EQ(answered["identification"], "");
    const auto silent = nlohmann::json::parse(rig.Lines()[1]);
    EXPECT_TRUE(silent["identification"].is_null()) << silent.dump();
    // The warning says what happened: ScriptBegin was never sent, not that it was refused.
    EXPECT_EQ(silent["warnings"], nlohmann::json::array({config::kWarningScriptBeginNotSent}));
}

// A stream whose writes fail from the first one on, as a pipe whose reader went away.
class ClosedPipe final : public std::streambuf {
protected:
    int_type overflow(int_type) override { return traits_type::eof(); }
    std::streamsize xsputn(const char*, std::streamsize) override { return 0; }
};

// Nobody reads the outcome lines any more: the station ends after the current reader, whose
// record is still logged, instead of configuring readers nobody sees.
TEST(WatchTest, AStationWhoseOutputWentAwayStopsAfterTheCurrentReader) {
    WatchRig rig(R"({"devices": [{"path": "a", "attachAtMs": 100},
                                  {"path": "b", "attachAtMs": 200}]})");
    ClosedPipe pipe;
    std::ostream gone(&pipe);
    rig.io.out = &gone;
    const WatchSummary summary = rig.Run();
    EXPECT_EQ(summary.status, 1);
    EXPECT_TRUE(summary.outputGone);
    EXPECT_EQ(StopReason(summary), "the output went away");
    ASSERT_EQ(rig.log.lines.size(), 1u) << "the record of the current reader is kept";
    EXPECT_TRUE(rig.device(1).reader().requests().empty()) << "b was never begun";
}

// Warnings name their reader: several are configured one after another.
TEST(WatchTest, WarningsNameTheReaderTheyAreAbout) {
    WatchRig rig(R"({"devices": [{"path": "emu:a", "attachAtMs": 10,
                                   "faults": [{"exchange": 2, "kind": "refused-fetch"}]}]})");
    rig.options.count = 1;
    rig.Run();
    EXPECT_THAT(
        rig.errors.str(),
        HasSubstr("emu:a: warning: " + std::string(config::kWarningScriptBeginUnacknowledged)));
}

// An announced reader is opened once, for its command; the devices announced beside it
// (another vendor's keyboard, the reader's own keyboard collection) are never opened.
TEST(WatchTest, EachAnnouncedReaderIsOpenedOnceAndNothingElseIs) {
    WatchRig rig(R"({"devices": [
        {"path": "kbd", "productId": "0x2000", "usagePage": "0x01", "usage": "0x06",
         "attachAtMs": 100},
        {"path": "keys", "usagePage": "0x01", "usage": "0x06", "attachAtMs": 100},
        {"path": "a", "attachAtMs": 100},
        {"path": "b", "attachAtMs": 300}]})");
    rig.options.count = 2;
    EXPECT_EQ(rig.Run().status, 0);
    EXPECT_THAT(rig.Lines(),
                ElementsAreArray({"T100\ta\tTolvo Reader\tTOLVO-EMU V2.0\tConfig Success!\t",
                                  "T300\tb\tTolvo Reader\tTOLVO-EMU V2.0\tConfig Success!\t"}));
    EXPECT_EQ(rig.totalOpens(), 2u) << "one open per reader, none for the keyboards";
}

// The table holds 16 readers; a station configures every reader, one by one.
TEST(WatchTest, ExistingReadersBeyondTheTableAreConfiguredToo) {
    for (const Looking looking : {Looking::ByEvents, Looking::ByEnumeration}) {
        SCOPED_TRACE(looking == Looking::ByEvents ? "by events" : "by enumeration");
        std::string devices;
        for (int i = 0; i < 18; ++i) {
            devices +=
                std::string(i == 0 ? "" : ",") + R"({"path": "r)" + std::to_string(i) + "\"}";
        }
        WatchRig rig(R"({"devices": [)" + devices + "]}");
        rig.options.existing = true;
        rig.options.count = 18;
        EXPECT_EQ(rig.Run(looking).status, 0);
        EXPECT_EQ(rig.Lines().size(), 18u);
        for (std::size_t i = 0; i < 18; ++i) {
            EXPECT_EQ(rig.device(i).reader().storedScript().size(), 2u) << "r" << i;
        }
    }
}

// A monitor that lost announcements (its queue overflowed) makes the station enumerate once;
// no reader is missed, and none is configured twice.
TEST(WatchTest, LostAnnouncementsAreMadeUpForByOneEnumeration) {
    WatchRig rig(R"({"devices": [{"path": "a", "attachAtMs": 100},
                                  {"path": "b", "attachAtMs": 300}]})");
    rig.options.count = 2;
    EXPECT_EQ(rig.RunTelling(1).status, 0);
    EXPECT_THAT(rig.Lines(),
                ElementsAreArray({"T100\ta\tTolvo Reader\tTOLVO-EMU V2.0\tConfig Success!\t",
                                  "T300\tb\tTolvo Reader\tTOLVO-EMU V2.0\tConfig Success!\t"}));
}

// What the station rehearses before its first wait (a reader of its own announced, discovered
// and configured) reaches neither the real bus nor any output.
TEST(WatchTest, TheRehearsalBeforeWaitingLeavesTheStationAlone) {
    WatchRig rig(R"({"devices": [{"path": "here", "identification": "HERE"}]})");
    rig.options.interval = config::KeyInterval(40);
    rig.stopAt = 0ms;
    const WatchSummary summary = rig.Run();
    EXPECT_EQ(summary.configured + summary.failed, 0u);
    EXPECT_EQ(rig.out.str(), "");
    EXPECT_EQ(rig.errors.str(), "");
    EXPECT_TRUE(rig.log.lines.empty());
    EXPECT_EQ(rig.totalOpens(), 1u) << "only the station's own look at the reader there";
    EXPECT_FALSE(rig.device(0).reader().keyInterval().has_value());
    EXPECT_TRUE(rig.device(0).reader().requests().empty());
}

TEST(WatchTest, Iso8601LocalTimeHasMillisecondsAndAnOffsetWithAColon) {
    const std::string text = Iso8601LocalTime(std::chrono::system_clock::time_point(1234ms));
    EXPECT_THAT(
        text,
        orvane::test_support::MatchesWholly(
            R"(19[67][0-9]-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}\.234[-+][0-9]{2}:[0-9]{2})"));
}

}  // namespace
}  // namespace orvane::cli
