/*
 * Turns bytes into hex digits through one helper, Append, which looks up the high nibble and then
 * the low one. The public functions differ only in what they put around those digits: separators,
 * a 0x prefix or backslash escapes.
 */
#include "common/hex.h"

namespace orvane::common {

namespace {

constexpr char kUpper[] = "0123456789ABCDEF";
constexpr char kLower[] = "0123456789abcdef";

void Append(std::string& out, std::uint8_t byte, HexCase letters) {
    const char* digits = letters == HexCase::Upper ? kUpper : kLower;
    out.push_back(digits[byte >> 4]);
    out.push_back(digits[byte & 0x0F]);
}

}  // namespace

std::string HexBytes(std::span<const std::uint8_t> bytes, std::string_view separator,
                     HexCase letters) {
    std::string text;
    if (bytes.empty()) return text;
    // Counts one separator more than is written, so the text never outgrows the reservation.
    text.reserve(bytes.size() * (2 + separator.size()));
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i != 0) text += separator;
        Append(text, bytes[i], letters);
    }
    return text;
}

std::string HexBytes(std::string_view bytes, std::string_view separator, HexCase letters) {
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast): char and uint8_t alias
    return HexBytes(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()),
                    separator, letters);
}

std::string HexByte(std::uint8_t byte, HexCase letters) {
    std::string text;
    Append(text, byte, letters);
    return text;
}

std::string EscapeBytes(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (const char c : bytes) {
        // Unsigned, because a plain char may be negative from 0x80 up, which would upset the range
        // test below.
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\\') {
            out += "\\\\";
        } else if (byte >= 0x20 && byte < 0x7F) {
            out += c;
        } else {
            // A newline becomes \x0A; the doubled backslash above keeps a literal \x0A in the
            // input distinct from it.
            out += "\\x" + HexByte(byte);
        }
    }
    return out;
}

std::string Hex16(std::uint16_t value) {
    std::string text = "0x";
    // High byte first: 0x1009 gives 10, then 09.
    Append(text, static_cast<std::uint8_t>(value >> 8), HexCase::Lower);
    Append(text, static_cast<std::uint8_t>(value & 0xFF), HexCase::Lower);
    return text;
}

}  // namespace orvane::common
