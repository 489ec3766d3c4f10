/*
 * Tests an emulated HID card reader from the host's side, from single commands up to whole device
 * timelines. Requests are encoded into output reports, sent through an opened handle, and the one
 * input report fetched afterwards is sorted into an Outcome, which the assertions compare. The bus
 * tests share a fixture whose clock records waits, so latency is measured without sleeping.
 * Description tests write JSON to a scratch folder and check the loaded configs or the error text.
 * Timeline tests build a bus from such JSON and move a manual clock, which must outlive the bus.
 */
#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "emulator/description.h"
#include "emulator/emulated_bus.h"
#include "emulator/virtual_reader.h"
#include "link/hid_frame.h"
#include "test_support.h"

namespace orvane::emulator {
namespace {

using link::Report;
using platform::HidDevice;
using platform::OpenErrorKind;
using test_support::Bytes;
using namespace std::chrono_literals;

// The smallest request the tests use: one payload byte makes the five-byte frame 00 04 00 F1 F5,
// which fits a single report. It adds nothing to the script, so tests can send it before or after
// a script write without disturbing what they check there.
const Bytes kReadIdent = {0xF1};

// Builds a payload of one command byte and 255 data bytes, the largest request used here. The data
// follows i * 7 modulo 256, so neighbouring bytes differ and a lost, repeated or swapped report
// changes the assembled request. For example, request[134] is 938 modulo 256, which is 0xAA.
Bytes ScriptWrite255() {
    Bytes request(256);
    request[0] = 0xE4;
    for (std::size_t i = 1; i < request.size(); ++i) {
        request[i] = static_cast<std::uint8_t>(i * 7);
    }
    return request;
}

// What one exchange looked like from the host's side.
enum class Outcome {
    Answered,     // every report accepted, a response with a good checksum fetched
    BadChecksum,  // every report accepted, a response fetched whose checksum is wrong
    NoAnswer,     // every report accepted, but the fetch failed
    SendRefused,  // an output report was refused (and the fetch after it failed)
};

// Used in failure messages, where an enum class would otherwise print as a bare number. The switch
// has no default, so a compiler that checks enum switches can point out an enumerator added
// without a name; the final return only covers values outside the enumeration.
const char* Name(Outcome o) {
    switch (o) {
        case Outcome::Answered: return "Answered";
        case Outcome::BadChecksum: return "BadChecksum";
        case Outcome::NoAnswer: return "NoAnswer";
        case Outcome::SendRefused: return "SendRefused";
    }
    return "?";
}

struct Result {
    Outcome outcome = Outcome::NoAnswer;
    // Stays empty for NoAnswer and SendRefused, because SendAndFetch returns before decoding in
    // those cases.
    Bytes payload;  // for Answered and BadChecksum
};

// Sends `reports` until one is refused, then always tries one fetch.
Result SendAndFetch(HidDevice& device, const std::vector<Report>& reports) {
    // Takes ready-made reports rather than a request, so a test can damage a report after encoding
    // and before sending. It works on any HidDevice and leaves the handle open, so several
    // exchanges can follow one another on the same handle.
    Result result;
    bool allSent = true;
    for (const Report& report : reports) {
        if (!device.setOutputReport(report)) {
            allSent = false;
            break;
        }
    }
    Report in{};
    // The fetch happens even after a refused report. It checks that a partial request gets no
    // answer, and it closes the exchange: a fetch abandons an incomplete frame, so the next report
    // sent starts a new one instead of being appended to the old.
    const bool fetched = device.getInputReport(in);
    if (!allSent) {
        EXPECT_FALSE(fetched) << "a dropped frame must not be answered";
        result.outcome = Outcome::SendRefused;
        return result;
    }
    if (!fetched) {
        result.outcome = Outcome::NoAnswer;
        return result;
    }
    // The buffer has the size of the largest response payload, and only the first payloadLength
    // bytes are copied into the result below, so the zero fill never shows up as payload.
    std::uint8_t out[link::kMaxResponsePayload] = {};
    const auto decoded = link::DecodeResponse(in, out);
    // Outcome has no value for a bad length. Without this check such a response would pass as
    // BadChecksum, because the next statement gives that name to every status other than Ok.
    EXPECT_NE(decoded.status, link::ResponseStatus::BadLength);
    result.outcome =
        decoded.status == link::ResponseStatus::Ok ? Outcome::Answered : Outcome::BadChecksum;
    result.payload.assign(out, out + decoded.payloadLength);
    return result;
}

Result Exchange(HidDevice& device, const Bytes& request) {
    return SendAndFetch(device, link::EncodeRequest(request));
}

// A manual clock that records every wait.
class RecordingClock final : public common::ManualClock {
public:
    void sleepUntil(TimePoint until) override {
        // The wait is measured before the base call, because that call may move now() and the
        // distance to the deadline would be lost. Recording in microseconds keeps fractions of a
        // millisecond, such as a 2.5 ms latency, exact.
        waits.push_back(std::chrono::duration_cast<std::chrono::microseconds>(until - now()));
        ManualClock::sleepUntil(until);
    }
    std::vector<std::chrono::microseconds> waits;
};

// A bus whose clock records every wait instead of sleeping.
class EmulatorTest : public ::testing::Test {
protected:
    // The constructor body runs after all members exist, so the clock is ready when the bus
    // receives it. The bus goes on using this clock object rather than a copy, which is why later
    // waits appear in the recorded list.
    EmulatorTest() { bus.SetClock(clock); }

    // Opens by the path in the device's config, so it follows the same lookup as a host would. A
    // failed open is reported with EXPECT, which does not stop the test: the caller then gets
    // whatever device pointer the bus returned.
    std::unique_ptr<HidDevice> Open(const VirtualDevice& device) {
        auto result = bus.open(device.config().path);
        EXPECT_EQ(result.error, OpenErrorKind::None) << result.message;
        return std::move(result.device);
    }

    // Declaration order matters here. The clock comes before the bus, so it is built first and
    // destroyed last, and the bus never holds a clock that is already gone. The waits reference
    // must also follow the clock it is bound to.
    RecordingClock clock;
    EmulatedBus bus;
    std::vector<std::chrono::microseconds>& waits = clock.waits;
};

// --- the reader ---------------------------------------------------------------------------

TEST(VirtualReaderTest, AnswersReadIdentWithZeroFramedIdentification) {
    VirtualReader reader("V1.0");
    EXPECT_EQ(reader.Handle({0xF1}), (Bytes{0x00, 'V', '1', '.', '0', 0x00}));

    // The answer must fit one input report (60 payload bytes): the text is cut to 58 bytes.
    VirtualReader wordy(std::string(70, 'x'));
    // Seventy characters and two framing zeros would need 72 bytes. The reader keeps both zeros
    // and shortens the text, so the end marker survives: 1 + 58 + 1 = 60.
    const Bytes answer = wordy.Handle({0xF1});
    ASSERT_EQ(answer.size(), 60u);
    EXPECT_EQ(answer.front(), 0x00);
    EXPECT_EQ(answer.back(), 0x00);
    EXPECT_EQ(std::count(answer.begin(), answer.end(), 'x'), 58);
}

TEST(VirtualReaderTest, KeepsIntervalAndSeparatesPendingFromStoredScript) {
    VirtualReader reader;
    // No interval has been set yet, and that is kept apart from an interval of zero by an empty
    // optional.
    EXPECT_FALSE(reader.keyInterval().has_value());
    EXPECT_EQ(reader.Handle({0xE2, 0x14, 0x00, 0x00}), (Bytes{0xE2, 0x00}));
    EXPECT_EQ(reader.keyInterval(), 0x14);

    // Walks through one complete script run: 0xE3 opens it, each 0xE4 appends its bytes without
    // the command byte, and 0xE5 moves the pending list to the stored one and closes the run. The
    // two writes stay separate entries, so the boundaries between writes can be checked as well as
    // the bytes.
    EXPECT_EQ(reader.Handle({0xE3, 0xA5, 0x01}), (Bytes{0xE3, 0x00}));
    EXPECT_TRUE(reader.scriptOpen());
    reader.Handle({0xE4, 0x33, 0x22, 0x00});
    reader.Handle({0xE4, 0x01});
    EXPECT_EQ(reader.pendingScript(), (std::vector<Bytes>{{0x33, 0x22, 0x00}, {0x01}}));
    EXPECT_TRUE(reader.storedScript().empty()) << "nothing is stored before ScriptEnd";

    EXPECT_EQ(reader.Handle({0xE5, 0xA5, 0x01}), (Bytes{0xE5, 0x00}));
    EXPECT_FALSE(reader.scriptOpen());
    EXPECT_EQ(reader.storedScript(), (std::vector<Bytes>{{0x33, 0x22, 0x00}, {0x01}}));
    EXPECT_TRUE(reader.pendingScript().empty());

    // A run that never ends leaves the stored script alone.
    reader.Handle({0xE3, 0xA5, 0x01});
    reader.Handle({0xE4, 0x09});
    EXPECT_EQ(reader.storedScript(), (std::vector<Bytes>{{0x33, 0x22, 0x00}, {0x01}}));
    EXPECT_EQ(reader.pendingScript(), (std::vector<Bytes>{{0x09}}));

    EXPECT_EQ(reader.Handle({0x42}), (Bytes{0x42, 0x00})) << "unknown commands are answered";
    // The log holds every request since construction, the unknown one included: one E2, two E3,
    // three E4, one E5 and one 42 make eight.
    EXPECT_EQ(reader.requests().size(), 8u);
    EXPECT_EQ(reader.requests()[0], (Bytes{0xE2, 0x14, 0x00, 0x00}));
}

// --- frames over reports ------------------------------------------------------------------

TEST_F(EmulatorTest, ReadIdentRoundTripIsRecordedInTraffic) {
    auto& device = bus.Add({.identification = "EMU-1"});
    auto handle = Open(device);
    const Result result = Exchange(*handle, kReadIdent);
    ASSERT_EQ(result.outcome, Outcome::Answered);
    EXPECT_EQ(result.payload, (Bytes{0x00, 'E', 'M', 'U', '-', '1', 0x00}));

    // One exchange of a short request leaves exactly two entries, the output report followed by
    // the input report. Both are kept as whole raw reports with padding, so the first can be
    // compared byte for byte with a fresh encoding of the same request.
    ASSERT_EQ(device.traffic().size(), 2u);
    EXPECT_TRUE(device.traffic()[0].output);
    const Report sent = link::EncodeRequest(kReadIdent)[0];
    EXPECT_EQ(device.traffic()[0].report, Bytes(sent.begin(), sent.end()));
    EXPECT_FALSE(device.traffic()[1].output);
    EXPECT_EQ(device.traffic()[1].report.size(), platform::kReportSize);
    EXPECT_EQ(device.exchanges(), 1u);
}

TEST_F(EmulatorTest, AssemblesA256ByteRequestFromFiveReports) {
    auto& device = bus.Add({});
    auto handle = Open(device);
    const Bytes request = ScriptWrite255();
    const auto reports = link::EncodeRequest(request);
    // The frame adds four bytes to the payload: two for the length, one reserved and one checksum.
    // A 256-byte request thus takes 260 bytes, and at 64 per report four reports carry 256 of them
    // and a fifth the last four.
    ASSERT_EQ(reports.size(), 5u);

    const Result result = SendAndFetch(*handle, reports);
    ASSERT_EQ(result.outcome, Outcome::Answered);
    EXPECT_EQ(result.payload, (Bytes{0xE4, 0x00}));
    ASSERT_EQ(device.reader().requests().size(), 1u);
    EXPECT_EQ(device.reader().requests()[0], request);
    // The reader takes the write although no 0xE3 came first. The fault tests rely on this: they
    // send a lone script write and use the pending list to see whether it arrived.
    ASSERT_EQ(device.reader().pendingScript().size(), 1u);
    EXPECT_EQ(device.reader().pendingScript()[0], Bytes(request.begin() + 1, request.end()));
    EXPECT_EQ(device.exchanges(), 1u) << "five reports of one frame are one exchange";
}

TEST_F(EmulatorTest, FetchWithoutAnswerFailsAndAbandonsAnIncompleteRequest) {
    auto& device = bus.Add({});
    auto handle = Open(device);
    Report in{};
    EXPECT_FALSE(handle->getInputReport(in)) << "nothing was asked";

    const auto reports = link::EncodeRequest(ScriptWrite255());
    // Only the first of five reports is sent, so the reader has seen 64 of 260 frame bytes and
    // must not act on them. The fetch that follows is what drops this partial frame.
    ASSERT_TRUE(handle->setOutputReport(reports[0]));
    EXPECT_FALSE(handle->getInputReport(in)) << "the request is not complete";
    EXPECT_TRUE(device.reader().requests().empty());

    // The next report starts a new frame, so a fresh request goes through.
    EXPECT_EQ(Exchange(*handle, kReadIdent).outcome, Outcome::Answered);
    // The abandoned request counts as an exchange although the reader never received it, while the
    // fetch made before anything was sent does not count. Faults are addressed by this number, so
    // a change in counting would shift where they strike.
    EXPECT_EQ(device.exchanges(), 2u);

    // An answer is fetched once.
    EXPECT_FALSE(handle->getInputReport(in));
}

// One way to damage a correctly encoded request: a single byte is overwritten after encoding, so
// everything else in the frame stays valid. The value has to differ from the encoded byte, or the
// frame would still be good and the reader would answer.
struct BrokenFrame {
    const char* name;
    Bytes request;
    std::size_t report;  // which output report to corrupt (0-based)
    std::size_t byte;    // which byte of it
    std::uint8_t value;

    // GoogleTest finds this overload by argument-dependent lookup and prints the case name in
    // failures instead of a dump of the object's bytes.
    friend void PrintTo(const BrokenFrame& c, std::ostream* os) { *os << c.name; }
};

class FrameStrictnessTest : public EmulatorTest,
                            public ::testing::WithParamInterface<BrokenFrame> {};

TEST_P(FrameStrictnessTest, ReaderIgnoresTheFrame) {
    const BrokenFrame& c = GetParam();
    auto& device = bus.Add({});
    auto handle = Open(device);
    auto reports = link::EncodeRequest(c.request);
    // Both indexes go through at(), so a case that names a report or byte outside the encoding
    // throws and fails the test instead of writing past the end.
    reports.at(c.report).at(c.byte) = c.value;

    // The OS still takes the reports; the reader just never answers the broken frame.
    const Result broken = SendAndFetch(*handle, reports);
    EXPECT_EQ(broken.outcome, Outcome::NoAnswer) << Name(broken.outcome);
    EXPECT_TRUE(device.reader().requests().empty());

    // A good frame afterwards is answered: the assembler started over.
    EXPECT_EQ(Exchange(*handle, kReadIdent).outcome, Outcome::Answered);
}

// Byte 0 of a report is its ID, so frame byte n of the first report sits at index n + 1: length at
// 1 and 2, high byte first, reserved at 3, payload from 4. In the middle-report case, report 2
// byte 10 is frame byte 2 * 64 + 9 = 137, hence payload byte 137 - 3 = 134; its value 0xAA becomes
// 0x55 while the checksum stays as it was. The lambda's names must be unique and made of letters
// and digits, as GoogleTest requires.
INSTANTIATE_TEST_SUITE_P(
    Emulator, FrameStrictnessTest,
    ::testing::Values(
        // ReadIdent: 00 | 00 04 00 F1 F5 | zeros
        BrokenFrame{"BadChecksum", {0xF1}, 0, 5, 0xF4},
        BrokenFrame{"LengthBelowFour", {0xF1}, 0, 2, 0x03},
        BrokenFrame{"LengthAbove259", {0xF1}, 0, 1, 0x01},  // 0x0104 = 260
        BrokenFrame{"ReservedByteSet", {0xF1}, 0, 3, 0x01},
        BrokenFrame{"FillAfterChecksum", {0xF1}, 0, 64, 0x01},
        BrokenFrame{"ReportIdNotZero", {0xF1}, 0, 0, 0x02},
        // 256 bytes: the checksum sits in report 5, byte 4; a payload byte in report 3.
        BrokenFrame{"PayloadByteFlippedInMiddleReport", ScriptWrite255(), 2, 10, 0x55},
        BrokenFrame{"FillInLastOfFiveReports", ScriptWrite255(), 4, 5, 0x01}),
    [](const auto& info) { return std::string(info.param.name); });

// --- faults -------------------------------------------------------------------------------

struct FaultCase {
    const char* name;
    Fault fault;
    // Indexed in step with the requests array in the test body, so the order and the number of
    // entries must match it.
    Outcome expected[3];     // ReadIdent, 256-byte write, ReadIdent
    // Separate from the outcome because the host cannot tell: after a refused fetch or a bad
    // checksum the exchange looks failed, yet the reader has already taken the write.
    bool readerGotTheWrite;  // the reader acted on exchange 2
    bool stillPlugged;

    friend void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }
};

class FaultTest : public EmulatorTest, public ::testing::WithParamInterface<FaultCase> {};

// Runs the same three exchanges under every fault. The ones around exchange 2 show that the fault
// neither starts early nor lingers, and the middle one needs five reports, so a fault can also
// strike partway through a frame.
TEST_P(FaultTest, HitsOnlyTheChosenExchangeAndReport) {
    const FaultCase& c = GetParam();
    auto& device = bus.Add({.faults = {c.fault}});
    auto handle = Open(device);

    const Bytes requests[3] = {kReadIdent, ScriptWrite255(), kReadIdent};
    for (int i = 0; i < 3; ++i) {
        // Counts from one, as the exchange number in a Fault does, so the trace can be matched
        // directly with the case table.
        SCOPED_TRACE("exchange " + std::to_string(i + 1));
        const Result result = Exchange(*handle, requests[i]);
        EXPECT_EQ(result.outcome, c.expected[i])
            << Name(result.outcome) << " instead of " << Name(c.expected[i]);
    }
    // Only exchange 2 carries a script write, so the pending list has one entry if the reader
    // received that request and none if it did not.
    EXPECT_EQ(device.reader().pendingScript().size(), c.readerGotTheWrite ? 1u : 0u);
    EXPECT_EQ(device.plugged(), c.stillPlugged);
    EXPECT_EQ(bus.interfaces().size(), c.stillPlugged ? 1u : 0u);
    // Tries a fresh open by path while the first handle still exists. This tells a faulty
    // exchange, after which the device is still there, from an unplug, after which the path itself
    // is gone.
    EXPECT_EQ(bus.open(device.config().path).error,
              c.stillPlugged ? OpenErrorKind::None : OpenErrorKind::Gone);
}

// A Fault reads as exchange, kind, report, with both numbers starting at one. {1, RefusedSend, 2}
// aims at the second report of a one-report request, so it never strikes, and it does not carry
// over to the five-report request in exchange 2. After Unplugged, exchange 3 is refused as well
// because the handle is dead, not because the fault strikes again.
INSTANTIATE_TEST_SUITE_P(
    Emulator, FaultTest,
    ::testing::Values(FaultCase{"RefusedSendThirdReport",
                                {2, FaultKind::RefusedSend, 3},
                                {Outcome::Answered, Outcome::SendRefused, Outcome::Answered},
                                false,
                                true},
                      FaultCase{"RefusedSendFirstReport",
                                {2, FaultKind::RefusedSend, 1},
                                {Outcome::Answered, Outcome::SendRefused, Outcome::Answered},
                                false,
                                true},
                      FaultCase{"RefusedSendReportBeyondTheFrame",
                                {1, FaultKind::RefusedSend, 2},
                                {Outcome::Answered, Outcome::Answered, Outcome::Answered},
                                true,
                                true},
                      FaultCase{"RefusedFetch",
                                {2, FaultKind::RefusedFetch, 1},
                                {Outcome::Answered, Outcome::NoAnswer, Outcome::Answered},
                                true,
                                true},
                      FaultCase{"BadChecksum",
                                {2, FaultKind::BadChecksum, 1},
                                {Outcome::Answered, Outcome::BadChecksum, Outcome::Answered},
                                true,
                                true},
                      FaultCase{"Unplugged",
                                {2, FaultKind::Unplugged, 1},
                                {Outcome::Answered, Outcome::SendRefused, Outcome::SendRefused},
                                false,
                                false}),
    [](const auto& info) { return std::string(info.param.name); });

// The fault spoils only the check, not the data: the payload decodes to the same bytes a good
// answer would carry. Code under test can therefore see plausible content and must still reject it
// by its status.
TEST_F(EmulatorTest, BadChecksumAnswerStillCarriesTheReadersPayload) {
    auto& device = bus.Add({.identification = "ID", .faults = {{1, FaultKind::BadChecksum, 1}}});
    auto handle = Open(device);
    const Result result = Exchange(*handle, kReadIdent);
    ASSERT_EQ(result.outcome, Outcome::BadChecksum);
    EXPECT_EQ(result.payload, (Bytes{0x00, 'I', 'D', 0x00}));
}

TEST_F(EmulatorTest, UnplugKillsOpenHandlesEvenAfterReplug) {
    auto& device = bus.Add({});
    auto before = Open(device);
    // The handle stays allocated after the unplug, but it can no longer read attributes, and a new
    // open by path fails as well. Replugging brings back the path only, so a host has to open the
    // device again.
    device.Unplug();
    EXPECT_TRUE(bus.interfaces().empty());
    EXPECT_EQ(bus.open(device.config().path).error, OpenErrorKind::Gone);
    EXPECT_FALSE(before->attributes().has_value());

    device.Replug();
    ASSERT_EQ(bus.interfaces().size(), 1u);
    EXPECT_EQ(Exchange(*before, kReadIdent).outcome, Outcome::SendRefused)
        << "a handle from before the unplug stays dead";
    auto after = Open(device);
    EXPECT_EQ(Exchange(*after, kReadIdent).outcome, Outcome::Answered);
}

// --- latency ------------------------------------------------------------------------------

TEST_F(EmulatorTest, EveryReportCallWaitsTheLatencyThroughTheSleeper) {
    // The references are held across later Add calls, so adding a device must not move the ones
    // already on the bus.
    auto& slow = bus.Add({.latencyPerReport = 3ms});
    auto& fast = bus.Add({});
    auto& keyboard = bus.Add({.productId = 0x0001, .isReader = false, .latencyPerReport = 3ms});

    auto handle = Open(slow);
    ASSERT_EQ(Exchange(*handle, kReadIdent).outcome, Outcome::Answered);  // 1 out + 1 in
    // The whole list is compared, so both the count and the length of each wait are fixed: one 3
    // ms wait for the send and one for the fetch. The next exchange adds six, which makes eight in
    // total.
    EXPECT_EQ(waits, std::vector<std::chrono::microseconds>(2, 3ms));
    ASSERT_EQ(Exchange(*handle, ScriptWrite255()).outcome, Outcome::Answered);  // 5 out + 1 in
    EXPECT_EQ(waits.size(), 8u);

    waits.clear();
    auto quick = Open(fast);
    ASSERT_EQ(Exchange(*quick, kReadIdent).outcome, Outcome::Answered);
    auto other = Open(keyboard);
    // The keyboard has a latency configured, yet both the refused send and the fetch that
    // SendAndFetch tries afterwards must return without waiting.
    ASSERT_EQ(Exchange(*other, kReadIdent).outcome, Outcome::SendRefused);
    EXPECT_TRUE(waits.empty()) << "no latency, and no reader behind the keyboard";
}

// --- devices, opening and handles ---------------------------------------------------------

TEST_F(EmulatorTest, ListsDevicesWithTheirIdsAndDefaultPaths) {
    // A default path carries the device's position on the bus, not a count of default paths. The
    // custom path takes position 1, so the third device is "emu:2". The unlisted collection takes
    // position 3 and stays reachable through device(3).
    bus.Add({});
    bus.Add({.productString = u"Other", .productId = 0x2000, .path = "custom"});
    bus.Add({.hasProductString = false});
    bus.Add({.usagePage = 0x01, .usage = 0x06, .path = "boot-keyboard"});

    const auto list = bus.interfaces();
    ASSERT_EQ(list.size(), 3u) << "keyboard, keypad and mouse collections are not listed";
    EXPECT_EQ(list[0].path, "emu:0");
    EXPECT_EQ(list[0].productId, 0x1009);
    EXPECT_EQ(list[0].usagePage, 0xFF00);
    EXPECT_EQ(list[1].path, "custom");
    EXPECT_EQ(list[1].productId, 0x2000);
    EXPECT_EQ(list[2].path, "emu:2");

    auto other = Open(bus.device(1));
    EXPECT_EQ(other->productString(), u"Other");
    EXPECT_EQ(other->attributes()->productId, 0x2000);
    auto nameless = Open(bus.device(2));
    EXPECT_FALSE(nameless->productString().has_value());
    EXPECT_NE(Open(bus.device(3)), nullptr) << "an unlisted collection can still be opened";
}

TEST_F(EmulatorTest, ProductStringKeepsAnyCodeUnits) {
    // Holds a lone surrogate and an embedded zero, which a conversion to UTF-8 or a
    // zero-terminated copy would change or cut off. The string must come back unit for unit, with
    // all five elements.
    const std::u16string odd = {u'A', 0xD800, 0x0000, 0x00CC, 0x4E2D};
    auto handle = Open(bus.Add({.productString = odd}));
    EXPECT_EQ(handle->productString(), odd);
}

TEST_F(EmulatorTest, NonReaderOpensButRefusesReports) {
    auto& keyboard =
        bus.Add({.productString = u"USB Keyboard", .productId = 0x0001, .isReader = false});
    auto handle = Open(keyboard);
    EXPECT_EQ(handle->productString(), u"USB Keyboard");
    EXPECT_EQ(handle->attributes()->productId, 0x0001);
    EXPECT_EQ(Exchange(*handle, kReadIdent).outcome, Outcome::SendRefused);
    // Refused reports do not start an exchange, so the counter stays at zero even though the host
    // tried to send.
    EXPECT_EQ(keyboard.exchanges(), 0u);
}

TEST_F(EmulatorTest, OpenErrorsSayWhyAndLeaveTheDeviceListed) {
    struct Case {
        OpenErrorKind kind;
        const char* words;
    };
    const Case cases[] = {{OpenErrorKind::PermissionDenied, "permission denied"},
                          {OpenErrorKind::Gone, "no such device"},
                          {OpenErrorKind::Other, "emu:"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.words);
        // Each case gets its own bus, so the device is always at "emu:0" and the counters start
        // from zero. Failed opens must leave both counters alone: totalOpens counts successes
        // only.
        EmulatedBus local;
        local.Add({.openError = c.kind});
        ASSERT_EQ(local.interfaces().size(), 1u);
        const auto result = local.open("emu:0");
        EXPECT_EQ(result.device, nullptr);
        EXPECT_EQ(result.error, c.kind);
        EXPECT_NE(result.message.find(c.words), std::string::npos) << result.message;
        EXPECT_EQ(local.openHandles(), 0u);
        EXPECT_EQ(local.totalOpens(), 0u);
    }
    const auto unknown = bus.open("emu:7");
    EXPECT_EQ(unknown.error, OpenErrorKind::Gone);
    EXPECT_NE(unknown.message.find("emu:7"), std::string::npos);
}

TEST(EmulatedBusHandles, AreCountedAndOutliveTheBus) {
    // Declared outside the inner block so that this handle is destroyed after the bus. It must
    // keep the shared device state alive by itself, or the exchange below would work on freed
    // memory.
    std::unique_ptr<HidDevice> survivor;
    {
        EmulatedBus bus;
        bus.Add({});
        auto first = bus.open("emu:0").device;
        survivor = bus.open("emu:0").device;
        EXPECT_EQ(bus.openHandles(), 2u);
        first.reset();
        EXPECT_EQ(bus.openHandles(), 1u);
        // The total does not drop when a handle closes, unlike openHandles, so the two together
        // show both leaks and repeated opens.
        EXPECT_EQ(bus.totalOpens(), 2u);
    }
    // The bus is gone; its state lives on with the handle, which still talks to the reader.
    ASSERT_NE(survivor, nullptr);
    EXPECT_EQ(Exchange(*survivor, kReadIdent).outcome, Outcome::Answered);
    survivor.reset();
}

// --- description files --------------------------------------------------------------------

// In a folder of this process's own: ctest runs each test as a process, two at a time, and
// two of them writing one shared name read each other's descriptions.
std::filesystem::path WriteTemp(const std::string& name, const std::string& text) {
    // Created on first use and kept until the process ends, so returned paths stay usable
    // throughout a test. A repeated name gives the same path, so a caller must be done with the
    // earlier file before writing the next.
    static const test_support::TempDir scratch;
    return common::PathFromUtf8(scratch.Write(name, text));
}

TEST(EmulatorDescription, ExampleFileDescribesReadersAndAKeyboard) {
    // Located from this source file rather than from the working directory, so __FILE__ must be a
    // path that resolves where the test runs.
    const auto example =
        std::filesystem::path(__FILE__).parent_path() / "../../examples/emulator.json";
    std::string error;
    auto devices = LoadEmulatorDescription(example.string(), error);
    ASSERT_TRUE(devices.has_value()) << error;
    ASSERT_EQ(devices->size(), 4u);
    const auto& d = *devices;
    EXPECT_EQ(d[0].productId, 0x1009);
    EXPECT_EQ(d[1].productString, u"Tolvo Lesegerät Empfang");
    EXPECT_FALSE(d[2].isReader);
    EXPECT_NE(d[2].productId, 0x1009);
    EXPECT_EQ(d[3].latencyPerReport, 4ms);
    EXPECT_FALSE(d[3].faults.empty());

    auto bus = MakeEmulatedBus(example.string(), error);
    ASSERT_NE(bus, nullptr) << error;
    EXPECT_EQ(bus->interfaces().size(), 4u);
}

TEST(EmulatorDescription, ReadsEveryKey) {
    const auto path = WriteTemp("every_key.json", R"({"devices": [
        {"product": "Zähler \ud83d\ude00", "vendorId": 4617, "productId": "0x1009",
         "usagePage": "0xff00", "usage": 1, "path": "emu:a", "reader": true,
         "identification": "ID 7", "latencyMs": 2.5,
         "faults": [{"exchange": 2, "kind": "refused-send", "report": 3},
                    {"exchange": 4, "kind": "unplugged"}]},
        {"productUtf16": [65, 55296, 0], "openError": "permission"},
        {"product": null, "reader": false, "openError": "other"},
        {"openError": "gone"}
    ]})");
    std::string error;
    auto devices = LoadEmulatorDescription(path.string(), error);
    ASSERT_TRUE(devices.has_value()) << error;
    ASSERT_EQ(devices->size(), 4u);
    const auto& a = (*devices)[0];
    EXPECT_EQ(a.productString,
              (std::u16string{u'Z', 0x00E4, u'h', u'l', u'e', u'r', u' ', 0xD83D, 0xDE00}));
    EXPECT_EQ(a.vendorId, 0x1209);
    EXPECT_EQ(a.productId, 0x1009);
    EXPECT_EQ(a.usagePage, 0xFF00);
    EXPECT_EQ(a.path, "emu:a");
    EXPECT_EQ(a.identification, "ID 7");
    // A fractional number of milliseconds must survive: 2.5 ms becomes 2500 microseconds, not 2 or
    // 3 ms.
    EXPECT_EQ(a.latencyPerReport, 2500us);
    ASSERT_EQ(a.faults.size(), 2u);
    EXPECT_EQ(a.faults[0].exchange, 2u);
    EXPECT_EQ(a.faults[0].kind, FaultKind::RefusedSend);
    EXPECT_EQ(a.faults[0].report, 3u);
    EXPECT_EQ(a.faults[1].kind, FaultKind::Unplugged);

    const auto& b = (*devices)[1];
    EXPECT_EQ(b.productString, (std::u16string{u'A', 0xD800, 0x0000}));
    EXPECT_EQ(b.openError, OpenErrorKind::PermissionDenied);
    EXPECT_FALSE((*devices)[2].hasProductString);
    EXPECT_FALSE((*devices)[2].isReader);
    EXPECT_EQ((*devices)[2].openError, OpenErrorKind::Other);
    EXPECT_EQ((*devices)[3].openError, OpenErrorKind::Gone);
    EXPECT_EQ((*devices)[3].productString, u"Tolvo Reader") << "defaults for keys left out";
}

TEST(EmulatorDescription, RejectsMalformedDescriptionsNamingTheProblem) {
    struct Case {
        const char* json;
        const char* message;  // must appear in the error
    };
    // Several values sit just past a limit: 65536 is one more than 16 bits hold, and report 6 is
    // one more than the five reports of the longest request. For the repeated path, the first
    // device leaves at 100 ms and the second arrives at 99 ms, so they overlap by one millisecond.
    // Messages are matched as substrings and name the device and key by position, counted from
    // zero.
    const Case cases[] = {
        {R"({"devices": [)", "not valid JSON"},
        {R"([])", "top level: must be an object"},
        {R"({"devices": [], "extra": 1})", R"(top level: unknown key "extra")"},
        {R"({"devices": {}})", R"(needs "devices", an array)"},
        {R"({"devices": [7]})", "device 0: must be an object"},
        {R"({"devices": [{}, {"vendorID": 1}]})", R"(device 1: unknown key "vendorID")"},
        {R"({"devices": [{"vendorId": 65536}]})", R"(device 0, "vendorId": must be a number)"},
        {R"({"devices": [{"vendorId": -1}]})", R"(device 0, "vendorId")"},
        {R"({"devices": [{"vendorId": 1.5}]})", R"(device 0, "vendorId")"},
        {R"({"devices": [{"productId": "1009"}]})", R"(device 0, "productId")"},
        {R"({"devices": [{"productId": "0x1G09"}]})", R"(device 0, "productId")"},
        {R"({"devices": [{"productId": "0x10009"}]})", R"(device 0, "productId")"},
        {R"({"devices": [{"usagePage": true}]})", R"(device 0, "usagePage")"},
        {R"({"devices": [{"usage": "0x"}]})", R"(device 0, "usage")"},
        {R"({"devices": [{"product": 5}]})", R"(device 0, "product": must be a string)"},
        {R"({"devices": [{"product": "a", "productUtf16": [1]}]})",
         R"(has both "product" and "productUtf16")"},
        {R"({"devices": [{"productUtf16": [65, 65536]}]})", R"(device 0, "productUtf16"[1])"},
        {R"({"devices": [{"productUtf16": "A"}]})", R"(device 0, "productUtf16")"},
        {R"({"devices": [{"reader": "yes"}]})", R"(device 0, "reader": must be true or false)"},
        {R"({"devices": [{"identification": 3}]})", R"(device 0, "identification")"},
        {R"({"devices": [{"latencyMs": -1}]})", R"(device 0, "latencyMs")"},
        {R"({"devices": [{"latencyMs": "5"}]})", R"(device 0, "latencyMs")"},
        {R"({"devices": [{"openError": "denied"}]})", R"(device 0, "openError")"},
        {R"({"devices": [{"path": ""}]})", R"(device 0, "path": must not be empty)"},
        {R"({"devices": [{"path": "x"}, {"path": "x"}]})", R"(device 1, "path": repeats)"},
        {R"({"devices": [{"path": "x", "detachAtMs": 100}, {"path": "x", "attachAtMs": 99}]})",
         R"(device 1, "path": repeats the path "x" of device 0 while that one is attached)"},
        {R"({"devices": [{"attachAtMs": -1}]})", R"(device 0, "attachAtMs": must be a whole)"},
        {R"({"devices": [{"attachAtMs": 1.5}]})", R"(device 0, "attachAtMs")"},
        {R"({"devices": [{"attachAtMs": "5"}]})", R"(device 0, "attachAtMs")"},
        {R"({"devices": [{"detachAtMs": 86400001}]})", R"(device 0, "detachAtMs": must be)"},
        {R"({"devices": [{"attachAtMs": 50, "detachAtMs": 50}]})",
         R"(device 0, "detachAtMs": must be later than "attachAtMs")"},
        {R"({"devices": [{"faults": {}}]})", R"(device 0, "faults": must be an array)"},
        {R"({"devices": [{"faults": [{"exchange": 0, "kind": "unplugged"}]}]})",
         R"(device 0, "faults"[0], "exchange": must be a whole number)"},
        {R"({"devices": [{"faults": [{"exchange": 1, "kind": "timeout"}]}]})",
         R"(device 0, "faults"[0], "kind")"},
        {R"({"devices": [{"faults": [{"exchange": 1}]}]})",
         R"(device 0, "faults"[0]: needs "kind")"},
        {R"({"devices": [{"faults": [{"kind": "unplugged"}]}]})", R"(needs "exchange")"},
        {R"({"devices": [{"faults": [{"exchange": 1, "kind": "refused-send", "report": 6}]}]})",
         R"(device 0, "faults"[0], "report": must be a whole number 1..5)"},
        {R"({"devices": [{"faults": [{"exchange": 1, "kind": "bad-checksum", "report": 1}]}]})",
         R"("report": applies only to "refused-send")"},
        {R"({"devices": [{"faults": [{"exchange": 1, "kind": "unplugged", "after": 2}]}]})",
         R"(device 0, "faults"[0]: unknown key "after")"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        const auto path = WriteTemp("malformed.json", c.json);
        std::string error;
        EXPECT_FALSE(LoadEmulatorDescription(path.string(), error).has_value());
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
        EXPECT_NE(error.find(path.string()), std::string::npos) << "names the file: " << error;
        // Emptied so that the check after MakeEmulatedBus proves it reports the problem itself,
        // instead of passing on the text left by the call before.
        error.clear();
        EXPECT_EQ(MakeEmulatedBus(path.string(), error), nullptr);
        EXPECT_FALSE(error.empty());
    }
}

// --- timelines ------------------------------------------------------------------------------

// A bus of the description `json` whose time is `clock`.
std::unique_ptr<EmulatedBus> TimelineBus(const std::string& json,
                                         test_support::ManualClock& clock) {
    std::string error;
    auto bus = MakeEmulatedBus(WriteTemp("timeline.json", json).string(), error);
    EXPECT_NE(bus, nullptr) << error;
    // EXPECT does not end the function, so a bus that failed to load has to be skipped here. The
    // null pointer goes back to the caller, which stops the test with its own ASSERT.
    if (bus) {
        bus->SetClock(clock);
    }
    return bus;
}

// Lists the attached paths in the order of the description, not of arrival: at 100 ms the timeline
// gives "a b c x" although c came before b.
std::string Paths(EmulatedBus& bus) {
    std::string paths;
    for (const auto& info : bus.interfaces()) paths += (paths.empty() ? "" : " ") + info.path;
    return paths;
}

// A device is present from its attach time up to, but not including, its detach time: c is there
// at 50 and gone at 300. Two devices may share the path "x" because the first leaves at 200,
// before the second arrives at 250. Keys left out mean present from the start or never removed.
constexpr const char* kTimeline = R"({"devices": [
    {"path": "a"},
    {"path": "b", "attachAtMs": 100},
    {"path": "c", "attachAtMs": 50, "detachAtMs": 300},
    {"path": "x", "detachAtMs": 200, "identification": "FIRST"},
    {"path": "x", "attachAtMs": 250, "identification": "SECOND"}
]})";

TEST(EmulatorTimeline, DevicesComeAndGoAtTheirTimes) {
    test_support::ManualClock clock;
    auto bus = TimelineBus(kTimeline, clock);
    ASSERT_NE(bus, nullptr);
    const struct {
        int ms;
        const char* paths;
    } cases[] = {
        {0, "a x"},     {49, "a x"},      {50, "a c x"},  {100, "a b c x"},  {199, "a b c x"},
        {200, "a b c"}, {250, "a b c x"}, {300, "a b x"}, {100000, "a b x"},
    };
    for (const auto& c : cases) {
        // The table gives absolute times, so only the difference from the elapsed time is added:
        // going from 49 to 50 advances by 1 ms. Rows must stay in ascending order, or the step
        // would be negative.
        clock.advance(std::chrono::milliseconds(c.ms) - clock.elapsed());
        SCOPED_TRACE(c.ms);
        EXPECT_EQ(Paths(*bus), c.paths);
    }
    // The path "x" now leads to the device plugged in second.
    auto device = bus->open("x").device;
    ASSERT_NE(device, nullptr);
    const Result ident = Exchange(*device, kReadIdent);
    ASSERT_EQ(ident.outcome, Outcome::Answered);
    // Drops the zero byte at each end of the identification before comparing. The ASSERT above
    // matters, because an empty payload would make this iterator range invalid.
    EXPECT_EQ(std::string(ident.payload.begin() + 1, ident.payload.end() - 1), "SECOND");
}

TEST(EmulatorTimeline, MonitorWakesAtEachEventWithoutRealSleeping) {
    test_support::ManualClock clock;
    auto bus = TimelineBus(kTimeline, clock);
    ASSERT_NE(bus, nullptr);
    auto monitor = bus->watch();
    // Nothing happened yet: a zero wait neither blocks nor lets time pass.
    EXPECT_FALSE(monitor->Wait(0ms));
    EXPECT_EQ(clock.elapsed(), 0ms);
    // Each wait has ten seconds to spare but ends at the next event, with the clock exactly on
    // that event's time. From 50 ms, for instance, the next call returns at 100 ms, not at 10050.
    for (const int at : {50, 100, 200, 250, 300}) {
        SCOPED_TRACE(at);
        EXPECT_TRUE(monitor->Wait(10s));
        EXPECT_EQ(clock.elapsed(), std::chrono::milliseconds(at));
    }
    // After the last event a wait takes its whole timeout and reports nothing.
    EXPECT_FALSE(monitor->Wait(2s));
    EXPECT_EQ(clock.elapsed(), 2300ms);
    // A timeout shorter than the way to the next event ends the wait early.
    auto other = TimelineBus(kTimeline, clock);
    ASSERT_NE(other, nullptr);
    auto early = other->watch();
    EXPECT_FALSE(early->Wait(20ms));
    EXPECT_TRUE(early->Wait(1s));
    EXPECT_EQ(Paths(*other), "a c x");
}

TEST(EmulatorTimeline, EveryChangeWakesTheMonitorOnce) {
    test_support::ManualClock clock;
    auto bus = TimelineBus(R"({"devices": [{"path": "a"}]})", clock);
    ASSERT_NE(bus, nullptr);
    auto monitor = bus->watch();
    VirtualDevice& a = bus->device(0);
    // Covers changes made by direct calls, without any timeline. They happen before Wait is
    // called, so the monitor has to remember them; even a zero timeout must then report one, and
    // only once.
    const std::function<void()> changes[] = {
        [&] { a.Unplug(); },
        [&] { a.Replug(); },
        [&] { bus->Add(VirtualDeviceConfig{}); },
    };
    for (const auto& change : changes) {
        change();
        EXPECT_TRUE(monitor->Wait(0ms));
        EXPECT_FALSE(monitor->Wait(0ms)) << "one change, one wake";
    }
    // A second monitor keeps its own account, of changes and of removed paths.
    auto second = bus->watch();
    a.Unplug();
    EXPECT_TRUE(monitor->Wait(0ms));
    EXPECT_TRUE(second->Wait(0ms));
    // Wait uses up the wake but not the list of removed paths. The first monitor has not asked
    // before, so it gets both unplugs; the second was created after the first unplug and sees one.
    // Asking empties the list, as the next call on the second monitor shows.
    EXPECT_EQ(monitor->Removed(), (std::vector<std::string>{"a", "a"}));
    EXPECT_EQ(second->Removed(), (std::vector<std::string>{"a"}));
    EXPECT_TRUE(second->Removed().empty());
    EXPECT_EQ(clock.elapsed(), 0ms);
}

// As Linux's monitor does, the emulator's tells what was plugged in, with the IDs, in order:
// every device, keyboards too; interfaceAt then tells which one a bus lists.
TEST(EmulatorTimeline, TheMonitorTellsEachAttachmentWithItsIds) {
    test_support::ManualClock clock;
    auto bus = TimelineBus(R"({"devices": [
        {"path": "a", "detachAtMs": 100},
        {"path": "kbd", "productId": "0x1009", "usagePage": "0x01", "usage": "0x06",
         "attachAtMs": 50},
        {"path": "b", "vendorId": "0x0483", "attachAtMs": 50},
        {"path": "a", "attachAtMs": 200}
    ]})",
                           clock);
    ASSERT_NE(bus, nullptr);
    auto monitor = bus->watch();
    using Added = std::optional<std::vector<platform::AddedInterface>>;
    // The expected value is an optional that holds an empty list, which is not equal to an empty
    // optional. The monitor must say that nothing was added, not that it has no answer.
    EXPECT_EQ(monitor->Added(), Added(std::vector<platform::AddedInterface>{}))
        << "what was there before the monitor is no addition";

    // Two devices arrive at 50 ms and share one wake, with both in the list in description order.
    // If each had its own wake, the next wait would still stand at 50 ms and "a" would not be
    // unplugged yet.
    EXPECT_TRUE(monitor->Wait(1s));
    EXPECT_EQ(monitor->Added(), Added({{"kbd", 0x1209, 0x1009}, {"b", 0x0483, 0x1009}}));
    EXPECT_FALSE(bus->interfaceAt("kbd").has_value()) << "an input collection is never listed";
    ASSERT_TRUE(bus->interfaceAt("b").has_value());
    EXPECT_EQ(bus->interfaceAt("b")->vendorId, 0x0483);
    EXPECT_EQ(bus->productStringAt("b"), std::optional<std::u16string>(u"Tolvo Reader"));

    EXPECT_TRUE(monitor->Wait(1s));
    EXPECT_FALSE(bus->interfaceAt("a").has_value()) << "unplugged";
    EXPECT_TRUE(monitor->Wait(1s));
    // The removal at 100 ms was not asked for at the time, so it is still waiting here, beside the
    // attachment of the second "a" at 200 ms.
    EXPECT_EQ(monitor->Removed(), std::vector<std::string>{"a"});
    EXPECT_EQ(monitor->Added(), Added({{"a", 0x1209, 0x1009}}));
    ASSERT_TRUE(bus->interfaceAt("a").has_value());

    // Index 3 is the second device with path "a". Its unplug and replug happen before any wait, so
    // one wake covers both, yet the removal and the addition are each recorded and a host can tell
    // that its old handle is stale.
    bus->device(3).Unplug();
    bus->device(3).Replug();
    EXPECT_TRUE(monitor->Wait(0ms));
    EXPECT_EQ(monitor->Removed(), std::vector<std::string>{"a"});
    EXPECT_EQ(monitor->Added(), Added({{"a", 0x1209, 0x1009}}));
    EXPECT_EQ(monitor->Added(), Added(std::vector<platform::AddedInterface>{}));
}

TEST(EmulatorTimeline, ADetachKillsOpenHandlesAsAnUnplugDoes) {
    test_support::ManualClock clock;
    auto bus = TimelineBus(R"({"devices": [{"path": "a", "detachAtMs": 10}]})", clock);
    ASSERT_NE(bus, nullptr);
    auto device = bus->open("a").device;
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(Exchange(*device, kReadIdent).outcome, Outcome::Answered);
    // Nothing is called on the device when it leaves; moving the clock to the detach time is
    // enough. The next exchange on the old handle then fails, and the failure reason, a new open
    // and a lock all give Gone.
    clock.advance(10ms);
    EXPECT_NE(Exchange(*device, kReadIdent).outcome, Outcome::Answered);
    EXPECT_EQ(device->lastReportFailure(), platform::ReportFailure::Gone);
    EXPECT_EQ(bus->open("a").error, OpenErrorKind::Gone);
    EXPECT_EQ(bus->lock("a").error, OpenErrorKind::Gone);
}

TEST(EmulatorDescription, RefusesMissingAndOversizedFiles) {
    std::string error;
    EXPECT_FALSE(LoadEmulatorDescription("/nonexistent/emu.json", error).has_value());
    EXPECT_NE(error.find("/nonexistent/emu.json"), std::string::npos) << error;

    // Valid JSON, but padded past the 1 MiB limit.
    const auto big = WriteTemp("big.json", R"({"devices": []})" + std::string(1024 * 1024, ' '));
    error.clear();
    EXPECT_FALSE(LoadEmulatorDescription(big.string(), error).has_value());
    EXPECT_NE(error.find("1 MiB"), std::string::npos) << error;
}

// Only a regular file is read: a FIFO would hold the open until a writer came (and the program
// with it), and a folder or a device is no description. Each is refused at once, by its kind.
TEST(EmulatorDescription, RefusesWhatIsNotARegularFile) {
    const test_support::TempDir dir;
    const std::string folder = dir.Path("folder.json");
    std::filesystem::create_directory(folder);
    struct Case {
        std::string path;
        const char* kind;
    };
    std::vector<Case> cases = {{folder, "(a folder)"}};
#ifndef _WIN32  // Windows has no FIFOs, nor a /dev/null
    const std::string fifo = dir.Path("fifo.json");
    // ASSERT is needed: without the FIFO the loader would fail for a missing file, which is a
    // different message. Nobody ever writes to it, so a loader that opened it in blocking mode
    // would show up as a hanging test.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    cases.push_back({fifo, "(a FIFO)"});
    cases.push_back({"/dev/null", "(a device)"});
#endif
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        std::string error;
        EXPECT_FALSE(LoadEmulatorDescription(c.path, error).has_value());
        // Compares the whole message rather than a part of it, so both the path and the kind in
        // parentheses are fixed.
        EXPECT_EQ(error, c.path + ": not a regular file " + c.kind);
    }
}

// The path is UTF-8 on every system, characters outside the ANSI code page included.
TEST(EmulatorDescription, PathsAreUtf8) {
    const test_support::TempDir dir;
    // The three names use Latin, Chinese, and Cyrillic with Greek letters, which no single
    // traditional Windows code page is expected to cover together. The UTF-8 string from Write
    // goes straight to the loader, without a std::filesystem::path conversion that could change
    // its encoding.
    for (const std::string name : {"Lesegerät.json", "模拟读卡器.json", "Ридер Αναγνώστης.json"}) {
        SCOPED_TRACE(name);
        const std::string path =
            dir.Write(name, R"({"devices": [{"product": "R", "path": "emu:u"}]})");
        std::string error;
        const auto devices = LoadEmulatorDescription(path, error);
        ASSERT_TRUE(devices.has_value()) << error;
        ASSERT_EQ(devices->size(), 1u);
        EXPECT_EQ((*devices)[0].path, "emu:u");
    }
}

TEST(EmulatorDescription, NoFileGivesOneDefaultReader) {
    std::string error;
    // An empty file name is not an error here: it selects a built-in bus with one reader that can
    // be listed, opened and asked at once. The path for the open is taken from the listing, so the
    // test does not depend on its spelling.
    auto bus = MakeEmulatedBus("", error);
    ASSERT_NE(bus, nullptr);
    const auto list = bus->interfaces();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].productId, 0x1009);
    auto device = bus->open(list[0].path).device;
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(Exchange(*device, kReadIdent).outcome, Outcome::Answered);
}

}  // namespace
}  // namespace orvane::emulator
