// The Linux key capture's pure rules (which input device is a reader's keyboard, what a failed
// open says, where the desktop's layout is read from) and the layouts libxkbcommon compiles
// from the system's XKB data: what a reader's US key strokes type on other layouts.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "emulator/key_typing.h"
#include "platform/keyboard_layout.h"
#include "platform/linux/reader_keyboard_support.h"
#include "platform/linux/xkb_layout_support.h"

namespace orvane::platform {
namespace {

using evdev::InterfaceIdentity;
using ::testing::HasSubstr;

TEST(ReaderKeyboardTest, HidIdsAndPhysicalPathsAreRead) {
    EXPECT_EQ(evdev::ParseHidId("0003:00001209:00001009"),
              (std::pair<std::uint16_t, std::uint16_t>{0x1209, 0x1009}));
    for (const char* bad :
         {"", "0003", "0003:1209", "0003:xyz:1009", "0003:1209:10000000", "0003:1209:"}) {
        EXPECT_FALSE(evdev::ParseHidId(bad).has_value()) << bad;
    }
    const struct {
        const char* phys;
        const char* device;
    } cases[] = {
        {"usb-0000:00:14.0-1/input0", "usb-0000:00:14.0-1"},
        {"usb-0000:00:14.0-1/input12", "usb-0000:00:14.0-1"},
        {"orvane-uhid-42/input1", "orvane-uhid-42"},
        {"usb-0000:00:14.0-1", "usb-0000:00:14.0-1"},
        {"usb-0000:00:14.0-1/input", "usb-0000:00:14.0-1/input"},
        {"usb-0000:00:14.0-1/inputX", "usb-0000:00:14.0-1/inputX"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(evdev::PhysDevice(c.phys), c.device) << c.phys;
}

// The reader's keyboard is an interface of the reader's own device: the same USB device where
// there is one, else the same device in the physical paths; never another device, even one
// with the reader's IDs, and never another product.
TEST(ReaderKeyboardTest, OnlyTheSameDevicesInterfacesAreTheReaders) {
    const InterfaceIdentity reader{"/dev/hidraw1", 0x1209, 0x1009, "usb-0000:00:14.0-1/input0",
                                   "/sys/devices/pci0000:00/0000:00:14.0/usb1/1-1"};
    const InterfaceIdentity virtualReader{"/dev/hidraw0", 0x1209, 0x1009, "orvane-uhid-7/input0",
                                          ""};
    const struct {
        const char* what;
        const InterfaceIdentity& of;
        InterfaceIdentity candidate;
        bool same;
    } cases[] = {
        {"its keyboard",
         reader,
         {"/dev/input/event4", 0x1209, 0x1009, "usb-0000:00:14.0-1/input1", reader.usbDevice},
         true},
        {"a second reader of the model",
         reader,
         {"/dev/input/event5", 0x1209, 0x1009, "usb-0000:00:14.0-2/input1",
          "/sys/devices/pci0000:00/0000:00:14.0/usb1/1-2"},
         false},
        {"the desk's keyboard",
         reader,
         {"/dev/input/event2", 0x046D, 0xC31C, "usb-0000:00:14.0-1/input1", reader.usbDevice},
         false},
        {"the same phys without a USB device",
         reader,
         {"/dev/input/event6", 0x1209, 0x1009, "usb-0000:00:14.0-1/input1", ""},
         false},
        {"the virtual reader's keyboard",
         virtualReader,
         {"/dev/input/event3", 0x1209, 0x1009, "orvane-uhid-7/input1", ""},
         true},
        {"another virtual device with the reader's IDs",
         virtualReader,
         {"/dev/input/event7", 0x1209, 0x1009, "orvane-uhid-7-kbd1/input0", ""},
         false},
        {"a device without a physical path",
         InterfaceIdentity{"/dev/hidraw0", 0x1209, 0x1009, "", ""},
         {"/dev/input/event8", 0x1209, 0x1009, "", ""},
         false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(evdev::SameDevice(c.of, c.candidate), c.same) << c.what;
    }
}

TEST(ReaderKeyboardTest, AFailedOpenSaysWhichNodeAndWhatToDo) {
    const struct {
        int error;
        OpenErrorKind kind;
        const char* says;
    } cases[] = {
        {EACCES, OpenErrorKind::PermissionDenied, "70-orvane.rules"},
        {ENOENT, OpenErrorKind::Gone, "went away"},
        {EBUSY, OpenErrorKind::Busy, "--no-grab"},
        {EIO, OpenErrorKind::Other, "Input/output error"},
    };
    for (const auto& c : cases) {
        const CaptureOpen open = evdev::DescribeKeyboardOpenFailure("/dev/input/event4", c.error);
        EXPECT_EQ(open.capture, nullptr);
        EXPECT_EQ(open.error, c.kind);
        EXPECT_THAT(open.message, HasSubstr("/dev/input/event4, the reader's keyboard"));
        EXPECT_THAT(open.message, HasSubstr(c.says));
    }
}

TEST(DesktopLayoutTest, DebiansKeyboardFileAndTheXServersRuleNames) {
    const struct {
        const char* text;
        std::optional<LayoutName> name;
    } files[] = {
        {"XKBMODEL=\"pc105\"\nXKBLAYOUT=\"fr\"\nXKBVARIANT=\"\"\nXKBOPTIONS=\"\"\n",
         LayoutName{"fr", ""}},
        {"XKBLAYOUT=be\nXKBVARIANT=nodeadkeys\n", LayoutName{"be", "nodeadkeys"}},
        {"  XKBLAYOUT='de,us'\r\nXKBVARIANT='nodeadkeys,'\r\n", LayoutName{"de", "nodeadkeys"}},
        {"# XKBLAYOUT=\"fr\"\n", std::nullopt},
        {"XKBLAYOUT=\"\"\n", std::nullopt},
        {"XKBLAYOUT=\"fr$(reboot)\"\n", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : files) EXPECT_EQ(xkb::ParseDefaultKeyboard(c.text), c.name) << c.text;

    using namespace std::string_literals;
    EXPECT_EQ(xkb::ParseRulesNames("evdev\0pc105\0fr\0\0\0"s), (LayoutName{"fr", ""}));
    EXPECT_EQ(xkb::ParseRulesNames("evdev\0pc105\0ch,us\0fr,\0grp:alt\0"s),
              (LayoutName{"ch", "fr"}));
    EXPECT_EQ(xkb::ParseRulesNames("evdev\0pc105\0"s), std::nullopt);
    EXPECT_EQ(xkb::ParseRulesNames("evdev"s), std::nullopt);
}

// The layouts themselves, compiled by libxkbcommon from xkb-data: a reader typing the US key
// strokes of "0013748911" is read as other characters on the layouts operators complain about.
TEST(XkbLayoutTest, AReadersUsKeysTypeOtherCharactersOnOtherLayouts) {
    const struct {
        LayoutName name;
        const char* typed;  // what the reader types (US key strokes)
        const char* text;   // what they type on that layout
    } cases[] = {
        {{"us", ""}, "0013748911", "0013748911"},
        {{"fr", ""}, "0013748911", "\xC3\xA0\xC3\xA0&\"\xC3\xA8'_\xC3\xA7&&"},
        {{"be", ""}, "0013748911", "\xC3\xA0\xC3\xA0&\"\xC3\xA8'!\xC3\xA7&&"},
        {{"fr", ""}, "!A5", "1Q("},  // shift on fr gives the digits; A is Q's key
        {{"de", ""},
         "zy-19",
         "yz\xC3\x9F"
         "19"},
        {{"us", "dvorak"}, "abc", "axj"},
        {{"us", ""}, "ID 42\t", "ID 42\t"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name.text() + ": " + c.typed);
        const LayoutLoad load = LoadKeyboardLayout(c.name);
        ASSERT_NE(load.layout, nullptr) << load.error;
        EXPECT_EQ(load.layout->name(), c.name.text());
        const auto events =
            emulator::TypeText(c.typed, common::Clock::TimePoint{}, std::chrono::milliseconds(10));
        EXPECT_EQ(load.layout->Type(events), c.text);
    }
    EXPECT_EQ(LoadKeyboardLayout({"fr", ""}).layout->description(), "French");
}

TEST(XkbLayoutTest, ALayoutTheSystemDoesNotHaveIsRefusedInOurWords) {
    const struct {
        LayoutName name;
        const char* says;
    } cases[] = {
        {{"zz", ""}, "the layout \"zz\" is not in the system's XKB data"},
        {{"fr", "nosuchvariant"}, "\"fr(nosuchvariant)\" is not in"},
        {{"../fr", ""}, "is no layout name"},
        {{"fr", "a b"}, "is no layout name"},
        {{"", ""}, "is no layout name"},
    };
    for (const auto& c : cases) {
        const LayoutLoad load = LoadKeyboardLayout(c.name);
        EXPECT_EQ(load.layout, nullptr) << c.name.text();
        EXPECT_THAT(load.error, HasSubstr(c.says));
    }
}

}  // namespace
}  // namespace orvane::platform
