// The hidapi backend. This machine has no reader and no hidraw node, so the bus is checked
// for what it must do anyway (enumerate without crashing, explain a missing node), and the
// pure parts (collection filter, string conversion, failure wording) are checked directly.
#include "platform/hidapi/hidapi_bus.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <set>
#include <string>
#include <vector>

#include "platform/hidapi/hidapi_support.h"

namespace orvane::platform {
namespace {

using hidapi::DescribeOpenFailure;
using hidapi::IsInputCollection;
using hidapi::SelectInterfaces;
using hidapi::WideToUtf16;
using hidapi::WideToUtf8;

// Both numbers have to match. The joystick row shares the page of the true rows, and 0xFF00:0x06
// shares the keyboard's usage number; either alone must give false.
TEST(HidapiCollections, OnlyGenericDesktopKeyboardKeypadAndMouseAreInputCollections) {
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
        // std::hex stays set for the rest of the message, so the page and the usage both print in
        // hex, for example "ff00:1".
        SCOPED_TRACE(testing::Message() << std::hex << c.page << ":" << c.usage);
        EXPECT_EQ(IsInputCollection(c.page, c.usage), c.input);
    }
}

// Six records shrink to three. For hidraw3 the keyboard record is dropped, 0xFF00:0x01 is kept,
// and 0xFF01:0x02 falls away because its path is already taken. hidraw0 has only a mouse record
// and vanishes. The result follows the input order, not the sorted paths: hidraw3, hidraw1,
// hidraw2.
TEST(HidapiCollections, SelectKeepsTheFirstNonInputRecordPerPathInOrder) {
    const std::vector<HidInterfaceInfo> all = {
        {"/dev/hidraw3", 0x1234, 0x1009, 0x01, 0x06},  // reader's keyboard collection...
        {"/dev/hidraw3", 0x1234, 0x1009, 0xFF00, 0x01},  // ...and its command collection
        {"/dev/hidraw3", 0x1234, 0x1009, 0xFF01, 0x02},  // a second one on the same node
        {"/dev/hidraw0", 0x046D, 0xC077, 0x01, 0x02},    // a mouse, nothing else
        {"/dev/hidraw1", 0x0001, 0x0002, 0x0C, 0x01},    // consumer control
        {"/dev/hidraw2", 0x1234, 0x1009, 0xFF00, 0x01},
    };
    const std::vector<HidInterfaceInfo> kept = SelectInterfaces(all);
    // This has to stop the test on failure, since the lines below index up to kept[2].
    ASSERT_EQ(kept.size(), 3u);
    EXPECT_EQ(kept[0].path, "/dev/hidraw3");
    EXPECT_EQ(kept[0].usagePage, 0xFF00);
    EXPECT_EQ(kept[0].usage, 0x01);
    EXPECT_EQ(kept[1].path, "/dev/hidraw1");
    EXPECT_EQ(kept[2].path, "/dev/hidraw2");
    // hidraw2 carries the same vendor and product as hidraw3 and still stays, so duplicates are
    // judged by path and not by ids.
    EXPECT_EQ(kept[2].productId, 0x1009);
}

// Code points above 0xFFFF become a surrogate pair. For 0x1F600, subtracting 0x10000 leaves
// 0xF600; its upper bits 0x3D give 0xD83D and its low ten bits 0x200 give 0xDE00. A value past
// 0x10FFFF turns into one 0xFFFD, and the text after it is still converted.
TEST(HidapiStrings, WideTextBecomesUtf16CodeUnits) {
    struct Case {
        const char* name;
        std::wstring in;
        std::u16string out;
    };
    const Case cases[] = {
        {"empty", L"", u""},
        {"ASCII", L"Reader V1", u"Reader V1"},
        {"BMP", std::wstring{0xE9, 0x20AC, 0xFFFF}, std::u16string{0xE9, 0x20AC, 0xFFFF}},
        {"above the BMP", std::wstring{L'A', static_cast<wchar_t>(0x1F600), L'B'},
         std::u16string{u'A', 0xD83D, 0xDE00, u'B'}},
        {"largest code point", std::wstring{static_cast<wchar_t>(0x10FFFF)},
         std::u16string{0xDBFF, 0xDFFF}},
        {"beyond Unicode", std::wstring{static_cast<wchar_t>(0x110000), L'x'},
         std::u16string{0xFFFD, u'x'}},
    };
    // With a 16-bit wchar_t the casts above would cut 0x1F600 down to 0xF600, and the rows would
    // no longer hold the code points they are named for.
    static_assert(sizeof(wchar_t) == 4, "these cases are written for 32-bit wchar_t");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(WideToUtf16(c.in), c.out);
    }
}

// The three characters of the second check take two, three and four bytes. In the last check the
// expected literal is split before "a" because a is a hex digit and would otherwise be read as
// part of the \xBD escape.
TEST(HidapiStrings, WideTextBecomesUtf8ForMessages) {
    EXPECT_EQ(WideToUtf8(L"Permission denied"), "Permission denied");
    EXPECT_EQ(WideToUtf8(std::wstring{0xE9, 0x20AC, static_cast<wchar_t>(0x1F600)}),
              "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80");
    // A lone surrogate has no UTF-8 form; it must not produce an invalid sequence.
    EXPECT_EQ(WideToUtf8(std::wstring{0xD800, L'a'}), "\xEF\xBF\xBD" "a");
}

// The function works from its three arguments, so no device is needed. The errno value picks the
// kind whatever the detail says; 0, meaning the probe met no error, gives Other, where the detail
// is the explanation left to show.
TEST(HidapiOpenFailure, TheProbedErrorDecidesTheKind) {
    struct Case {
        int probe;
        std::string detail;
        OpenErrorKind kind;
    };
    const Case cases[] = {
        {ENOENT, "", OpenErrorKind::Gone},
        {ENODEV, "", OpenErrorKind::Gone},
        {ENXIO, "", OpenErrorKind::Gone},
        {EACCES, "hidapi says no", OpenErrorKind::PermissionDenied},
        {EPERM, "", OpenErrorKind::PermissionDenied},
        {EBUSY, "Device or resource busy", OpenErrorKind::Other},
        {0, "ioctl failed", OpenErrorKind::Other},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.probe);
        const OpenResult r = DescribeOpenFailure("/dev/hidraw7", c.probe, c.detail);
        EXPECT_EQ(r.error, c.kind);
        EXPECT_EQ(r.device, nullptr);
        EXPECT_NE(r.message.find("/dev/hidraw7"), std::string::npos) << r.message;
        if (c.kind == OpenErrorKind::PermissionDenied) {
            EXPECT_NE(r.message.find("res/70-orvane.rules"), std::string::npos) << r.message;
        }
        // The EACCES row has a detail too, but only the Other kind is required to repeat it.
        if (c.kind == OpenErrorKind::Other) {
            EXPECT_NE(r.message.find(c.detail), std::string::npos) << r.message;
        }
    }
}

// With no node present the list is empty and the loop checks nothing; the test then shows only
// that creating the bus and listing return normally.
TEST(HidapiBus, EnumeratesWithoutCrashingAndListsNoInputCollection) {
    const auto bus = CreateHidapiBus();
    const std::vector<HidInterfaceInfo> found = bus->interfaces();
    std::set<std::string> paths;
    for (const HidInterfaceInfo& info : found) {
        EXPECT_FALSE(info.path.empty());
        EXPECT_FALSE(IsInputCollection(info.usagePage, info.usage)) << info.path;
        EXPECT_TRUE(paths.insert(info.path).second) << "listed twice: " << info.path;
    }
}

TEST(HidapiBus, OpeningAMissingNodeSaysGone) {
    const auto bus = CreateHidapiBus();
    // The list holds C strings, so each round builds its own std::string. The empty path must be
    // answered with Gone like a missing node.
    for (const std::string path : {"/dev/hidraw-orvane-none", ""}) {
        SCOPED_TRACE(path);
        const OpenResult r = bus->open(path);
        EXPECT_EQ(r.device, nullptr);
        EXPECT_EQ(r.error, OpenErrorKind::Gone);
        EXPECT_NE(r.message.find(path), std::string::npos) << r.message;
    }
}

}  // namespace
}  // namespace orvane::platform
