// Hex text of bytes, the one encoder every layer uses (traces, listings, JSON, messages), so
// the same bytes read the same wherever they are shown. Pure functions, no I/O.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace orvane::common {

enum class HexCase { Upper, Lower };

// Two digits per byte, `separator` between bytes: HexBytes({0xAB, 0x01}) == "AB 01".
std::string HexBytes(std::span<const std::uint8_t> bytes, std::string_view separator = " ",
                     HexCase letters = HexCase::Upper);

// The bytes of a byte string, as HexBytes gives them.
std::string HexBytes(std::string_view bytes, std::string_view separator = " ",
                     HexCase letters = HexCase::Upper);

// "AB".
std::string HexByte(std::uint8_t byte, HexCase letters = HexCase::Upper);

// A byte string as printable text, one-to-one: printable ASCII stays as it is, a backslash is
// doubled and every other byte is shown as \xNN (upper-case digits). Device names, paths and
// anything a reader or a file sent go through it before a terminal or a text line sees them.
std::string EscapeBytes(std::string_view bytes);

// "0x1009": a USB vendor or product ID, four lower-case digits.
std::string Hex16(std::uint16_t value);

}  // namespace orvane::common
