/*
 * Checks the serial framing from both ends: the host encodes requests and decodes responses, the
 * reader does the reverse. The two formats differ. A request is a length byte, the payload and an
 * XOR checksum, its length counting the bytes after it; a response is a length byte, a reserved
 * byte and the payload, its length counting the whole frame, with no checksum. Encoders return the
 * frame size, or 0 when they refuse. Decoders return a status and a view into the caller's bytes,
 * and the request decoder also says how far to advance in a stream.
 */
#include "link/serial_frame.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <vector>

#include "test_support.h"

namespace orvane::link {
namespace {

using test_support::Bytes;

// Fills the space around a frame, so a byte written or read outside it shows.
constexpr std::uint8_t kFill = 0xEE;

// Values equal their positions, so a shifted copy is noticed; they would repeat from 256 bytes on.
Bytes Counting(std::size_t n) {
    Bytes b(n);
    std::iota(b.begin(), b.end(), std::uint8_t{0});
    return b;
}

// Takes head by value because it is extended and returned; the caller's bytes stay as they are.
Bytes Concat(Bytes head, const Bytes& tail) {
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
}

// The longest request: length byte 0xFE, payload 0..252, checksum 0xFE ^ 0xFC (the XOR of
// 0..4k is 4k, so 0..252 gives 252).
Bytes LongestRequestFrame() { return Concat(Concat({0xFE}, Counting(253)), {0xFE ^ 0xFC}); }

// --- Host side -------------------------------------------------------------------------

TEST(EncodeSerialRequestTest, WritesLengthPayloadChecksumOrRefuses) {
    struct Case {
        const char* name;
        Bytes payload;
        std::size_t outSize;
        Bytes frame;  // empty: refused
    };
    // The length byte is the payload size plus 1, so {0xF1} gives 0x02 and checksum 0x02 ^ 0xF1 =
    // 0xF3. 253 bytes give 0xFE, the largest accepted; 254 are refused even with ample room. An
    // empty payload is a valid request of two bytes.
    const Case cases[] = {
        {"ReadIdent", {0xF1}, 1024, {0x02, 0xF1, 0xF3}},
        {"empty payload", {}, 1024, {0x01, 0x01}},
        {"two bytes", {0x12, 0x34}, 1024, {0x03, 0x12, 0x34, 0x03 ^ 0x12 ^ 0x34}},
        {"253 bytes", Counting(253), 1024, LongestRequestFrame()},
        {"out exactly the frame", {0xF1}, 3, {0x02, 0xF1, 0xF3}},
        {"254 bytes refused", Counting(254), 1024, {}},
        {"out one byte short refused", {0xF1}, 2, {}},
        {"no room at all refused", {}, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Filled beforehand so that a refused call, whose expected size is 0, is also checked to
        // have written nothing.
        Bytes out(c.outSize, kFill);
        const std::size_t size = EncodeSerialRequest(c.payload, out);
        // Must stop the test on a mismatch: the comparison below reads as many bytes of out as the
        // expected frame has.
        ASSERT_EQ(size, c.frame.size());
        EXPECT_TRUE(std::equal(c.frame.begin(), c.frame.end(), out.begin()));
        EXPECT_TRUE(std::all_of(out.begin() + static_cast<std::ptrdiff_t>(size), out.end(),
                                [](std::uint8_t b) { return b == kFill; }))
            << "bytes after the frame untouched";
    }
}

TEST(DecodeSerialResponseTest, VerdictLengthAndPayloadPerReception) {
    struct Case {
        const char* name;
        Bytes received;
        SerialResponseStatus status;
        std::size_t frameLength;
        Bytes payload;
    };
    using S = SerialResponseStatus;
    // The length byte is judged before the amount received, so a lone 0x01 is BadLength while a
    // lone 0x02, which is one byte short, is CutShort. In both cases frameLength repeats the
    // length byte. Bytes beyond the counted frame are ignored.
    const Case cases[] = {
        {"three payload bytes", {0x05, 0x00, 0x41, 0x42, 0x43}, S::Ok, 5, {0x41, 0x42, 0x43}},
        {"reserved byte ignored, trailing bytes ignored",
         {0x04, 0x99, 0x41, 0x42, 0x77, 0x88, 0x99},
         S::Ok,
         4,
         {0x41, 0x42}},
        {"empty payload", {0x02, 0x00}, S::Ok, 2, {}},
        {"longest payload", Concat({0xFF, 0x00}, Counting(253)), S::Ok, 255, Counting(253)},
        {"nothing received", {}, S::NoBytes, 0, {}},
        {"length byte 0", {0x00, 0x00, 0x41}, S::BadLength, 0, {}},
        {"length byte 1", {0x01, 0x00, 0x41}, S::BadLength, 1, {}},
        {"lone length byte 1", {0x01}, S::BadLength, 1, {}},
        {"lone length byte 5", {0x05}, S::CutShort, 5, {}},
        {"lone length byte 2", {0x02}, S::CutShort, 2, {}},
        {"one byte fewer than counted", {0x06, 0x00, 0x41, 0x42, 0x43}, S::CutShort, 6, {}},
        {"longest cut short", Concat({0xFF, 0x00}, Counting(252)), S::CutShort, 255, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const SerialResponse r = DecodeSerialResponse(c.received);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.frameLength, c.frameLength);
        // Copied into a vector for the comparison; after any status but Ok the view must be empty.
        EXPECT_EQ(Bytes(r.payload.begin(), r.payload.end()), c.payload);
        if (c.status == S::Ok) {
            // No bytes are copied by the decoder, so the received buffer must outlive the result
            // and stay unchanged while the payload is in use.
            EXPECT_EQ(r.payload.data(), c.received.data() + 2) << "a view after the reserved byte";
        }
    }
}

// --- Reader side -----------------------------------------------------------------------

TEST(EncodeSerialResponseTest, WritesLengthReservedPayloadOrRefuses) {
    struct Case {
        const char* name;
        Bytes payload;
        std::size_t outSize;
        Bytes frame;  // empty: refused
    };
    // The length byte is the payload size plus 2, so 253 bytes give 0xFF and 254 would no longer
    // fit in a byte.
    const Case cases[] = {
        {"two bytes", {0xE2, 0x00}, 1024, {0x04, 0x00, 0xE2, 0x00}},
        {"empty payload", {}, 1024, {0x02, 0x00}},
        {"253 bytes", Counting(253), 1024, Concat({0xFF, 0x00}, Counting(253))},
        {"out exactly the frame", {0x41}, 3, {0x03, 0x00, 0x41}},
        {"254 bytes refused", Counting(254), 1024, {}},
        {"out one byte short refused", {0x41}, 2, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes out(c.outSize, kFill);
        const std::size_t size = EncodeSerialResponse(c.payload, out);
        ASSERT_EQ(size, c.frame.size());
        EXPECT_TRUE(std::equal(c.frame.begin(), c.frame.end(), out.begin()));
        EXPECT_TRUE(std::all_of(out.begin() + static_cast<std::ptrdiff_t>(size), out.end(),
                                [](std::uint8_t b) { return b == kFill; }))
            << "bytes after the frame untouched";
    }
}

TEST(DecodeSerialRequestTest, VerdictSizeAndPayloadPerStream) {
    struct Case {
        const char* name;
        Bytes bytes;
        SerialRequestStatus status;
        std::size_t frameSize;
        Bytes payload;
    };
    using S = SerialRequestStatus;
    // NeedMore has size 0, so nothing is consumed while a frame is incomplete. Length byte 0 skips
    // one byte, which leaves the valid frame behind it intact. Length byte 255 first waits for all
    // 256 bytes and is then refused; its checksum is even right (0xFF ^ 0x01 = 0xFE, the last
    // byte), so the length alone decides.
    const Case cases[] = {
        {"ReadIdent", {0x02, 0xF1, 0xF3}, S::Ok, 3, {0xF1}},
        {"empty payload", {0x01, 0x01}, S::Ok, 2, {}},
        {"next frame's bytes left alone", {0x02, 0xF1, 0xF3, 0x02, 0xF2}, S::Ok, 3, {0xF1}},
        {"253 bytes", LongestRequestFrame(), S::Ok, 255, Counting(253)},
        {"nothing yet", {}, S::NeedMore, 0, {}},
        {"checksum missing", {0x02, 0xF1}, S::NeedMore, 0, {}},
        {"length byte 255, one byte missing", Concat({0xFF}, Counting(254)), S::NeedMore, 0, {}},
        {"checksum differs", {0x02, 0xF1, 0xF4}, S::BadChecksum, 3, {}},
        {"checksum of the payload only", {0x03, 0x12, 0x34, 0x12 ^ 0x34}, S::BadChecksum, 4, {}},
        {"length byte 0", {0x00, 0x02, 0xF1, 0xF3}, S::BadLength, 1, {}},
        {"length byte 255 (254-byte payload)",
         Concat({0xFF}, Counting(255)),
         S::BadLength,
         256,
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const SerialRequest r = DecodeSerialRequest(c.bytes);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.frameSize, c.frameSize);
        EXPECT_EQ(Bytes(r.payload.begin(), r.payload.end()), c.payload);
        if (c.status == S::Ok) {
            // The payload points into the stream, so the bytes must not be dropped or moved before
            // it has been used.
            EXPECT_EQ(r.payload.data(), c.bytes.data() + 1) << "a view after the length byte";
        }
    }
}

TEST(DecodeSerialRequestTest, AStreamResynchronisesAfterMalformedFrames) {
    // The third frame would need checksum 0x03 ^ 0xE2 ^ 0x14 = 0xF5 and has 0x00. The last one
    // announces three bytes after its length byte but has one.
    const Bytes stream{0x02, 0xF1, 0xF3,        // ReadIdent
                       0x00,                    // length byte 0: one byte skipped
                       0x03, 0xE2, 0x14, 0x00,  // checksum wrong: four bytes skipped
                       0x01, 0x01,              // empty payload
                       0x03, 0x12};             // not complete yet
    struct Step {
        SerialRequestStatus status;
        std::size_t frameSize;
        Bytes payload;
    };
    using S = SerialRequestStatus;
    const Step steps[] = {
        {S::Ok, 3, {0xF1}}, {S::BadLength, 1, {}}, {S::BadChecksum, 4, {}}, {S::Ok, 2, {}}};
    std::span<const std::uint8_t> rest(stream);
    for (std::size_t i = 0; i < std::size(steps); ++i) {
        SCOPED_TRACE(i);
        const SerialRequest r = DecodeSerialRequest(rest);
        ASSERT_EQ(r.status, steps[i].status);
        ASSERT_EQ(r.frameSize, steps[i].frameSize);
        EXPECT_EQ(Bytes(r.payload.begin(), r.payload.end()), steps[i].payload);
        // Advances by the reported size after good and bad frames alike; that is what finds the
        // next frame. A caller must stop on NeedMore, where the size is 0 and the loop would not
        // move.
        rest = rest.subspan(r.frameSize);
    }
    EXPECT_EQ(DecodeSerialRequest(rest).status, S::NeedMore);
    // 3 + 1 + 4 + 2 of the 12 bytes are used up, and the incomplete frame is kept for when more
    // arrives.
    EXPECT_EQ(rest.size(), 2u);
}

// Every payload length each side may send comes back whole from the other side's decoder.
TEST(SerialFrameRoundTripTest, EveryPayloadLengthRoundTrips) {
    for (std::size_t n = 0; n <= kMaxSerialRequestPayload; ++n) {
        SCOPED_TRACE(n);
        Bytes payload(n);
        // The step 7 is odd, so values do not repeat within 256 bytes and a swapped or lost byte
        // is detected at any length.
        for (std::size_t i = 0; i < n; ++i) payload[i] = static_cast<std::uint8_t>(0xA0 + i * 7);
        // Both formats add two bytes to the payload, so one buffer of exactly that size fits
        // either frame and leaves no slack.
        Bytes frame(n + 2);
        ASSERT_EQ(EncodeSerialRequest(payload, frame), n + 2);
        const SerialRequest request = DecodeSerialRequest(frame);
        ASSERT_EQ(request.status, SerialRequestStatus::Ok);
        EXPECT_EQ(request.frameSize, n + 2);
        EXPECT_EQ(Bytes(request.payload.begin(), request.payload.end()), payload);

        // Overwrites the frame that request.payload still points into, so the request checks have
        // to come before this call.
        ASSERT_EQ(EncodeSerialResponse(payload, frame), n + 2);
        const SerialResponse response = DecodeSerialResponse(frame);
        ASSERT_EQ(response.status, SerialResponseStatus::Ok);
        EXPECT_EQ(Bytes(response.payload.begin(), response.payload.end()), payload);
    }
}

}  // namespace
}  // namespace orvane::link
