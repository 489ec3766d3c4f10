/*
 * Checks the 64-byte HID framing in both directions without a device. Requests are encoded into
 * one or more reports and put together again by RequestAssembler; responses fit in one report and
 * go through EncodeResponse and DecodeResponse. Both kinds of frame hold a high and a low length
 * byte, a reserved byte, the payload and an XOR checksum, with the length counting everything
 * before the checksum. The tests fix the byte positions with tables first, then use round trips to
 * show that the two sides agree, and fill outputs with marker bytes to reveal stray writes.
 */
#include "link/hid_frame.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "test_support.h"

namespace orvane::link {
namespace {

// Payload bytes that are never zero, so a misplaced byte cannot hide in the zero fill.
std::vector<std::uint8_t> Payload(std::size_t n) {
    std::vector<std::uint8_t> payload(n);
    for (std::size_t i = 0; i < n; ++i) {
        // Runs from 1 to 255 and then starts again at 1, so even the 256-byte payload has no zero
        // in it.
        payload[i] = static_cast<std::uint8_t>(i % 255 + 1);
    }
    return payload;
}

std::uint8_t XorOf(const std::vector<std::uint8_t>& bytes) {
    // Zero is the neutral value of XOR, so an empty vector yields 0.
    std::uint8_t x = 0;
    for (std::uint8_t b : bytes) {
        x ^= b;
    }
    return x;
}

// One row of the layout table. The checksum is frame byte n + 3 for a payload of n, which puts it
// in report (n + 3) / 64 at byte (n + 3) % 64 + 1. For n = 61 that is frame byte 64: report 1,
// byte 1.
struct Placement {
    const char* what;
    std::size_t payloadLength;
    std::size_t reports;
    std::uint8_t lengthHigh;
    std::uint8_t lengthLow;
    std::size_t checksumReport;  // 0-based
    std::size_t checksumByte;    // report byte

    friend void PrintTo(const Placement& c, std::ostream* os) { *os << c.what; }
};

class RequestPlacementTest : public ::testing::TestWithParam<Placement> {};

TEST_P(RequestPlacementTest, FrameBytesLandWhereTheTableSays) {
    const Placement& c = GetParam();
    const auto payload = Payload(c.payloadLength);
    const auto reports = EncodeRequest(payload);

    // Has to stop the test on a mismatch, because the checks below index into reports.
    ASSERT_EQ(reports.size(), c.reports);
    // The count is computed separately from the encoder, so the two are held to the same answer
    // here.
    EXPECT_EQ(OutputReportCount(c.payloadLength), c.reports);
    EXPECT_EQ(reports[0][1], c.lengthHigh);
    EXPECT_EQ(reports[0][2], c.lengthLow);
    EXPECT_EQ(reports[0][3], 0x00) << "reserved byte";
    for (const Report& report : reports) {
        EXPECT_EQ(report[0], 0x00) << "report ID";
    }
    // Frame byte k goes to report k / 64, byte k % 64 + 1; payload byte i is frame byte i + 3.
    for (std::size_t i = 0; i < c.payloadLength; ++i) {
        const std::size_t k = i + 3;
        ASSERT_EQ(reports[k / 64][k % 64 + 1], payload[i]) << "payload byte " << i;
    }
    // The reserved byte belongs under the checksum too, but it is zero in a request and can be
    // left out of the sum.
    const std::uint8_t checksum = c.lengthHigh ^ c.lengthLow ^ XorOf(payload);
    EXPECT_EQ(reports[c.checksumReport][c.checksumByte], checksum);
    ASSERT_EQ(c.checksumReport, reports.size() - 1);
    const Report& last = reports.back();
    // With the checksum in byte 64 the start equals end(), the range is empty and the check
    // passes.
    EXPECT_TRUE(std::all_of(last.begin() + static_cast<std::ptrdiff_t>(c.checksumByte) + 1, last.end(),
                            [](std::uint8_t b) { return b == 0; }))
        << "zero fill after the checksum";
}

// The rows sit on both sides of each boundary. 60 + 4 bytes fill one report, and one payload byte
// more pushes the checksum into a second. The length field is the payload plus 3, so 252 gives
// 0x00FF and 253 carries into the high byte as 0x0100.
INSTANTIATE_TEST_SUITE_P(
    Table, RequestPlacementTest,
    ::testing::Values(Placement{"checksum in byte 5, 6..64 zero", 1, 1, 0x00, 0x04, 0, 5},
                      Placement{"checksum in byte 64, no fill", 60, 1, 0x00, 0x3F, 0, 64},
                      Placement{"report 2 holds only the checksum", 61, 2, 0x00, 0x40, 1, 1},
                      Placement{"last payload byte, then checksum", 62, 2, 0x00, 0x41, 1, 2},
                      Placement{"report 2 full of payload", 125, 3, 0x00, 0x80, 2, 1},
                      Placement{"largest one-byte length field", 252, 4, 0x00, 0xFF, 3, 64},
                      Placement{"high length byte becomes 1", 253, 5, 0x01, 0x00, 4, 1},
                      Placement{"the whole CommandBuffer", 256, 5, 0x01, 0x03, 4, 4}),
    [](const auto& info) { return "n" + std::to_string(info.param.payloadLength); });

TEST(EncodeRequestTest, ReadIdentIsOneReportF1ChecksumF5) {
    const std::vector<std::uint8_t> payload{0xF1};
    const auto reports = EncodeRequest(payload);
    ASSERT_EQ(reports.size(), 1u);
    Report expected{};
    const std::uint8_t head[] = {0x00, 0x00, 0x04, 0x00, 0xF1, 0xF5};
    std::copy(std::begin(head), std::end(head), expected.begin());
    EXPECT_EQ(reports[0], expected);
}

TEST(EncodeRequestTest, RefusesEmptyAndOversizedPayloads) {
    // A refusal is an empty list of reports, which a valid request can never produce since it
    // needs at least one.
    EXPECT_TRUE(EncodeRequest({}).empty());
    const auto tooLong = Payload(kMaxRequestPayload + 1);
    EXPECT_TRUE(EncodeRequest(tooLong).empty());
}

// Reports that start with a frame and are 0x5A everywhere else.
using test_support::InputReport;

// One report with the verdict it must get. For BadLength the payload stays empty, which makes the
// test demand that nothing at all was written.
struct DecodeCase {
    const char* what;
    Report report;
    ResponseStatus status;
    std::vector<std::uint8_t> payload;  // expected in out[0..n-1] for Ok and BadChecksum
};

TEST(DecodeResponseTest, VerdictAndPayloadPerFrame) {
    // Frame length 63 is the upper limit: bytes 4 to 63 hold the payload and byte 64 the checksum.
    // One more payload byte would leave no room for the checksum.
    Report full = InputReport({0x00, 0x00, 63, 0x00});
    std::vector<std::uint8_t> sixty(60);
    std::uint8_t fullChecksum = 63;
    for (std::size_t i = 0; i < 60; ++i) {
        sixty[i] = static_cast<std::uint8_t>(0x80 + i);
        full[4 + i] = sixty[i];
        fullChecksum ^= sixty[i];
    }
    full[64] = fullChecksum;

    // The accepted lengths are 3 to 63, so the rows include 2, 3, 63 and 64. A wrong checksum
    // (0x24 instead of 0x23) still delivers the payload bytes, whereas a bad length delivers none.
    const DecodeCase cases[] = {
        {"two-byte payload", InputReport({0x00, 0x00, 0x05, 0x00, 0x12, 0x34, 0x23}), ResponseStatus::Ok,
         {0x12, 0x34}},
        {"empty payload", InputReport({0x00, 0x00, 0x03, 0x00, 0x03}), ResponseStatus::Ok, {}},
        {"reserved byte non-zero, covered by the checksum",
         InputReport({0x00, 0x00, 0x04, 0x7E, 0x99, 0x04 ^ 0x7E ^ 0x99}), ResponseStatus::Ok, {0x99}},
        {"report byte 0 ignored", InputReport({0xA5, 0x00, 0x05, 0x00, 0x12, 0x34, 0x23}),
         ResponseStatus::Ok, {0x12, 0x34}},
        {"60-byte payload, checksum in byte 64", full, ResponseStatus::Ok, sixty},
        {"checksum differs", InputReport({0x00, 0x00, 0x05, 0x00, 0x12, 0x34, 0x24}),
         ResponseStatus::BadChecksum, {0x12, 0x34}},
        {"frame length 0", InputReport({0x00, 0x00, 0x00, 0x00}), ResponseStatus::BadLength, {}},
        {"frame length 1", InputReport({0x00, 0x00, 0x01, 0x00}), ResponseStatus::BadLength, {}},
        {"frame length 2", InputReport({0x00, 0x00, 0x02, 0x00}), ResponseStatus::BadLength, {}},
        {"frame length 64", InputReport({0x00, 0x00, 0x40, 0x00}), ResponseStatus::BadLength, {}},
        {"frame length 0x0100", InputReport({0x00, 0x01, 0x00, 0x00}), ResponseStatus::BadLength, {}},
        {"frame length 0xFFFF", InputReport({0x00, 0xFF, 0xFF, 0x00}), ResponseStatus::BadLength, {}},
    };
    for (const DecodeCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Far larger than a response payload and filled with a marker, so a write past the payload
        // lands inside the vector and is seen.
        std::vector<std::uint8_t> out(kCommandBufferSize, 0xC3);
        const DecodedResponse decoded = DecodeResponse(c.report, out);
        EXPECT_EQ(decoded.status, c.status);
        // The payload length is left unchecked for BadLength; code that uses the result should
        // look at the status first.
        if (c.status != ResponseStatus::BadLength) {
            EXPECT_EQ(decoded.payloadLength, c.payload.size());
        }
        EXPECT_TRUE(std::equal(c.payload.begin(), c.payload.end(), out.begin()));
        EXPECT_TRUE(std::all_of(out.begin() + static_cast<std::ptrdiff_t>(c.payload.size()), out.end(),
                                [](std::uint8_t b) { return b == 0xC3; }))
            << "bytes after the payload untouched";
    }
}

TEST(EncodeResponseTest, RoundTripsThroughDecodeAndRefusesOversizedPayloads) {
    for (std::size_t n : {0u, 1u, 2u, 59u, 60u}) {
        SCOPED_TRACE(n);
        const auto payload = Payload(n);
        Report report;
        // Old contents stand in for a reused report, so the zero fill below must have been written
        // by the encoder.
        report.fill(0x77);
        ASSERT_TRUE(EncodeResponse(payload, report));
        EXPECT_EQ(report[0], 0x00);
        // Report ID, two length bytes, reserved byte, n payload bytes and checksum take n + 5
        // bytes. For n = 59 one byte of fill remains, for n = 60 none.
        EXPECT_TRUE(std::all_of(report.begin() + static_cast<std::ptrdiff_t>(n) + 5, report.end(),
                                [](std::uint8_t b) { return b == 0; }));
        std::vector<std::uint8_t> out(kMaxResponsePayload);
        const DecodedResponse decoded = DecodeResponse(report, out);
        EXPECT_EQ(decoded.status, ResponseStatus::Ok);
        ASSERT_EQ(decoded.payloadLength, n);
        EXPECT_TRUE(std::equal(payload.begin(), payload.end(), out.begin()));
    }
    Report untouched;
    untouched.fill(0x77);
    const Report before = untouched;
    // The size is refused before anything is written, so the caller's report keeps its contents.
    EXPECT_FALSE(EncodeResponse(Payload(kMaxResponsePayload + 1), untouched));
    EXPECT_EQ(untouched, before);
}

TEST(RequestAssemblerTest, CollectsEveryEncodedRequest) {
    // One assembler serves every length, so a completed frame must leave nothing behind that
    // disturbs the next.
    RequestAssembler assembler;
    for (std::size_t n : {1u, 60u, 61u, 62u, 125u, 253u, 256u}) {
        SCOPED_TRACE(n);
        const auto payload = Payload(n);
        const auto reports = EncodeRequest(payload);
        // Reports before the last must ask for more. For n = 61 the payload is already complete
        // after the first report, but its checksum is still to come.
        for (std::size_t r = 0; r + 1 < reports.size(); ++r) {
            ASSERT_EQ(assembler.Feed(reports[r]), RequestAssembler::State::NeedMore);
        }
        ASSERT_EQ(assembler.Feed(reports.back()), RequestAssembler::State::Complete);
        EXPECT_EQ(assembler.payload(), payload);
    }
}

TEST(RequestAssemblerTest, RejectsMalformedFramesAndRecovers) {
    const auto valid = EncodeRequest(Payload(62));  // two reports, checksum in report 2 byte 2
    // One byte changed in a valid two-report frame, and the report at which the assembler must
    // notice it.
    struct Case {
        const char* what;
        std::size_t report;
        std::size_t byte;
        std::uint8_t value;
        std::size_t invalidAt;  // report index whose Feed reports Invalid
    };
    // Header faults are caught on the first report, without waiting for the rest; checksum and
    // fill can be judged only on the second. A request needs a command byte, so frame length 3 is
    // refused here although a response may have it. A high length byte of 0x02 makes the length
    // 0x0241, or 577.
    const Case cases[] = {
        {"checksum", 1, 2, static_cast<std::uint8_t>(valid[1][2] ^ 0x01), 1},
        {"fill after the checksum", 1, 3, 0x01, 1},
        {"reserved byte", 0, 3, 0x01, 0},
        {"report ID", 0, 0, 0x01, 0},
        {"report ID of a later report", 1, 0, 0x01, 1},
        {"frame length 3 (no command byte)", 0, 2, 0x03, 0},
        {"frame length above 259", 0, 1, 0x02, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A copy per row, so the changes do not add up and valid stays usable for the recovery
        // check.
        auto reports = valid;
        reports[c.report][c.byte] = c.value;
        RequestAssembler assembler;
        for (std::size_t r = 0; r < c.invalidAt; ++r) {
            ASSERT_EQ(assembler.Feed(reports[r]), RequestAssembler::State::NeedMore);
        }
        EXPECT_EQ(assembler.Feed(reports[c.invalidAt]), RequestAssembler::State::Invalid);
        // The next frame starts afresh.
        EXPECT_EQ(assembler.Feed(valid[0]), RequestAssembler::State::NeedMore);
        EXPECT_EQ(assembler.Feed(valid[1]), RequestAssembler::State::Complete);
        EXPECT_EQ(assembler.payload(), Payload(62));
    }
}

}  // namespace
}  // namespace orvane::link
