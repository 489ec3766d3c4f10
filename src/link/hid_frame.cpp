#include "link/hid_frame.h"

#include <algorithm>

namespace orvane::link {

namespace {

constexpr std::size_t kFrameBytesPerReport = platform::kReportSize - 1;  // 64
constexpr std::size_t kFrameOverhead = 4;  // two length bytes, reserved byte, checksum

}  // namespace

std::size_t OutputReportCount(std::size_t payloadLength) {
    return (payloadLength + kFrameOverhead + kFrameBytesPerReport - 1) / kFrameBytesPerReport;
}

std::vector<Report> EncodeRequest(std::span<const std::uint8_t> payload) {
    const std::size_t n = payload.size();
    if (n == 0 || n > kMaxRequestPayload) {
        return {};
    }
    // Frame byte k lands in report k / 64 at byte k % 64 + 1; reports start zeroed, so the
    // fill after the checksum and the report ID byte come for free.
    std::vector<Report> reports(OutputReportCount(n), Report{});
    const auto length = static_cast<std::uint16_t>(n + 3);
    std::uint8_t checksum = 0;
    std::size_t k = 0;
    auto put = [&](std::uint8_t byte) {
        reports[k / kFrameBytesPerReport][k % kFrameBytesPerReport + 1] = byte;
        checksum ^= byte;
        ++k;
    };
    put(static_cast<std::uint8_t>(length >> 8));
    put(static_cast<std::uint8_t>(length & 0xFF));
    put(0x00);
    for (std::uint8_t byte : payload) {
        put(byte);
    }
    put(checksum);  // XOR-ing it into itself afterwards is harmless: it is not used again
    return reports;
}

DecodedResponse DecodeResponse(std::span<const std::uint8_t, platform::kReportSize> report,
                               std::span<std::uint8_t> out) {
    DecodedResponse result;
    const std::size_t frameLength = static_cast<std::size_t>(report[1]) * 256 + report[2];
    // The whole frame, checksum included, must lie within report bytes 1..64.
    if (frameLength < 3 || frameLength > 63) {
        result.status = ResponseStatus::BadLength;
        return result;
    }
    const std::size_t n = frameLength - 3;
    if (out.size() < n) {
        result.status = ResponseStatus::BadLength;
        return result;
    }
    std::uint8_t checksum = report[1] ^ report[2] ^ report[3];
    for (std::size_t i = 0; i < n; ++i) {
        out[i] = report[4 + i];
        checksum ^= report[4 + i];
    }
    result.payloadLength = n;
    result.status = checksum == report[4 + n] ? ResponseStatus::Ok : ResponseStatus::BadChecksum;
    return result;
}

bool EncodeResponse(std::span<const std::uint8_t> payload, Report& report) {
    const std::size_t n = payload.size();
    if (n > kMaxResponsePayload) {
        return false;
    }
    report.fill(0);
    const auto length = static_cast<std::uint16_t>(n + 3);
    report[1] = static_cast<std::uint8_t>(length >> 8);
    report[2] = static_cast<std::uint8_t>(length & 0xFF);
    report[3] = 0x00;
    std::uint8_t checksum = report[1] ^ report[2];
    for (std::size_t i = 0; i < n; ++i) {
        report[4 + i] = payload[i];
        checksum ^= payload[i];
    }
    report[4 + n] = checksum;
    return true;
}

void RequestAssembler::Reset() {
    frame_.clear();
    expected_ = 0;
}

RequestAssembler::State RequestAssembler::Feed(
    std::span<const std::uint8_t, platform::kReportSize> report) {
    if (report[0] != 0x00) {
        Reset();
        return State::Invalid;
    }
    if (frame_.empty()) {
        const std::size_t frameLength = static_cast<std::size_t>(report[1]) * 256 + report[2];
        // Payload 1..256 bytes: frame length 4..259; the reserved byte of a request is zero.
        if (frameLength < 4 || frameLength > kMaxRequestPayload + 3 || report[3] != 0x00) {
            Reset();
            return State::Invalid;
        }
        expected_ = frameLength + 1;  // the checksum follows the counted bytes
        frame_.reserve(expected_);
    }
    const std::size_t take = std::min(kFrameBytesPerReport, expected_ - frame_.size());
    frame_.insert(frame_.end(), report.begin() + 1, report.begin() + 1 + static_cast<std::ptrdiff_t>(take));
    if (frame_.size() < expected_) {
        return State::NeedMore;
    }
    // The report that carries the checksum is zero after it.
    const bool fillIsZero = std::all_of(report.begin() + 1 + static_cast<std::ptrdiff_t>(take), report.end(),
                                        [](std::uint8_t b) { return b == 0; });
    std::uint8_t checksum = 0;
    for (std::size_t i = 0; i + 1 < frame_.size(); ++i) {
        checksum ^= frame_[i];
    }
    const bool ok = fillIsZero && checksum == frame_.back();
    if (ok) {
        payload_.assign(frame_.begin() + 3, frame_.end() - 1);
    }
    Reset();
    return ok ? State::Complete : State::Invalid;
}

}  // namespace orvane::link
