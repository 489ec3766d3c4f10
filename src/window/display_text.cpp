/*
 * Turns bytes from outside into UTF-8 that a window can draw without obeying control characters.
 * Names are widened byte by byte; other text is decoded as UTF-8, with that widening as the
 * fallback, and both go through the same escaping. A status text keeps a real line break in one
 * exact shape.
 */
#include "window/display_text.h"

#include <optional>

#include "common/hex.h"
#include "common/unicode.h"
#include "config/status_texts.h"

namespace orvane::window {

namespace {

bool MustEscape(char16_t unit) {
    if (unit < 0x20 || (unit >= 0x7F && unit <= 0x9F)) return true;
    // Line and paragraph separators break lines in most toolkits' labels; the others turn
    // the text's direction and can make it read as something else.
    if (unit == 0x2028 || unit == 0x2029 || unit == 0x061C || unit == 0x200E || unit == 0x200F)
        return true;
    return (unit >= 0x202A && unit <= 0x202E) || (unit >= 0x2066 && unit <= 0x2069);
}

void AppendAscii(std::u16string& out, std::string_view ascii) {
    for (const char c : ascii) out.push_back(static_cast<char16_t>(c));
}

std::string Escaped(std::u16string_view units) {
    std::u16string out;
    out.reserve(units.size());
    for (const char16_t unit : units) {
        // Doubled so that text already holding the four characters \x0A shows as \\x0A, unlike an
        // escaped line feed.
        if (unit == u'\\') {
            out += u"\\\\";
        } else if (!MustEscape(unit)) {
            out.push_back(unit);
        } else if (unit < 0x100) {
            AppendAscii(out, "\\x" + common::HexByte(static_cast<std::uint8_t>(unit)));
        } else {
            AppendAscii(out, "\\u" + common::HexByte(static_cast<std::uint8_t>(unit >> 8)) +
                                 common::HexByte(static_cast<std::uint8_t>(unit & 0xFF)));
        }
    }
    return common::Utf16ToUtf8(out);
}

std::u16string Latin1(std::string_view bytes) {
    std::u16string units;
    units.reserve(bytes.size());
    // Through unsigned char, since a signed char holding 0xE9 would widen to 0xFFE9.
    for (const char c : bytes) units.push_back(static_cast<unsigned char>(c));
    return units;
}

}  // namespace

std::string NameText(std::string_view name) { return Escaped(Latin1(name)); }

std::string ShownText(std::string_view bytes) {
    const std::optional<std::u16string> utf16 = common::Utf8ToUtf16(bytes);
    return Escaped(utf16 ? *utf16 : Latin1(bytes));
}

std::string StatusText(std::string_view text, std::string_view head) {
    const std::string_view tail = config::kTextConfigSuccess;
    // The exact length leaves no room for anything besides head, CR LF and tail; a CR LF inside
    // the head is still escaped.
    if (text.size() == head.size() + 2 + tail.size() && text.starts_with(head) &&
        text.substr(head.size(), 2) == "\r\n" && text.ends_with(tail)) {
        return ShownText(head) + "\n" + std::string(tail);
    }
    return ShownText(text);
}

}  // namespace orvane::window
