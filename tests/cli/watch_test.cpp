// The watch loop in-process, against emulator timelines on a manual clock: time passes only
// while the loop waits or a reader takes its latency, so every record's time (the clock's
// milliseconds here) and order are exact.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "cli/json_output.h"
#include "cli/watch.h"
#include "emulator/description.h"
#include "emulator/emulated_bus.h"
#include "link/device_table.h"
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
        io.now = [this] { return clock.now(); };
        // As main does: a command stops before its next exchange once interrupted.
        link_.SetInterruptCheck([this] { return io.interruption() != 0; });
    }

    WatchSummary Run() {
        auto monitor = bus_->watch();
        return RunWatch(link_, *monitor, options, io);
    }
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
        bus_->SetClock({[this] { return clock.now(); },
                        [this](std::chrono::nanoseconds d) { clock.sleep(d); }});
        bus_->SetSleeper([this](std::chrono::microseconds d) { clock.sleep(d); });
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

class WatchTimelineTest : public ::testing::TestWithParam<TimelineCase> {};

TEST_P(WatchTimelineTest, ConfiguresEachAttachmentOnceInOrder) {
    const TimelineCase& c = GetParam();
    WatchRig rig(c.description);
    rig.options.existing = c.existing;
    rig.options.count = c.count;
    rig.stopAt = std::chrono::milliseconds(c.stopAtMs);
    const WatchSummary summary = rig.Run();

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
    ::testing::Values(
        TimelineCase{"OneByOne",
                     R"({"devices": [{"path": "a", "product": "A", "attachAtMs": 100},
                                     {"path": "b", "product": "B", "attachAtMs": 300,
                                      "identification": "B-1"}]})",
                     false, 2, 60000,
                     {"T100\ta\tA\tTOLVO-EMU V2.0\tConfig Success!\t",
                      "T300\tb\tB\tB-1\tConfig Success!\t"},
                     0},
        // Same-named readers are told apart by their paths: both are configured.
        TimelineCase{"TwoAtOnceWithOneName",
                     R"({"devices": [{"path": "a", "product": "Twin", "attachAtMs": 100},
                                     {"path": "b", "product": "Twin", "attachAtMs": 100}]})",
                     false, 0, 1000,
                     {"T100\ta\tTwin\tTOLVO-EMU V2.0\tConfig Success!\t",
                      "T100\tb\tTwin\tTOLVO-EMU V2.0\tConfig Success!\t"},
                     130},
        // A reader attached at the start is left alone; plugged in again it is new.
        TimelineCase{"ThereAtTheStartThenReplugged",
                     R"({"devices": [{"path": "x", "identification": "FIRST", "detachAtMs": 200},
                                     {"path": "x", "identification": "SECOND", "attachAtMs": 400}]})",
                     false, 0, 1000, {"T400\tx\tTolvo Reader\tSECOND\tConfig Success!\t"}, 130},
        TimelineCase{"ExistingTakesTheReadersThereAtTheStart",
                     R"({"devices": [{"path": "x", "identification": "FIRST", "detachAtMs": 200},
                                     {"path": "x", "identification": "SECOND", "attachAtMs": 400}]})",
                     true, 0, 1000,
                     {"T0\tx\tTolvo Reader\tFIRST\tConfig Success!\t",
                      "T400\tx\tTolvo Reader\tSECOND\tConfig Success!\t"},
                     130},
        // Pulled out in mid-load (each report takes 10 ms): that reader fails, the one
        // plugged in beside it is still configured.
        TimelineCase{"OneRemovedMidRunFailsAndTheOtherGoesOn",
                     R"({"devices": [{"path": "a", "attachAtMs": 100, "detachAtMs": 150,
                                      "latencyMs": 10},
                                     {"path": "b", "attachAtMs": 100}]})",
                     false, 2, 60000,
                     {"T150\ta\tTolvo Reader\tTOLVO-EMU V2.0\tConfig Failure! (Write script "
                      "failure!)\treader gone (a)",
                      "T150\tb\tTolvo Reader\tTOLVO-EMU V2.0\tConfig Success!\t"},
                     1},
        TimelineCase{"AFailingReaderDoesNotStopTheOthers",
                     R"({"devices": [{"path": "a", "attachAtMs": 100,
                                      "faults": [{"exchange": 3, "kind": "refused-fetch"}]},
                                     {"path": "b", "attachAtMs": 200}]})",
                     false, 2, 60000,
                     {"T100\ta\tTolvo Reader\tTOLVO-EMU V2.0\tConfig Failure! (Write script "
                      "failure!)\tno answer",
                      "T200\tb\tTolvo Reader\tTOLVO-EMU V2.0\tConfig Success!\t"},
                     1},
        // --count ends after that many readers, even with another one waiting.
        TimelineCase{"CountEndsAfterNReaders",
                     R"({"devices": [{"path": "a", "attachAtMs": 100},
                                     {"path": "b", "attachAtMs": 100}]})",
                     false, 1, 60000, {"T100\ta\tTolvo Reader\tTOLVO-EMU V2.0\tConfig Success!\t"},
                     0},
        // Unplugged and plugged in again onto the same path while another reader was being
        // configured: the path never looked vacant to an enumeration, yet it is new.
        TimelineCase{"ReplugOntoTheSamePathDuringAnotherRun",
                     R"({"devices": [{"path": "a", "attachAtMs": 100, "latencyMs": 10},
                                     {"path": "x", "identification": "FIRST", "detachAtMs": 120},
                                     {"path": "x", "identification": "SECOND", "attachAtMs": 150}]})",
                     false, 2, 60000,
                     {"T200	a	Tolvo Reader	TOLVO-EMU V2.0	Config Success!	",
                      "T200	x	Tolvo Reader	SECOND	Config Success!	"},
                     0},
        TimelineCase{"InterruptedWhileWaiting", R"({"devices": [{"path": "a"}]})", false, 0, 2500,
                     {}, 130},
        // A node that cannot be opened at first (its permissions not set yet) is tried again
        // and configured once it opens; one that never opens fails after the grace.
        TimelineCase{"OpenedOnceItsPermissionsAreSet",
                     R"({"devices": [{"path": "p", "attachAtMs": 100, "detachAtMs": 400,
                                      "openError": "permission"},
                                     {"path": "p", "attachAtMs": 400},
                                     {"path": "q", "attachAtMs": 100, "openError": "permission"}]})",
                     false, 2, 60000,
                     {"T400\tp\tTolvo Reader\tTOLVO-EMU V2.0\tConfig Success!\t",
                      "T2100\tq\t\t\tlink failure\taccess denied (permission denied: q)"},
                     1}),
    [](const ::testing::TestParamInfo<TimelineCase>& info) { return info.param.name; });

TEST(WatchTest, SetIntervalThenLoadEachReaderAndTheJsonRecord) {
    WatchRig rig(R"({"devices": [{"path": "a", "product": "R\u00e9", "attachAtMs": 5}]})");
    rig.options.interval = 25;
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
    EXPECT_EQ(rig.Lines().size(), 1u);
    EXPECT_THAT(rig.errors.str(), HasSubstr("disk full"));
    EXPECT_TRUE(rig.device(1).reader().requests().empty());
}

TEST(WatchTest, TheWaitingLineIsRedrawnAndClearedBeforeEachRecord) {
    WatchRig rig(R"({"devices": [{"path": "a", "attachAtMs": 100}]})");
    rig.io.waiting = &rig.out;
    rig.stopAt = 3s;
    rig.Run();
    const std::string clear = "\r\033[K";
    EXPECT_EQ(rig.out.str(),
              "\rWaiting for readers... 0 configured, 0 failed\033[K" + clear +
                  "T100\ta\tTolvo Reader\tTOLVO-EMU V2.0\tConfig Success!\t\n"
                  "\rWaiting for readers... 1 configured, 0 failed\033[K" + clear);
}

TEST(WatchTest, Iso8601LocalTimeHasMillisecondsAndAnOffsetWithAColon) {
    const std::string text = Iso8601LocalTime(std::chrono::system_clock::time_point(1234ms));
    EXPECT_THAT(text, orvane::test_support::MatchesWholly(
                          R"(19[67][0-9]-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}\.234[-+][0-9]{2}:[0-9]{2})"));
}

}  // namespace
}  // namespace orvane::cli
