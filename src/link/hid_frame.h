// The HID frame codec: pure functions, no I/O.
//
// Frame (both directions): length high, length low, reserved, payload (n bytes), checksum.
// The length field is n + 3 (the checksum's own offset); the checksum is the XOR of every
// frame byte ahead of it. Frames travel in 65-byte reports whose byte 0 is the report ID 0.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "link/command_buffer.h"
#include "platform/hid_bus.h"

namespace orvane::link {

using Report = std::array<std::uint8_t, platform::kReportSize>;

// Largest request payload a frame may carry (the whole CommandBuffer).
inline constexpr std::size_t kMaxRequestPayload = kCommandBufferSize;
// Largest response payload: the response frame must fit report bytes 1..64.
inline constexpr std::size_t kMaxResponsePayload = 60;

// Number of output reports a request of `payloadLength` bytes takes: (n + 4 + 63) / 64.
std::size_t OutputReportCount(std::size_t payloadLength);

// Cuts the request payload (1..256 bytes) into its output reports. Returns an empty vector
// for a payload length of 0 or above 256.
std::vector<Report> EncodeRequest(std::span<const std::uint8_t> payload);

// Verdict on one input report.
enum class ResponseStatus {
    Ok,              // payload copied, checksum matched
    BadLength,       // frame length field below 3 or above 63: nothing copied
    BadChecksum,     // payload copied (unverified), checksum differs
};

struct DecodedResponse {
    ResponseStatus status = ResponseStatus::BadLength;
    std::size_t payloadLength = 0;  // n, valid for Ok and BadChecksum
};

// Reads the response frame from report bytes 1..; report byte 0 is ignored. For Ok and
// BadChecksum writes the n payload bytes into out[0..n-1] and nothing else; for BadLength
// writes nothing. Never reads beyond the 65-byte report. `out` must hold at least 60 bytes.
DecodedResponse DecodeResponse(std::span<const std::uint8_t, platform::kReportSize> report,
                               std::span<std::uint8_t> out);

// Device side of the same format (used by the reader emulator and virtual readers).

// Builds the input report carrying a response payload of 0..60 bytes. The bytes after the
// checksum are zero. Returns false (report untouched) for a payload above 60 bytes.
bool EncodeResponse(std::span<const std::uint8_t> payload, Report& report);

// Collects a request from successive output reports, checking it strictly.
class RequestAssembler {
public:
    enum class State { NeedMore, Complete, Invalid };

    // Feeds the next output report. After Complete or Invalid the next Feed starts a new frame.
    State Feed(std::span<const std::uint8_t, platform::kReportSize> report);

    // The request payload of the latest Complete frame.
    const std::vector<std::uint8_t>& payload() const { return payload_; }

    void Reset();

private:
    std::vector<std::uint8_t> frame_;  // frame bytes collected so far
    std::size_t expected_ = 0;         // whole frame size, known after the first report
    std::vector<std::uint8_t> payload_;
};

}  // namespace orvane::link
