#include "config/device_commands.h"

#include <algorithm>

namespace orvane::config {

namespace {

// The bytes after ScriptBegin and ScriptEnd: fixed, and the same for both.
constexpr std::uint8_t kScriptMarker0 = 0xA5;
constexpr std::uint8_t kScriptMarker1 = 0x01;

}  // namespace

std::uint32_t BuildSetKeyInterval(link::CommandBuffer& buffer, std::uint8_t interval) {
    // The interval goes out as it is: every value 0..255 is valid to the reader.
    buffer[0] = kCmdSetKeyInterval;
    buffer[1] = interval;
    buffer[2] = 0x00;
    buffer[3] = 0x00;
    return 4;
}

std::uint32_t BuildReadIdent(link::CommandBuffer& buffer) {
    buffer[0] = kCmdReadIdent;
    return 1;
}

std::uint32_t BuildScriptBegin(link::CommandBuffer& buffer) {
    buffer[0] = kCmdScriptBegin;
    buffer[1] = kScriptMarker0;
    buffer[2] = kScriptMarker1;
    return 3;
}

std::uint32_t BuildScriptWrite(link::CommandBuffer& buffer, std::span<const std::uint8_t> data) {
    if (data.size() > kMaxScriptWriteData) return 0;
    buffer[0] = kCmdScriptWrite;
    std::copy(data.begin(), data.end(), buffer.begin() + 1);
    return static_cast<std::uint32_t>(data.size() + 1);
}

std::uint32_t BuildDefaultScriptWrite(link::CommandBuffer& buffer) {
    static constexpr std::uint8_t kDefaultData[] = {0x33, 0x22, 0x00};
    return BuildScriptWrite(buffer, kDefaultData);
}

std::uint32_t BuildScriptEnd(link::CommandBuffer& buffer) {
    buffer[0] = kCmdScriptEnd;
    buffer[1] = kScriptMarker0;
    buffer[2] = kScriptMarker1;
    return 3;
}

std::string IdentificationText(std::span<const std::uint8_t> payload) {
    // Byte 0 is a status byte the tool does not interpret.
    if (payload.size() < 2) return {};
    const auto text = payload.subspan(1);
    const auto end = std::find(text.begin(), text.end(), std::uint8_t{0});
    return std::string(text.begin(), end);
}

}  // namespace orvane::config
