// The Windows key capture's pure parts (Raw Input records as key positions, scan codes back,
// device interface paths as instance IDs, the USB device of a chain of device nodes, layout
// names as layout identifiers), and the US layout through ToUnicodeEx as wine provides it.
// Raw Input from a real reader's keyboard is not produced under wine.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "emulator/key_typing.h"
#include "platform/keyboard_layout.h"
#include "platform/windows/key_capture_support_windows.h"

namespace orvane::platform::windows {
namespace {

using std::chrono::milliseconds;

TEST(RawKeyboardTest, RecordsBecomeKeyPositionsAndBack) {
    const common::Clock::TimePoint at(milliseconds(7));
    const struct {
        std::uint16_t make;
        std::uint16_t flags;
        std::optional<KeyEvent> event;
    } cases[] = {
        {0x0B, 0, KeyEvent{11, KeyEvent::Action::Press, at}},  // 0
        {0x0B, kRawKeyBreak, KeyEvent{11, KeyEvent::Action::Release, at}},
        {0x1C, 0, KeyEvent{28, KeyEvent::Action::Press, at}},          // Enter
        {0x1C, kRawKeyE0, KeyEvent{96, KeyEvent::Action::Press, at}},  // keypad Enter
        {0x38, kRawKeyE0 | kRawKeyBreak, KeyEvent{100, KeyEvent::Action::Release, at}},  // AltGr
        {0x2A, kRawKeyE0, std::nullopt},  // a fake shift of an extended key
        {0x1D, kRawKeyE1, std::nullopt},  // Pause
        {0xFF, 0, std::nullopt},          // overrun
        {0x00, 0, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "make " << c.make << " flags " << c.flags);
        EXPECT_EQ(DecodeRawKeyboard(c.make, c.flags, at), c.event);
        if (c.event) {
            const std::uint32_t extended = (c.flags & kRawKeyE0) != 0 ? 0xE000u : 0u;
            EXPECT_EQ(ScanCodeOf(c.event->code), extended | c.make);
        }
    }
    EXPECT_EQ(ScanCodeOf(300), 0u);
}

TEST(ReaderKeyboardWindowsTest, InterfacePathsAndTheirUsbDevice) {
    EXPECT_EQ(
        InstanceIdOfInterface(L"\\\\?\\HID#VID_1209&PID_1009&MI_01#7&2a&0&0000#{884b96c3-56ef-"
                              L"11d1-bc8c-00a0c91405dd}"),
        L"HID\\VID_1209&PID_1009&MI_01\\7&2a&0&0000");
    EXPECT_EQ(
        InstanceIdOfInterface(L"\\\\?\\hid#vid_1209&pid_1009&mi_00#7&1b&0&0000#{4d1e55b2-f16f-"
                              L"11cf-88cb-001111000030}"),
        L"hid\\vid_1209&pid_1009&mi_00\\7&1b&0&0000");
    for (const wchar_t* bad : {L"", L"COM5", L"\\\\?\\HID#VID_1209", L"\\\\?\\#{guid}"}) {
        EXPECT_EQ(InstanceIdOfInterface(bad), L"") << bad;
    }

    // A composite device: the interface (MI_01) is not the device; the device above it is.
    EXPECT_EQ(UsbDeviceOf({L"HID\\VID_1209&PID_1009&MI_01\\7&2a&0&0000",
                           L"USB\\VID_1209&PID_1009&MI_01\\6&1&0&1",
                           L"USB\\VID_1209&PID_1009\\SN42", L"USB\\ROOT_HUB30\\4&1&0"}),
              L"USB\\VID_1209&PID_1009\\SN42");
    // A single-interface device with two collections: its HID node's parent is the device.
    EXPECT_EQ(UsbDeviceOf({L"HID\\VID_1209&PID_1009&Col02\\7&3&0&0001",
                           L"usb\\vid_1209&pid_1009\\5&9&0&2"}),
              L"USB\\VID_1209&PID_1009\\5&9&0&2");
    EXPECT_EQ(UsbDeviceOf({L"HID\\{00001124-0000-1000-8000-00805f9b34fb}\\8&1",
                           L"BTHENUM\\{00001124}\\7&2"}),
              L"")
        << "a Bluetooth keyboard is on no USB device";
}

std::uint32_t FakeLocales(const std::wstring& name) {
    if (name == L"fr") return 0x040C;
    if (name == L"de-CH") return 0x0807;
    return 0;
}

TEST(ReaderKeyboardWindowsTest, LayoutNamesBecomeLayoutIdentifiers) {
    EXPECT_EQ(LayoutIdentifier("0000040C", FakeLocales), L"0000040C");
    EXPECT_EQ(LayoutIdentifier("0001080c", FakeLocales), L"0001080c");
    EXPECT_EQ(LayoutIdentifier("fr", FakeLocales), L"0000040C");
    EXPECT_EQ(LayoutIdentifier("de-CH", FakeLocales), L"00000807");
    EXPECT_EQ(LayoutIdentifier("zz", FakeLocales), L"");
    EXPECT_EQ(LayoutIdentifier("", FakeLocales), L"");
}

TEST(KeyboardLayoutWindowsTest, TheUsLayoutTypesWhatTheReaderMeant) {
    const LayoutLoad load = LoadKeyboardLayout(UsLayout());
    ASSERT_NE(load.layout, nullptr) << load.error;
    const auto events =
        emulator::TypeText("0013748911 AB!", common::Clock::TimePoint{}, milliseconds(10));
    EXPECT_EQ(load.layout->Type(events), "0013748911 AB!");
    EXPECT_NE(LoadKeyboardLayout({"fr", "bepo"}).error, "") << "variants are XKB's";
}

}  // namespace
}  // namespace orvane::platform::windows
