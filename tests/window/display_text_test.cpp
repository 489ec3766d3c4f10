// What the window shows of bytes it did not write: names, identification texts, paths.
#include "window/display_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using orvane::window::NameText;
using orvane::window::ShownText;
using orvane::window::StatusText;

// One row of the tables that the first two tests walk: bytes go in, shown is the exact UTF-8 text
// that must come out.
struct TextCase {
    const char* label;
    // A std::string, so that a row can carry a NUL: built from a bare literal it would end at the
    // first NUL, which is why that row passes its length, 3.
    std::string bytes;
    std::string shown;
};

// The text is judged as a whole. If it is valid UTF-8 its characters stay, otherwise each byte is
// one Latin-1 character: the lone C5 becomes U+00C5, which is C3 85 in UTF-8. Controls, line
// separators and direction marks are escaped in both readings.
TEST(DisplayText, ReaderTextsShowEscaped) {
    // Some literals are cut in two because a hex escape takes every hex digit that follows: a "b"
    // or "d" straight after the escape would become part of it.
    const TextCase cases[] = {
        {"plain", "TOLVO-EMU V2.0", "TOLVO-EMU V2.0"},
        {"CR LF cannot break the line", "READER V1\r\nConfig Success!",
         "READER V1\\x0D\\x0AConfig Success!"},
        {"other C0, DEL", std::string("a\tb\x1B[2J\x7F", 8), "a\\x09b\\x1B[2J\\x7F"},
        {"a NUL", std::string("a\0b", 3), "a\\x00b"},
        {"a backslash doubled, so no text passes for an escape", "V1\\x0D", "V1\\\\x0D"},
        {"UTF-8 stays readable", "Lecteur \xC3\x85", "Lecteur \xC3\x85"},
        {"no UTF-8: one character per byte", "Lecteur \xC5", "Lecteur \xC3\x85"},
        {"C1 control, as UTF-8",
         "a\xC2\x85"
         "b",
         "a\\x85b"},
        {"C1 control, as a byte", "a\x85\xC5", "a\\x85\xC3\x85"},
        {"line separator",
         "a\xE2\x80\xA8"
         "b",
         "a\\u2028b"},
        {"paragraph separator",
         "a\xE2\x80\xA9"
         "b",
         "a\\u2029b"},
        {"direction override",
         "abc\xE2\x80\xAE"
         "def",
         "abc\\u202Edef"},
        {"direction isolate", "\xE2\x81\xA6x", "\\u2066x"},
        {"a character beyond the BMP", "\xF0\x9F\x94\x91", "\xF0\x9F\x94\x91"},
    };
    for (const TextCase& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(ShownText(c.bytes), c.shown);
    }
}

// Unlike ShownText, NameText does not try UTF-8 first. C3 85 is therefore U+00C3, written C3 83,
// followed by the C1 control 85, written as an escape.
TEST(DisplayText, NamesAreLatin1) {
    const TextCase cases[] = {
        {"plain", "Tolvo Reader", "Tolvo Reader"},
        {"a low byte of U+00C5", "Tolvo Reader \xC5", "Tolvo Reader \xC3\x85"},
        // Bytes that happen to be UTF-8 are still one character each.
        {"two bytes, two characters", "\xC3\x85", "\xC3\x83\\x85"},
        {"control characters", "Evil\r\nName", "Evil\\x0D\\x0AName"},
        {"empty", "", ""},
    };
    for (const TextCase& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(NameText(c.bytes), c.shown);
    }
}

// The break survives only where the text is the head, CR LF and the success line; it is then shown
// as a bare LF. In the third row the head itself contains a CR LF, which is escaped, and only the
// break after the head remains.
TEST(DisplayText, StatusTextHasOneLineBreakOfItsOwn) {
    struct Case {
        const char* label;
        std::string text;
        // What the first line is expected to be. When text equals head, as in the second row,
        // nothing follows the head, so its break is escaped.
        std::string head;
        std::string shown;
    };
    const Case cases[] = {
        {"the command's two lines", "TOLVO V2\r\nConfig Success!", "TOLVO V2",
         "TOLVO V2\nConfig Success!"},
        {"a forged second line", "READER V1\r\nConfig Success!", "READER V1\r\nConfig Success!",
         "READER V1\\x0D\\x0AConfig Success!"},
        {"the forged identification, then the real success",
         "READER V1\r\nConfig Success!\r\nConfig Success!", "READER V1\r\nConfig Success!",
         "READER V1\\x0D\\x0AConfig Success!\nConfig Success!"},
        {"a head that is not the reader's", "X\r\nConfig Success!", "TOLVO V2",
         "X\\x0D\\x0AConfig Success!"},
        {"another second line", "TOLVO V2\r\nConfig Failure!", "TOLVO V2",
         "TOLVO V2\\x0D\\x0AConfig Failure!"},
        {"no identification: the name addressed", "Tolvo \xC5\r\nConfig Success!", "Tolvo \xC5",
         "Tolvo \xC3\x85\nConfig Success!"},
        {"one line", "Set Time Success!", "TOLVO V2", "Set Time Success!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(StatusText(c.text, c.head), c.shown);
    }
}

}  // namespace
