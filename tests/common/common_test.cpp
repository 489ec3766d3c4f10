// The helpers every layer shares: hex text, text encodings, and the input-collection rule of
// the HID bus contract.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <type_traits>
#include <vector>

#include "common/hex.h"
#include "common/paths.h"
#include "common/unicode.h"
#include "platform/hid_bus.h"
#include "test_support.h"

namespace orvane {
namespace {

using common::HexBytes;

TEST(Hex, BytesAsPairsWithTheSeparatorAndCaseAsked) {
    const std::vector<std::uint8_t> bytes = {0x00, 0x0A, 0xAB, 0xFF};
    EXPECT_EQ(HexBytes(std::vector<std::uint8_t>{}), "");
    EXPECT_EQ(HexBytes(bytes), "00 0A AB FF");
    EXPECT_EQ(HexBytes(bytes, ""), "000AABFF");
    EXPECT_EQ(HexBytes(bytes, "", common::HexCase::Lower), "000aabff");
    EXPECT_EQ(HexBytes(std::string_view("\x01\xE4", 2)), "01 E4");
    EXPECT_EQ(common::HexByte(0x0F), "0F");
    EXPECT_EQ(common::Hex16(0x1009), "0x1009");
    EXPECT_EQ(common::Hex16(0xABCD), "0xabcd");
}

TEST(InputCollections, OnlyGenericDesktopKeyboardKeypadAndMouseAreInputCollections) {
    struct Case {
        std::uint16_t page;
        std::uint16_t usage;
        bool input;
    };
    const Case cases[] = {
        {0x01, 0x06, true},    // keyboard
        {0x01, 0x07, true},    // keypad
        {0x01, 0x02, true},    // mouse
        {0x01, 0x04, false},   // joystick
        {0x01, 0x80, false},   // system control
        {0x0C, 0x01, false},   // consumer control
        {0xFF00, 0x01, false}, // vendor-defined: the reader's command collection
        {0xFF00, 0x06, false}, // keyboard usage number on another page
        {0x00, 0x00, false},   // unknown (hidapi without usage information)
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.page << ":" << c.usage);
        EXPECT_EQ(platform::IsInputCollection(c.page, c.usage), c.input);
    }
}

TEST(Unicode, WideTextBecomesUtf16CodeUnits) {
    struct Case {
        const char* name;
        std::wstring in;
        std::u16string out;
    };
    std::vector<Case> cases = {
        {"empty", L"", u""},
        {"ASCII", L"Reader V1", u"Reader V1"},
        {"BMP", std::wstring{0xE9, 0x20AC, 0xFFFF}, std::u16string{0xE9, 0x20AC, 0xFFFF}},
    };
    if constexpr (sizeof(wchar_t) == 4) {
        // Code points beyond the BMP exist only where wchar_t holds them.
        cases.push_back({"above the BMP", std::wstring{L'A', static_cast<wchar_t>(0x1F600), L'B'},
                         std::u16string{u'A', 0xD83D, 0xDE00, u'B'}});
        cases.push_back({"largest code point", std::wstring{static_cast<wchar_t>(0x10FFFF)},
                         std::u16string{0xDBFF, 0xDFFF}});
        cases.push_back({"beyond Unicode", std::wstring{static_cast<wchar_t>(0x110000), L'x'},
                         std::u16string{0xFFFD, u'x'}});
    } else {
        // A 16-bit wchar_t already holds code units: a surrogate pair passes through.
        cases.push_back({"surrogate pair", std::wstring{L'A', static_cast<wchar_t>(0xD83D),
                                                        static_cast<wchar_t>(0xDE00)},
                         std::u16string{u'A', 0xD83D, 0xDE00}});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(common::WideToUtf16(c.in), c.out);
    }
}

TEST(Unicode, Utf16BecomesUtf8AndLoneSurrogatesAreReplaced) {
    EXPECT_EQ(common::Utf16ToUtf8(u"Permission denied"), "Permission denied");
    EXPECT_EQ(common::Utf16ToUtf8(std::u16string{0xE9, 0x20AC, 0xD83D, 0xDE00}),
              "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80");
    EXPECT_EQ(common::Utf16ToUtf8(std::u16string{0xD800, u'a'}), "\xEF\xBF\xBD" "a");
    EXPECT_EQ(common::Utf16ToUtf8(std::u16string{u'a', 0xDC00}), "a\xEF\xBF\xBD");
}

TEST(Unicode, Utf8ToUtf16IsStrict) {
    EXPECT_EQ(common::Utf8ToUtf16("Leseger\xC3\xA4t"), std::u16string(u"Leseger\u00e4t"));
    EXPECT_EQ(common::Utf8ToUtf16("\xF0\x9F\x98\x80"), (std::u16string{0xD83D, 0xDE00}));
    for (const char* bad : {"\xC0\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xE2\x82",
                            "\x80", "\xFF"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(common::Utf8ToUtf16(bad).has_value());
    }
}

TEST(Unicode, Latin1BytesBecomeTheirOwnCodePoints) {
    EXPECT_EQ(common::Latin1ToUtf8("Leseger\xE4t"), "Leseger\xC3\xA4t");
    EXPECT_EQ(common::Latin1ToUtf8(std::string_view("\x00\xFF", 2)), std::string("\x00\xC3\xBF", 3));
}

// File names no single ANSI code page spells: Latin-1 letters, CJK, Cyrillic beside Greek, a
// character beyond the Basic Multilingual Plane.
const std::vector<std::string> kUtf8Names = {
    "plain.cfg",
    "Lesegerät Empfang.cfg",
    "設定スクリプト.cfg",
    "Ридер Αναγνώστης.cfg",
    "reader \xF0\x9F\x98\x80.cfg",
};

TEST(Paths, Utf8TextNamesAPathOfTheSameCharacters) {
    for (const std::string& name : kUtf8Names) {
        SCOPED_TRACE(name);
        const std::filesystem::path path = common::PathFromUtf8(name);
        EXPECT_EQ(path.u16string(), common::Utf8ToUtf16(name).value());
        EXPECT_EQ(test_support::TempDir::Utf8(path), name);
    }
}

// The file system itself sees the names: on Windows a name that went through the ANSI code page
// would be created with '?' for what it cannot spell, or not at all.
TEST(Paths, FilesNamedInUtf8AreCreatedAndListedUnderThoseNames) {
    const test_support::TempDir dir;
    for (const std::string& name : kUtf8Names) {
        SCOPED_TRACE(name);
        std::ofstream out(common::PathFromUtf8(dir.Path(name)), std::ios::binary);
        out << name;
        out.close();
        EXPECT_TRUE(out.good());
    }
    std::set<std::string> listed;
    for (const auto& entry :
         std::filesystem::directory_iterator(common::PathFromUtf8(dir.Path("")))) {
        listed.insert(test_support::TempDir::Utf8(entry.path().filename()));
    }
    EXPECT_EQ(listed, std::set<std::string>(kUtf8Names.begin(), kUtf8Names.end()));
}

TEST(Paths, TextThatIsNotUtf8NamesNoFileWherePathsAreUtf16) {
    const std::string bytes = "reader\xE4\xFF.cfg";  // Latin-1, as a POSIX name may well be
    const std::filesystem::path path = common::PathFromUtf8(bytes);
    if constexpr (std::is_same_v<std::filesystem::path::value_type, char>) {
        EXPECT_EQ(path.native(), bytes);
    } else {
        EXPECT_TRUE(path.empty());
    }
}

}  // namespace
}  // namespace orvane
