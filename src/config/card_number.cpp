/*
 * Reads card text into one 64-bit value, then spells it in decimal and hex, in given and in
 * reversed byte order. Decimal is tried first, hex only when a non-decimal character is present.
 * The byte width is settled before reversal and hex padding, since both depend on it.
 */
#include "config/card_number.h"

#include <cstdio>
#include <limits>

namespace orvane::config {

namespace {

constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();

// The digit's value in `base` (10 or 16); -1 when it is none.
int DigitValue(char c, int base) {
    if (c >= '0' && c <= '9') return c - '0';
    if (base == 16 && c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (base == 16 && c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The text's value in `base`; nullopt when a character is no digit or the value passes 64 bits.
std::optional<std::uint64_t> Parse(std::string_view text, int base) {
    std::uint64_t value = 0;
    const auto radix = static_cast<std::uint64_t>(base);
    for (const char c : text) {
        const int digit = DigitValue(c, base);
        if (digit < 0) return std::nullopt;
        const auto d = static_cast<std::uint64_t>(digit);
        // Tested before multiplying, so the next line cannot wrap: in decimal, 1844674407370955161
        // can still take a 5 but not a 6.
        if (value > (kMax - d) / radix) return std::nullopt;
        value = value * radix + d;
    }
    return value;
}

std::string Hex(std::uint64_t value, int bytes) {
    char text[24];
    std::snprintf(text, sizeof text, "%0*llX", 2 * bytes, static_cast<unsigned long long>(value));
    return text;
}

}  // namespace

std::optional<CardNumber> ReadCardNumber(std::string_view text) {
    // Parse gives 0, not nullopt, for empty text.
    if (text.empty()) return std::nullopt;
    CardNumber number;
    std::optional<std::uint64_t> value = Parse(text, 10);
    // All-digit text fails only by overflow and stays rejected instead of being reread as hex.
    if (!value && text.find_first_not_of("0123456789") != std::string_view::npos) {
        number.fromHex = true;
        value = Parse(text, 16);
    }
    if (!value) return std::nullopt;
    number.value = *value;
    number.bytes = *value <= 0xFFFF'FFFFull ? 4 : *value <= 0xFF'FFFF'FFFF'FFFFull ? 7 : 8;
    std::uint64_t reversed = 0;
    // The lowest byte ends up on top: 0x00D1CAAF over 4 bytes grows as AF, AFCA, AFCAD1, AFCAD100,
    // so leading zero bytes count.
    for (int i = 0; i < number.bytes; ++i)
        reversed = (reversed << 8) | ((*value >> (8 * i)) & 0xFF);
    number.decimal = std::to_string(*value);
    number.hex = Hex(*value, number.bytes);
    number.reversedHex = Hex(reversed, number.bytes);
    number.reversedDecimal = std::to_string(reversed);
    return number;
}

std::string CardNumberText(const CardNumber& number) {
    return (number.fromHex ? "as decimal " + number.decimal : "as hex " + number.hex) +
           "; bytes reversed " + number.reversedHex + " = " + number.reversedDecimal;
}

}  // namespace orvane::config
