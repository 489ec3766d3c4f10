/*
 * Runs HidExchange against a fake HID device and checks a whole exchange: the request is split
 * into reports, these are sent in order, one report is fetched, and its payload is written over
 * the request in the same buffer. The fixture and the fake device share one FakeDeviceState, so a
 * test sets a reply or a refusal there before the call and reads the recorded sends and fetches
 * afterwards. The length goes in as the request size and comes back as the payload size on
 * success. A table-driven suite covers the failures that must change neither buffer nor length.
 */
#include "link/hid_exchange.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <memory>

#include "fake_hid.h"
#include "link/hid_frame.h"
#include "test_support.h"

namespace orvane::link {
namespace {

using testing::FakeDeviceState;
using testing::FakeHidDevice;

using test_support::InputReport;

class HidExchangeTest : public ::testing::Test {
protected:
    HidExchangeTest() {
        // A request in front, then bytes no response of the test overwrites.
        for (std::size_t i = 0; i < buffer.size(); ++i) {
            // XOR with the index gives neighbouring positions different values (0xA0, 0xA1, 0xA2,
            // ...), so a byte that was moved or overwritten shows up against original.
            buffer[i] = static_cast<std::uint8_t>(0xA0 ^ i);
        }
        original = buffer;
    }

    // The buffer is both request and response, so after a call the request bytes can be read back
    // reliably from original alone.
    int Run(std::uint32_t& length) { return HidExchange(&device, buffer, length); }

    // Must stay declared above device: members are initialised in declaration order, and device is
    // built from this pointer.
    std::shared_ptr<FakeDeviceState> state = std::make_shared<FakeDeviceState>();
    FakeHidDevice device{state};
    CommandBuffer buffer{};
    CommandBuffer original{};
};

TEST_F(HidExchangeTest, ReadIdentWithATwoBytePayloadAnswer) {
    buffer[0] = 0xF1;
    // The constructor took its copy before the command byte changed, so it is taken again here.
    original = buffer;
    // Frame length 5 is the two payload bytes plus 3 (two length bytes and the reserved byte); the
    // checksum behind them is 0x05 ^ 0x12 ^ 0x34 = 0x23.
    state->reply = InputReport({0x00, 0x00, 0x05, 0x00, 0x12, 0x34, 0x23});
    std::uint32_t length = 1;

    ASSERT_EQ(Run(length), kExchangeOk);

    ASSERT_EQ(state->sent.size(), 1u);
    Report expected{};
    // One payload byte gives frame length 4 and checksum 0x04 ^ 0xF1 = 0xF5. The rest of expected
    // stays zero, which pins the fill of the report as well.
    const std::uint8_t head[] = {0x00, 0x00, 0x04, 0x00, 0xF1, 0xF5};
    std::copy(std::begin(head), std::end(head), expected.begin());
    EXPECT_EQ(state->sent[0], expected);
    ASSERT_EQ(state->fetchReportIds.size(), 1u);
    EXPECT_EQ(state->fetchReportIds[0], 0x00) << "the fetch asks for report ID 0";

    EXPECT_EQ(length, 2u);
    EXPECT_EQ(buffer[0], 0x12);
    EXPECT_EQ(buffer[1], 0x34);
    EXPECT_TRUE(std::equal(buffer.begin() + 2, buffer.end(), original.begin() + 2))
        << "bytes after the payload keep what they held; no terminator";
}

TEST_F(HidExchangeTest, SendsEveryReportOfALongRequestInOrderThenFetchesOnce) {
    // A frame is the payload plus four bytes, cut into pieces of 64: 60 fills one report exactly,
    // 61 needs two, 125 three and 256 five.
    for (std::uint32_t n : {60u, 61u, 125u, 256u}) {
        SCOPED_TRACE(n);
        // The fake keeps adding to its records, so they are emptied to make the counts below
        // belong to this length.
        state->sent.clear();
        state->fetchReportIds.clear();
        buffer = original;
        std::uint32_t length = n;
        ASSERT_EQ(Run(length), kExchangeOk);
        EXPECT_EQ(state->sent, EncodeRequest(std::span<const std::uint8_t>(original.data(), n)));
        EXPECT_EQ(state->fetchReportIds.size(), 1u);
        EXPECT_EQ(length, 0u) << "the default reply carries an empty payload";
        EXPECT_EQ(buffer, original);
    }
}

TEST_F(HidExchangeTest, AcceptedResponses) {
    std::array<std::uint8_t, 60> sixty{};
    // The largest payload one report can carry: 60 + 3 = 63 goes in the length field, the payload
    // takes bytes 4 to 63 and the checksum the last one, byte 64.
    Report full = InputReport({0x00, 0x00, 63, 0x00});
    // Starts at the low length byte; the high length byte and the reserved byte are zero and add
    // nothing to the XOR.
    std::uint8_t checksum = 63;
    for (std::size_t i = 0; i < sixty.size(); ++i) {
        sixty[i] = static_cast<std::uint8_t>(0x30 + i);
        full[4 + i] = sixty[i];
        checksum ^= sixty[i];
    }
    full[64] = checksum;

    struct Case {
        const char* what;
        Report reply;
        std::vector<std::uint8_t> payload;
    };
    const Case cases[] = {
        {"frame length 3: empty payload", InputReport({0x00, 0x00, 0x03, 0x00, 0x03}), {}},
        {"reserved byte non-zero", InputReport({0x00, 0x00, 0x04, 0x42, 0x07, 0x04 ^ 0x42 ^ 0x07}), {0x07}},
        {"report byte 0 not looked at", InputReport({0xFF, 0x00, 0x05, 0x00, 0x12, 0x34, 0x23}), {0x12, 0x34}},
        {"60-byte payload", full, {sixty.begin(), sixty.end()}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        buffer = original;
        state->reply = c.reply;
        // No row has a three-byte payload, so a length that was never written back cannot pass by
        // chance.
        std::uint32_t length = 3;
        ASSERT_EQ(Run(length), kExchangeOk);
        EXPECT_EQ(length, c.payload.size());
        EXPECT_TRUE(std::equal(c.payload.begin(), c.payload.end(), buffer.begin()));
        // The tail is compared with the request that was there before, so copying more than the
        // payload, or clearing the buffer first, fails here.
        EXPECT_TRUE(std::equal(buffer.begin() + static_cast<std::ptrdiff_t>(c.payload.size()), buffer.end(),
                               original.begin() + static_cast<std::ptrdiff_t>(c.payload.size())));
    }
}

// Every failure leaves the length as it was; all but a checksum mismatch leave the buffer too.
struct FailureCase {
    const char* what;
    std::uint32_t length;
    // Index of the send to refuse, counted from 0; nullopt lets every send through.
    std::optional<std::size_t> refuseSend;
    bool fetchAccepted;
    Report reply;
    // The refused report is counted too: refusing index 2 gives 3 sends.
    std::size_t sends;   // output reports handed over
    std::size_t fetches;

    // GoogleTest finds this by argument-dependent lookup and prints the row's text instead of the
    // raw bytes of the struct.
    friend void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.what; }
};

class HidExchangeFailureTest : public HidExchangeTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(HidExchangeFailureTest, FailsWithBufferAndLengthUnchanged) {
    const FailureCase& c = GetParam();
    // The state has to be complete before Run, since the fake consults it during the exchange.
    state->refuseSend = c.refuseSend;
    state->fetchAccepted = c.fetchAccepted;
    state->reply = c.reply;
    std::uint32_t length = c.length;

    EXPECT_EQ(Run(length), kExchangeFailed);
    EXPECT_EQ(length, c.length);
    EXPECT_EQ(buffer, original);
    EXPECT_EQ(state->sent.size(), c.sends);
    EXPECT_EQ(state->fetchReportIds.size(), c.fetches);
}

// A reply that would be accepted, so in the rows that use it the failure can come only from the
// refusal or the request length.
const Report kGoodReply = InputReport({0x00, 0x00, 0x05, 0x00, 0x12, 0x34, 0x23});

// Response frame lengths outside 3 to 63 are refused after the fetch. 0x0103 has a low byte that
// would be valid alone, so it shows that the high byte counts. Request lengths outside 1 to 256
// fail before the first send; 0xFFFFFFFF would wrap to 3 if the four framing bytes were added in
// 32 bits.
INSTANTIATE_TEST_SUITE_P(
    Table, HidExchangeFailureTest,
    ::testing::Values(
        FailureCase{"refused final send", 1, 0, true, kGoodReply, 1, 0},
        FailureCase{"refused final send of a long request", 125, 2, true, kGoodReply, 3, 0},
        FailureCase{"refused first of three sends stops at once", 125, 0, true, kGoodReply, 1, 0},
        FailureCase{"refused middle send stops at once", 253, 2, true, kGoodReply, 3, 0},
        FailureCase{"refused fetch", 1, std::nullopt, false, kGoodReply, 1, 1},
        FailureCase{"frame length 0", 1, std::nullopt, true, InputReport({0x00, 0x00, 0x00, 0x00, 0x00}), 1, 1},
        FailureCase{"frame length 1", 1, std::nullopt, true, InputReport({0x00, 0x00, 0x01, 0x00, 0x01}), 1, 1},
        FailureCase{"frame length 2", 1, std::nullopt, true, InputReport({0x00, 0x00, 0x02, 0x00, 0x02}), 1, 1},
        FailureCase{"frame length 64", 1, std::nullopt, true, InputReport({0x00, 0x00, 0x40, 0x00}), 1, 1},
        FailureCase{"frame length 0x0103", 1, std::nullopt, true, InputReport({0x00, 0x01, 0x03, 0x00}), 1, 1},
        FailureCase{"frame length 0xFFFF", 1, std::nullopt, true, InputReport({0x00, 0xFF, 0xFF, 0x00}), 1, 1},
        FailureCase{"request length 0", 0, std::nullopt, true, kGoodReply, 0, 0},
        FailureCase{"request length 257", 257, std::nullopt, true, kGoodReply, 0, 0},
        FailureCase{"request length 0xFFFFFFFF", 0xFFFFFFFFu, std::nullopt, true, kGoodReply, 0, 0}),
    [](const auto& info) {
        std::string name = info.param.what;
        // GoogleTest accepts only letters, digits and underscores here, and the names must stay
        // distinct after the replacement. The cast is needed because isalnum is undefined for
        // negative char values.
        std::replace_if(name.begin(), name.end(), [](char ch) { return !std::isalnum(static_cast<unsigned char>(ch)); }, '_');
        return name;
    });

TEST_F(HidExchangeTest, ChecksumMismatchLeavesTheUnverifiedPayloadButNotTheLength) {
    // The right checksum would be 0x23. The two payload bytes reach the buffer although the call
    // fails, so a caller must go by the result and not by the buffer.
    state->reply = InputReport({0x00, 0x00, 0x05, 0x00, 0x12, 0x34, 0x99});
    std::uint32_t length = 1;
    EXPECT_EQ(Run(length), kExchangeFailed);
    EXPECT_EQ(length, 1u);
    EXPECT_EQ(buffer[0], 0x12);
    EXPECT_EQ(buffer[1], 0x34);
    EXPECT_TRUE(std::equal(buffer.begin() + 2, buffer.end(), original.begin() + 2));
}

// What the device says a refused report came to decides the reason: a plain refusal is "send
// refused" on a send and "no answer" on the fetch; a device that is gone is "reader gone" and one
// that did not complete the transfer within its backend's bound is "no answer", on either.
TEST_F(HidExchangeTest, TheDevicesWordOnARefusalDecidesTheReason) {
    struct Case {
        const char* what;
        bool refuseSend;
        platform::ReportFailure failure;
        FailureReason reason;
    };
    const Case cases[] = {
        {"send refused", true, platform::ReportFailure::Refused, FailureReason::SendRefused},
        {"send to a gone reader", true, platform::ReportFailure::Gone, FailureReason::ReaderGone},
        {"send not completed", true, platform::ReportFailure::NoAnswer, FailureReason::NoAnswer},
        {"fetch refused", false, platform::ReportFailure::Refused, FailureReason::NoAnswer},
        {"fetch from a gone reader", false, platform::ReportFailure::Gone,
         FailureReason::ReaderGone},
        {"fetch not completed", false, platform::ReportFailure::NoAnswer, FailureReason::NoAnswer},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Sends pile up in the record across the rows, so the current count is the index of the
        // next send, the one to refuse.
        state->refuseSend =
            c.refuseSend ? std::optional<std::size_t>(state->sent.size()) : std::nullopt;
        // Exactly one of the two steps fails in each row: when the send is let through, the fetch
        // is the one refused.
        state->fetchAccepted = c.refuseSend;
        state->failure = c.failure;
        std::uint32_t length = 1;
        // Made anew for each row, so a reason left by the previous row cannot satisfy the check.
        LinkFailure why;
        EXPECT_EQ(HidExchange(&device, buffer, length, &why), kExchangeFailed);
        EXPECT_EQ(why.reason, c.reason);
    }
}

TEST_F(HidExchangeTest, DeviceNotOpenFailsWithoutTouchingAnything) {
    std::uint32_t length = 1;
    EXPECT_EQ(HidExchange(nullptr, buffer, length), kExchangeFailed);
    EXPECT_EQ(length, 1u);
    EXPECT_EQ(buffer, original);
}

}  // namespace
}  // namespace orvane::link
