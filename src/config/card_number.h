// What a card's text may mean as a number, for matching what a reader types with what a card or
// an access system says: a text of decimal digits read as hex, or of hex digits read as decimal,
// and either with its bytes in reverse order (readers and systems disagree on the byte order of
// a card's UID). Nothing is guessed beyond that. Pure.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace orvane::config {

struct CardNumber {
    bool fromHex = false;  // the text was hex digits (at least one of A-F); else decimal
    std::uint64_t value = 0;
    // The bytes the value is taken as: the smallest of 4, 7 or 8 (the card UID sizes) that
    // holds it.
    int bytes = 4;
    std::string decimal;          // "13748911"
    std::string hex;              // "00D1CAAF": two digits a byte
    std::string reversedHex;      // "AFCAD100": the bytes in reverse order
    std::string reversedDecimal;  // "2949304576"

    bool operator==(const CardNumber&) const = default;
};

// The number a card's text means: all decimal digits, or all hex digits (either case); nullopt
// for any other text, an empty one, or a value beyond 64 bits.
std::optional<CardNumber> ReadCardNumber(std::string_view text);

// "as hex 00D1CAAF; bytes reversed AFCAD100 = 2949304576" (decimal text), "as decimal 77705923;
// bytes reversed C3B2A104 = 3283263748" (hex text): the text in the other base, then reversed.
std::string CardNumberText(const CardNumber& number);

}  // namespace orvane::config
