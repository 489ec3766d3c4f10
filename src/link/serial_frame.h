// The serial frame codec: pure functions, no I/O.
//
// Request frame: length byte (n + 1), n payload bytes (n <= 253), then the XOR of every frame
// byte before it. Response as read: length byte L (payload + 2), a reserved byte, L - 2 payload
// bytes; whatever follows the L bytes is not part of the frame and is ignored. A response
// carries no checksum.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace orvane::link {

// Largest request payload: its length byte (n + 1) stays below 255.
inline constexpr std::size_t kMaxSerialRequestPayload = 253;
// Largest response payload: a length byte of 255.
inline constexpr std::size_t kMaxSerialResponsePayload = 253;
// A request frame is its payload plus the length byte and the checksum.
inline constexpr std::size_t kSerialRequestOverhead = 2;
// A response frame is its payload plus the length byte and the reserved byte.
inline constexpr std::size_t kSerialResponseOverhead = 2;

// Host side.

// Writes the request frame carrying `payload` (0..253 bytes) to out[0..n+1] and returns its
// size, n + 2. Returns 0 and leaves `out` untouched for a longer payload or an `out` too short
// for the frame.
std::size_t EncodeSerialRequest(std::span<const std::uint8_t> payload, std::span<std::uint8_t> out);

enum class SerialResponseStatus {
    Ok,
    NoBytes,    // nothing was received
    BadLength,  // length byte 0 or 1: it cannot count itself and the reserved byte
    CutShort,   // fewer bytes were received than the length byte counts
};

struct SerialResponse {
    SerialResponseStatus status = SerialResponseStatus::NoBytes;
    std::size_t frameLength = 0;  // the length byte L, whenever a byte was received
    // received[2 .. L-1] for Ok, empty otherwise; a view into the bytes decoded.
    std::span<const std::uint8_t> payload;
};

// Reads the response frame at the front of `received` (everything the line delivered before
// it fell quiet). Never reads beyond `received`; the length byte is checked before the count.
SerialResponse DecodeSerialResponse(std::span<const std::uint8_t> received);

// Reader side of the same format (the test peer plays a reader on a serial line with it).

// Writes the response frame carrying `payload` (0..253 bytes), reserved byte 0, to
// out[0..n+1] and returns its size, n + 2. Returns 0 and leaves `out` untouched for a longer
// payload or an `out` too short for the frame.
std::size_t EncodeSerialResponse(std::span<const std::uint8_t> payload,
                                 std::span<std::uint8_t> out);

enum class SerialRequestStatus {
    NeedMore,     // the frame is not complete yet (or nothing arrived)
    Ok,           // checksum matched
    BadLength,    // length byte 0 (no room for a checksum) or above 254 (payload above 253)
    BadChecksum,  // the last byte is not the XOR of those before it
};

struct SerialRequest {
    SerialRequestStatus status = SerialRequestStatus::NeedMore;
    // Bytes the frame takes at the front of the stream, length byte + 1, for every status but
    // NeedMore: a malformed frame is skipped as a whole, as its length byte announced it.
    std::size_t frameSize = 0;
    // The n payload bytes for Ok, empty otherwise; a view into the bytes decoded.
    std::span<const std::uint8_t> payload;
};

// Reads the request frame at the front of `bytes`, a stream as it arrives; bytes after the
// frame are left for the next call.
SerialRequest DecodeSerialRequest(std::span<const std::uint8_t> bytes);

}  // namespace orvane::link
