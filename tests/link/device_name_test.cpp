/*
 * Checks, byte by byte, the rule that turns a product string into a device name.
 * FillProductStringBuffer lays the UTF-16LE units over a 64-byte buffer of 0xCC, and
 * DeviceNameFromBuffer scans those bytes and gives the name, so the first tests pin the buffer and
 * the later ones the text. One case table drives both the buffer route and ReadDeviceName on a
 * fake device, which must agree. The last test feeds hand-made buffers straight to the scan.
 */
#include "link/device_name.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>

#include "fake_hid.h"

namespace orvane::link {
namespace {

std::string Bytes(std::initializer_list<std::uint8_t> bytes) {
    return std::string(bytes.begin(), bytes.end());
}

TEST(FillProductStringBufferTest, WritesUtf16LeUnitsATerminatorAndLeavesTheFill) {
    const ProductStringBuffer buffer = FillProductStringBuffer(u"AB-12");
    // Five units make 10 bytes, low byte first, and the terminator adds two, so the fill starts at
    // byte 12.
    const std::uint8_t head[] = {0x41, 0x00, 0x42, 0x00, 0x2D, 0x00, 0x31, 0x00, 0x32, 0x00, 0x00, 0x00};
    EXPECT_TRUE(std::equal(std::begin(head), std::end(head), buffer.begin()));
    EXPECT_TRUE(std::all_of(buffer.begin() + 12, buffer.end(), [](std::uint8_t b) { return b == 0xCC; }));
}

TEST(FillProductStringBufferTest, TerminatorOnlyWhenItFits) {
    // 31 units take bytes 0 to 61. Byte 61 is the high half of the last 'x', and the terminator
    // takes 62 and 63.
    const ProductStringBuffer fits = FillProductStringBuffer(std::u16string(31, u'x'));
    EXPECT_EQ(fits[61], 0x00);
    EXPECT_EQ(fits[62], 0x00);
    EXPECT_EQ(fits[63], 0x00);

    // 40 units would need 80 bytes. The first 32 fill all 64, which leaves no room for a
    // terminator.
    const ProductStringBuffer full = FillProductStringBuffer(std::u16string(40, u'\u4E2D'));
    for (std::size_t i = 0; i < full.size(); i += 2) {
        ASSERT_EQ(full[i], 0x2D);
        ASSERT_EQ(full[i + 1], 0x4E);
    }

    const ProductStringBuffer none = FillProductStringBuffer(std::nullopt);
    EXPECT_TRUE(std::all_of(none.begin(), none.end(), [](std::uint8_t b) { return b == 0xCC; }));
}

struct NameCase {
    const char* what;
    std::optional<std::u16string> productString;
    std::string name;
};

// For A, U+0100 the bytes start 41 00 00 01: the zero after the letter drops out, and the zero low
// byte right behind it ends the text, giving "A". For AB, U+00CC the scan stops at the 0xCC in
// byte 4, so the zero in byte 5 stays and ends the text after three characters.
const NameCase kNameCases[] = {
    {"ASCII letters, digits and a hyphen", u"AB-12", "AB-12"},
    {"empty string", u"", ""},
    {"letter then a unit with a zero low byte", u"A\u0100BC", "A"},
    {"U+00CC first", u"\u00CCAB", Bytes({0xCC})},
    {"0xCC later ends the scan; the next zero ends the text", u"AB\u00CCC", Bytes({0x41, 0x42, 0xCC})},
    {"unit without zero bytes gives both, low first", u"\u4E2D", Bytes({0x2D, 0x4E})},
    {"line feed characters are removed", u"A\nB", "AB"},
    {"a 0x0A byte inside a wider unit is removed too", u"\u0A41Z", "AZ"},
    {"31 units: longest string with a terminator", std::u16string(31, u'r'), std::string(31, 'r')},
    {"32 units: no terminator, the zero at 63 ends", std::u16string(32, u'r'), std::string(32, 'r')},
    {"long string keeps its first 32 units", u"Tolvo Reader with a very long product name",
     "Tolvo Reader with a very long pr"},
    {"no zero byte anywhere: all 64 bytes", std::u16string(40, u'\u4E2D'),
     [] {
         std::string s;
         for (int i = 0; i < 32; ++i) {
             s += Bytes({0x2D, 0x4E});
         }
         return s;
     }()},
    {"no product string: the 64 fill bytes", std::nullopt, std::string(64, '\xCC')},
};

TEST(DeviceNameTest, ProductStringToName) {
    for (const NameCase& c : kNameCases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(DeviceNameFromBuffer(FillProductStringBuffer(c.productString)), c.name);
    }
}

TEST(DeviceNameTest, ReadDeviceNameAppliesTheRuleToTheDevicesProductString) {
    for (const NameCase& c : kNameCases) {
        SCOPED_TRACE(c.what);
        auto state = std::make_shared<testing::FakeDeviceState>();
        state->productString = c.productString;
        testing::FakeHidDevice device(state);
        EXPECT_EQ(ReadDeviceName(device), c.name);
    }
}

// Buffers the platform could leave that no whole UTF-16 string produces.
TEST(DeviceNameFromBufferTest, ScanRuleOnRawBuffers) {
    struct Case {
        const char* what;
        std::vector<std::pair<std::size_t, std::uint8_t>> bytes;  // over a buffer of 'x'
        std::string name;
    };
    // With bytes 1, 40 and 41 zero, byte 1 vanishes from the name and the zero at 40 ends it: byte
    // 0 plus bytes 2 to 39 make 39 characters.
    const Case cases[] = {
        {"zero at position 63 is replaced and ends", {{63, 0x00}}, std::string(63, 'x')},
        {"two zeros at odd positions end the text", {{5, 0x00}, {6, 0x00}}, std::string(5, 'x')},
        {"a lone zero becomes a line feed, which goes", {{1, 0x00}, {40, 0x00}, {41, 0x00}},
         std::string(39, 'x')},
        {"zero after the fill byte is not replaced: it ends the text", {{3, 0xCC}, {8, 0x00}},
         std::string("xxx\xCC" "xxxx")},
        {"zero right at position 0 followed by zero", {{0, 0x00}, {1, 0x00}}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ProductStringBuffer buffer;
        buffer.fill('x');
        for (const auto& [position, value] : c.bytes) {
            buffer[position] = value;
        }
        EXPECT_EQ(DeviceNameFromBuffer(buffer), c.name);
    }
}

}  // namespace
}  // namespace orvane::link
