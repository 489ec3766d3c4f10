/*
 * Builds and parses frames for both directions of the line, keeping no state between calls. The
 * two length bytes count differently: a request's leaves itself out, a response's includes itself.
 * Decoded payloads are views, so the caller's bytes must outlive the result.
 */
#include "link/serial_frame.h"

#include <algorithm>

namespace orvane::link {

namespace {

std::uint8_t XorOf(std::span<const std::uint8_t> bytes) {
    std::uint8_t x = 0;
    for (const std::uint8_t b : bytes) {
        x ^= b;
    }
    return x;
}

}  // namespace

std::size_t EncodeSerialRequest(std::span<const std::uint8_t> payload,
                                std::span<std::uint8_t> out) {
    const std::size_t n = payload.size();
    const std::size_t size = n + kSerialRequestOverhead;
    if (n > kMaxSerialRequestPayload || out.size() < size) {
        return 0;
    }
    // Counts payload and checksum: 3 payload bytes give 4 here and a frame of 5.
    out[0] = static_cast<std::uint8_t>(n + 1);
    std::copy(payload.begin(), payload.end(), out.begin() + 1);
    // Runs last because the sum covers the length byte and the copied payload.
    out[n + 1] = XorOf(out.first(n + 1));
    return size;
}

SerialResponse DecodeSerialResponse(std::span<const std::uint8_t> received) {
    SerialResponse result;
    if (received.empty()) {
        return result;
    }
    result.frameLength = received[0];
    // Must come before the subtraction below, which would wrap for 0 or 1.
    if (result.frameLength < kSerialResponseOverhead) {
        result.status = SerialResponseStatus::BadLength;
    } else if (received.size() < result.frameLength) {
        result.status = SerialResponseStatus::CutShort;
    } else {
        result.status = SerialResponseStatus::Ok;
        result.payload =
            received.subspan(kSerialResponseOverhead, result.frameLength - kSerialResponseOverhead);
    }
    return result;
}

std::size_t EncodeSerialResponse(std::span<const std::uint8_t> payload,
                                 std::span<std::uint8_t> out) {
    const std::size_t n = payload.size();
    const std::size_t size = n + kSerialResponseOverhead;
    if (n > kMaxSerialResponsePayload || out.size() < size) {
        return 0;
    }
    // The payload limit keeps this within one byte: 253 + 2 = 255.
    out[0] = static_cast<std::uint8_t>(size);
    out[1] = 0x00;
    std::copy(payload.begin(), payload.end(), out.begin() + 2);
    return size;
}

SerialRequest DecodeSerialRequest(std::span<const std::uint8_t> bytes) {
    SerialRequest result;
    // A length byte of 4 needs 5 bytes in hand; an oversized one also waits for its whole frame
    // before being rejected.
    if (bytes.empty() || bytes.size() < std::size_t{bytes[0]} + 1) {
        return result;
    }
    const std::size_t length = bytes[0];
    result.frameSize = length + 1;
    // Rejecting 0 here keeps length - 1 below from wrapping.
    if (length == 0 || length > kMaxSerialRequestPayload + 1) {
        result.status = SerialRequestStatus::BadLength;
    } else if (XorOf(bytes.first(length)) != bytes[length]) {
        result.status = SerialRequestStatus::BadChecksum;
    } else {
        result.status = SerialRequestStatus::Ok;
        result.payload = bytes.subspan(1, length - 1);
    }
    return result;
}

}  // namespace orvane::link
