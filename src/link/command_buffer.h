// Types every request/response exchange shares, whatever carries it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace orvane::link {

// A request stands from byte 0 (the command code); on success the response payload is
// written back from byte 0 and the bytes after it keep what they held.
inline constexpr std::size_t kCommandBufferSize = 256;
using CommandBuffer = std::array<std::uint8_t, kCommandBufferSize>;

// Exchange results: 0 success, 1 failure, for every carrier alike.
inline constexpr int kExchangeOk = 0;
inline constexpr int kExchangeFailed = 1;

// The kind of a device-table entry: 2 is a HID report link, every other value the serial link.
using LinkKind = std::uint8_t;
inline constexpr LinkKind kLinkKindHid = 2;

// The product ID every reader presents.
inline constexpr std::uint16_t kReaderProductId = 0x1009;

}  // namespace orvane::link
