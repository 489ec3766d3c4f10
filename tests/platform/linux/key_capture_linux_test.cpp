// The Linux key capture's pure rules (which input device is a reader's keyboard, what a failed
// open says, where the desktop's layout is read from) and the layouts libxkbcommon compiles
// from the system's XKB data: what a reader's US key strokes type on other layouts.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "emulator/key_typing.h"
#include "platform/keyboard_layout.h"
#include "platform/linux/reader_keyboard_support.h"
#include "platform/linux/xkb_layout_support.h"
#include "platform/us_keys.h"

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

// The locale whose Compose table the layouts here compose with, given explicitly: what the
// machine's own locale is never matters.
constexpr const char* kLocale = "en_US.UTF-8";

// The user's own Compose files (XCOMPOSEFILE, ~/.XCompose, ~/.config/XCompose) come before the
// locale's: each test of this file runs without them, as a process of its own.
class NoUserComposeFiles : public ::testing::Environment {
public:
    void SetUp() override {
        ::unsetenv("XCOMPOSEFILE");
        ::unsetenv("XLOCALEDIR");
        ::setenv("HOME", "/nonexistent/orvane-test-home", 1);
        ::setenv("XDG_CONFIG_HOME", "/nonexistent/orvane-test-home/.config", 1);
    }
};
const auto* const kNoUserComposeFiles = ::testing::AddGlobalTestEnvironment(new NoUserComposeFiles);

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
        const LayoutLoad load = LoadKeyboardLayout(c.name, kLocale);
        ASSERT_NE(load.layout, nullptr) << load.error;
        EXPECT_EQ(load.layout->name(), c.name.text());
        const auto events =
            emulator::TypeText(c.typed, common::Clock::TimePoint{}, std::chrono::milliseconds(10));
        EXPECT_EQ(load.layout->Type(events, {}), c.text);
    }
    EXPECT_EQ(LoadKeyboardLayout({"fr", ""}, kLocale).layout->description(), "French");
}

// Dead keys as a desktop composes them with the locale's Compose table (libx11-data): the
// reader's US key strokes that land on a layout's dead keys, on the layouts that have them.
TEST(XkbLayoutTest, DeadKeysComposeAsTheDesktopComposesThem) {
    const struct {
        LayoutName name;
        const char* locale;
        const char* typed;  // what the reader types (US key strokes)
        const char* text;   // what the desktop shows
    } cases[] = {
        // fr: AD11 ("[" on US) is the circumflex, shifted the diaeresis.
        {{"fr", ""}, kLocale, "[e", "\xC3\xAA"},    // ê
        {{"fr", ""}, kLocale, "{e", "\xC3\xAB"},    // ë
        {{"fr", ""}, kLocale, "[q", "\xC3\xA2"},    // â: the key of q types a on fr
        {{"fr", ""}, kLocale, "[1", "^&"},          // no combination: both
        {{"fr", ""}, kLocale, "[ ", "^"},           // the accent alone
        {{"fr", ""}, kLocale, "[{e", "^\xC3\xAB"},  // a dead key after a dead key
        {{"fr", ""}, kLocale, "12[", "&\xC3\xA9"},  // a dead key at the end: nothing yet
        {{"fr", ""}, "C", "[e", "\xC3\xAA"},        // the C locale's table composes too
        // de: AE12 ("=") is the acute, shifted the grave; TLDE ("`") the circumflex.
        {{"de", ""}, kLocale, "=e", "\xC3\xA9"},  // é
        {{"de", ""}, kLocale, "+a", "\xC3\xA0"},  // à
        {{"de", ""}, kLocale, "`o", "\xC3\xB4"},  // ô
        {{"de", ""}, kLocale, "=z", "\xC3\xBD"},  // ý: the key of z types y on de
        {{"de", ""},
         kLocale,
         "=1",
         "\xC2\xB4"
         "1"},  // ´1
        {{"de", "nodeadkeys"},
         kLocale,
         "=e",
         "\xC2\xB4"
         "e"},
        // ch: AE12 ("=") is the circumflex, shifted the grave; AD12 ("]") the diaeresis.
        {{"ch", ""}, kLocale, "=e", "\xC3\xAA"},  // ê
        {{"ch", ""}, kLocale, "+e", "\xC3\xA8"},  // è
        {{"ch", ""}, kLocale, "]a", "\xC3\xA4"},  // ä
        // es: AD11 ("[") is the grave, shifted the circumflex; AC11 ("'") the acute, shifted
        // the diaeresis.
        {{"es", ""}, kLocale, "'a", "\xC3\xA1"},   // á
        {{"es", ""}, kLocale, "[e", "\xC3\xA8"},   // è
        {{"es", ""}, kLocale, "\"u", "\xC3\xBC"},  // ü
        {{"es", ""}, kLocale, "{o", "\xC3\xB4"},   // ô
        {{"es", ""},
         kLocale,
         "'7",
         "\xC2\xB4"
         "7"},  // ´7
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name.text() + " " + c.locale + ": " + c.typed);
        const LayoutLoad load = LoadKeyboardLayout(c.name, c.locale);
        ASSERT_NE(load.layout, nullptr) << load.error;
        EXPECT_EQ(load.layout->note(), "");
        const auto events =
            emulator::TypeText(c.typed, common::Clock::TimePoint{}, std::chrono::milliseconds(10));
        EXPECT_EQ(load.layout->Type(events, {}), c.text);
    }
}

TEST(XkbLayoutTest, WithoutAComposeTableDeadKeysTypeNothingAndANoteSaysSo) {
    const LayoutLoad load = LoadKeyboardLayout({"fr", ""}, "xx_NOWHERE.UTF-8");
    ASSERT_NE(load.layout, nullptr) << "the layout itself loads";
    EXPECT_THAT(load.layout->note(), HasSubstr("dead keys type nothing"));
    EXPECT_THAT(load.layout->note(), HasSubstr("\"xx_NOWHERE.UTF-8\""));
    const auto events =
        emulator::TypeText("[e1", common::Clock::TimePoint{}, std::chrono::milliseconds(10));
    EXPECT_EQ(load.layout->Type(events, {}), "e&");
}

// Caps Lock and Num Lock as the keyboard's LEDs say: the desktop types with them.
TEST(XkbLayoutTest, TheLockKeysChangeWhatTheKeysType) {
    using platform::KeyEvent;
    // The keypad's 1 and 0 (KEY_KP1, KEY_KP0), which a reader on the keypad types.
    const std::vector<KeyEvent> keypad = {{79, KeyEvent::Action::Press, {}},
                                          {79, KeyEvent::Action::Release, {}},
                                          {82, KeyEvent::Action::Press, {}},
                                          {82, KeyEvent::Action::Release, {}}};
    const struct {
        LayoutName name;
        const char* typed;  // nullptr: the keypad's 1 and 0
        LockKeys locks;
        const char* text;
    } cases[] = {
        {{"us", ""}, "ab1", {false, false, {}}, "ab1"},
        {{"us", ""}, "ab1", {true, false, {}}, "AB1"},
        {{"us", ""}, "Ab", {true, false, {}}, "aB"},  // shift against Caps Lock
        {{"us", ""}, "ab", {std::nullopt, std::nullopt, {}}, "ab"},
        {{"fr", ""}, "q12", {true, false, {}}, "A&\xC3\x89"},  // A&É
        {{"us", ""}, nullptr, {false, true, {}}, "10"},
        {{"us", ""}, nullptr, {false, false, {}}, ""},  // Num Lock off: End and Insert
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name.text() + ": " + (c.typed ? c.typed : "keypad"));
        const LayoutLoad load = LoadKeyboardLayout(c.name, kLocale);
        ASSERT_NE(load.layout, nullptr) << load.error;
        const auto events =
            c.typed ? emulator::TypeText(c.typed, {}, std::chrono::milliseconds(10)) : keypad;
        EXPECT_EQ(load.layout->Type(events, c.locks), c.text);
    }
}

// The US table (what Windows shows a card's US text with) types what XKB's US layout does, for
// every character a reader types, with Caps Lock off and on.
TEST(XkbLayoutTest, TheUsTableTypesWhatXkbsUsLayoutTypes) {
    const LayoutLoad us = LoadKeyboardLayout(UsLayout(), kLocale);
    ASSERT_NE(us.layout, nullptr) << us.error;
    std::string all;
    for (char c = ' '; c < 0x7F; ++c) all += c;
    all += "\t";
    for (const bool caps : {false, true}) {
        SCOPED_TRACE(caps ? "Caps Lock on" : "Caps Lock off");
        const LockKeys locks{caps, false, {}};
        for (const char c : all) {
            const auto events =
                emulator::TypeText(std::string(1, c), {}, std::chrono::milliseconds(10));
            EXPECT_EQ(UsTableText(events, locks), us.layout->Type(events, locks))
                << "character " << static_cast<int>(c);
        }
    }
}

TEST(XkbLayoutTest, EachDeadKeyShowsItsOwnCharacter) {
    EXPECT_EQ(xkb::DeadKeySpacing(0xFE50), U'`');       // dead_grave
    EXPECT_EQ(xkb::DeadKeySpacing(0xFE51), U'\u00B4');  // dead_acute
    EXPECT_EQ(xkb::DeadKeySpacing(0xFE57), U'\u00A8');  // dead_diaeresis
    EXPECT_EQ(xkb::DeadKeySpacing(0xFE5C), U'\u02DB');  // dead_ogonek
    EXPECT_EQ(xkb::DeadKeySpacing(0x0065), 0u) << "e is no dead key";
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
        const LayoutLoad load = LoadKeyboardLayout(c.name, kLocale);
        EXPECT_EQ(load.layout, nullptr) << c.name.text();
        EXPECT_THAT(load.error, HasSubstr(c.says));
    }
}

}  // namespace
}  // namespace orvane::platform
