// Conversions between the text encodings Orvane meets: UTF-16 code units (HID product
// strings), wchar_t text (hidapi), UTF-8 (files, terminals, JSON) and Latin-1 (device names,
// whose bytes are the low bytes of a product string's code units). Pure functions.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace orvane::common {

// Strict UTF-8 to UTF-16: overlong forms, surrogates, values above U+10FFFF and cut
// sequences give nullopt.
std::optional<std::u16string> Utf8ToUtf16(std::string_view text);

// UTF-16 to UTF-8. A lone surrogate has no UTF-8 form and becomes U+FFFD.
std::string Utf16ToUtf8(std::u16string_view text);

// wchar_t text (UTF-32 where wchar_t is 32 bits, UTF-16 where it is 16) as UTF-16 code units.
// Code points above 0xFFFF become surrogate pairs; values beyond 0x10FFFF become U+FFFD.
std::u16string WideToUtf16(std::wstring_view text);

// Each byte as the code point of the same value (U+0000..U+00FF), in UTF-8.
std::string Latin1ToUtf8(std::string_view bytes);

}  // namespace orvane::common
