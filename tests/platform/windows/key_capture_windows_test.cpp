// The Windows key capture's pure parts (Raw Input records as key positions, scan codes back,
// device interface paths as instance IDs, the USB device of a chain of device nodes, layout
// names and handles as layout identifiers, the lock keys' toggle bits, the dead-key machine on
// a layout of the test's own), the US layout from the US table, and the capture on the Raw
// Input seam: the reader's keys, its removal and replugging, as WM_INPUT and
// WM_INPUT_DEVICE_CHANGE posted to the capture's window. Raw Input from a real reader's keyboard
// is not produced under wine.
#include <windows.h>
// winuser.h names LoadKeyboardLayoutA so; here the name is platform/keyboard_layout.h's.
#undef LoadKeyboardLayout

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "emulator/key_typing.h"
#include "platform/keyboard_layout.h"
#include "platform/windows/key_capture_support_windows.h"
#include "platform/windows/raw_input_windows.h"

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
    // The US table, whatever layouts the desk has.
    const LayoutLoad load = LoadKeyboardLayout(UsLayout());
    ASSERT_NE(load.layout, nullptr) << load.error;
    const auto events =
        emulator::TypeText("0013748911 AB!", common::Clock::TimePoint{}, milliseconds(10));
    EXPECT_EQ(load.layout->Type(events, {}), "0013748911 AB!");
    EXPECT_EQ(load.layout->Type(events, {true, false, {}}), "0013748911 ab!") << "Caps Lock";
    EXPECT_NE(LoadKeyboardLayout({"fr", "bepo"}).error, "") << "variants are XKB's";
}

// A layout the desk does not have is never loaded (that would add it to the user's input list
// for every program): it is refused with its name and the desk's own.
TEST(KeyboardLayoutWindowsTest, ALayoutTheDeskDoesNotHaveIsRefusedByName) {
    const LayoutLoad load = LoadKeyboardLayout({"0000041D", ""});  // Swedish
    if (load.layout) GTEST_SKIP() << "this desk has the Swedish layout";
    EXPECT_NE(load.error.find("the keyboard layout 0000041D"), std::string::npos) << load.error;
    EXPECT_NE(load.error.find("is not among this desk's layouts ("), std::string::npos)
        << load.error;
    EXPECT_NE(load.error.find("Orvane does not"), std::string::npos) << load.error;
}

TEST(KeyboardLayoutWindowsTest, LayoutHandlesAreNamedByIdentifierAndLanguage) {
    const auto registry = [](unsigned layoutId) -> std::wstring {
        return layoutId == 0x0002 ? L"00010409" : layoutId == 0x0001 ? L"0001040c" : L"";
    };
    const struct {
        std::uint32_t handle;
        const wchar_t* id;
    } cases[] = {
        {0x04090409, L"00000409"},  // US
        {0x04070407, L"00000407"},  // German
        {0x08070807, L"00000807"},  // Swiss German
        {0x0407040C, L"00000407"},  // the German layout under the French language
        {0xF0020409, L"00010409"},  // a variant: the registry's Layout Id 0002
        {0xF001040C, L"0001040C"},  // upper-cased
        {0xF0090409, L""},          // a variant the registry does not know
        {0xE0010411, L"E0010411"},  // an input method: the handle is its identifier
    };
    for (const auto& c : cases) {
        EXPECT_EQ(LayoutIdOfHandle(c.handle, registry), c.id) << std::hex << c.handle;
    }
    EXPECT_EQ(LayoutDisplayName(L"00000407", "German (Germany)"), "00000407 German (Germany)");
    EXPECT_EQ(LayoutDisplayName(L"00000407", ""), "00000407");
}

TEST(KeyboardLayoutWindowsTest, TheLockKeysAreTheirToggleBitsOnly) {
    const struct {
        std::int16_t caps, num;
        bool capsLock, numLock;
    } cases[] = {
        {0x0000, 0x0000, false, false},
        {0x0001, 0x0000, true, false},
        {static_cast<std::int16_t>(0xFF80), 0x0001, false, true},  // held, not toggled on
        {static_cast<std::int16_t>(0xFF81), 0x0000, true, false},  // held and on
    };
    for (const auto& c : cases) {
        const LockKeys locks = LockKeysFromKeyStates(c.caps, c.num);
        EXPECT_EQ(locks.capsLock, c.capsLock) << c.caps;
        EXPECT_EQ(locks.numLock, c.numLock) << c.num;
    }
}

// A layout as ToUnicodeEx is one: the key left of Enter's row end ("[" on US, scan 0x1A) is a
// dead circumflex, which the layout keeps between calls, as Windows keeps it in its keyboard
// state; "e" composes with it, "1" and space do not (space gives the accent alone).
class DeadCircumflexLayout final : public ToUnicodeCalls {
public:
    unsigned VirtualKey(unsigned scan) const override {
        switch (scan) {
            case 0x1A: return 0xDD;  // VK_OEM_6
            case 0x12: return 'E';
            case 0x02: return '1';
            case 0x39: return 0x20;    // VK_SPACE
            case 0x2A: return 0xA0;    // VK_LSHIFT
            case 0x3A: return 0x14;    // VK_CAPITAL
            case 0xE038: return 0xA5;  // VK_RMENU: AltGr
            default: return 0;
        }
    }
    int ToUnicode(unsigned vk, unsigned, const std::uint8_t* state, wchar_t* out,
                  int size) const override {
        states.emplace_back(state, state + 256);
        const bool upper = ((state[0x10] & 0x80) != 0) != ((state[0x14] & 0x01) != 0);
        if (vk == 0xDD) {
            if (pending) {  // twice: the accent itself
                pending = false;
                return Put(out, size, L"^");
            }
            pending = true;
            out[0] = L'^';
            return -1;
        }
        std::wstring typed;
        if (vk == 'E') {
            const bool altGr = (state[0x11] & 0x80) != 0 && (state[0x12] & 0x80) != 0;
            typed = altGr ? L"\u20AC" : upper ? L"E" : L"e";
            if (pending && !altGr) typed = upper ? L"\u00CA" : L"\u00EA";
        } else if (vk == '1') {
            typed = pending ? L"^1" : L"1";
        } else if (vk == 0x20) {
            typed = pending ? L"^" : L" ";
        }
        pending = false;
        return Put(out, size, typed);
    }

    mutable bool pending = false;
    mutable std::vector<std::vector<std::uint8_t>> states;

private:
    static int Put(wchar_t* out, int size, const std::wstring& text) {
        const int n = std::min(size, static_cast<int>(text.size()));
        std::copy_n(text.begin(), n, out);
        return n;
    }
};

TEST(KeyboardLayoutWindowsTest, DeadKeysComposeThroughToUnicodeExsOwnState) {
    using Action = KeyEvent::Action;
    const auto press = [](std::uint16_t code) { return KeyEvent{code, Action::Press, {}}; };
    const auto release = [](std::uint16_t code) { return KeyEvent{code, Action::Release, {}}; };
    const struct {
        const char* what;
        std::vector<KeyEvent> events;
        LockKeys locks;
        const char* text;
    } cases[] = {
        {"a dead key and a key it combines with",
         {press(26), release(26), press(18)},
         {},
         "\xC3\xAA"},
        {"one it does not combine with: both", {press(26), press(2)}, {}, "^1"},
        {"the accent alone, with space", {press(26), press(57)}, {}, "^"},
        {"a dead key at the end types nothing", {press(18), press(26)}, {}, "e"},
        {"Caps Lock from the LEDs, in its toggle bit",
         {press(26), press(18)},
         {true, false, {}},
         "\xC3\x8A"},
        {"the Caps Lock key toggles it",
         {press(58), release(58), press(18), press(58), release(58), press(18)},
         {},
         "Ee"},
        {"shift held", {press(42), press(18), release(42), press(18)}, {}, "Ee"},
        {"AltGr is Ctrl + Alt", {press(100), press(18), release(100)}, {}, "\xE2\x82\xAC"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const DeadCircumflexLayout layout;
        EXPECT_EQ(TypeThroughToUnicode(c.events, c.locks, layout), c.text);
        EXPECT_FALSE(layout.pending) << "a dead key left over is cleared: every call afresh";
        for (const auto& state : layout.states) {
            EXPECT_EQ(state[0x14] & 0x80, 0) << "a lock key's down bit is no lock state";
        }
    }
    // A dead key left over from before (the thread's own) does not compose with a card's key.
    const DeadCircumflexLayout layout;
    layout.pending = true;
    EXPECT_EQ(TypeThroughToUnicode(std::vector<KeyEvent>{press(18)}, {}, layout), "e");
}

// Raw Input through the seam: what wine cannot produce (a reader's keyboard, its WM_INPUT, a
// reader pulled out and plugged back in) is posted to the capture's own window.
class FakeRawInput final : public RawInputApi {
public:
    std::wstring UsbDeviceOfPath(const std::wstring& path) override {
        return path == L"reader" ? kReaderUsb : L"";
    }
    std::wstring UsbDeviceOfDevice(HANDLE device) override {
        const auto found = usb.find(device);
        return found == usb.end() ? L"" : found->second;
    }
    std::vector<HANDLE> Keyboards() override { return present; }
    bool Register(HWND target, DWORD how) override {
        window = target;
        flags = how;
        return true;
    }
    void Unregister() override { window = nullptr; }
    std::optional<RawKeyRecord> Read(HRAWINPUT input) override {
        const auto found = records.find(input);
        if (found == records.end()) return std::nullopt;
        return found->second;
    }
    SHORT KeyState(int vk) override { return vk == VK_CAPITAL ? 0x0001 : 0x0000; }

    static constexpr const wchar_t* kReaderUsb = L"USB\\VID_1209&PID_1009\\SN1";
    std::map<HANDLE, std::wstring> usb;
    std::vector<HANDLE> present;
    std::map<HRAWINPUT, RawKeyRecord> records;
    HWND window = nullptr;
    DWORD flags = 0;
};

HANDLE Device(std::uintptr_t n) { return reinterpret_cast<HANDLE>(n); }

TEST(RawInputWindowsTest, TheReadersKeysAndItsComingAndGoing) {
    const HANDLE reader = Device(0x10);
    const HANDLE other = Device(0x20);
    const HANDLE replugged = Device(0x30);
    struct Step {
        enum { Key, Arrival, Removal } kind;
        HANDLE device;
    };
    const struct {
        const char* what;
        std::vector<Step> steps;
        CaptureStatus status;
        std::size_t events;  // the reader's keys heard
    } cases[] = {
        {"the reader's key is heard, another keyboard's never",
         {{Step::Key, reader}, {Step::Key, other}},
         CaptureStatus::Events,
         1},
        {"another device removed changes nothing",
         {{Step::Removal, other}},
         CaptureStatus::Timeout,
         0},
        {"the reader removed: gone, as on Linux",
         {{Step::Removal, reader}},
         CaptureStatus::Gone,
         0},
        {"a key, then the reader removed: the key first",
         {{Step::Key, reader}, {Step::Removal, reader}},
         CaptureStatus::Events,
         1},
        {"pulled out and plugged back in at once: found again, its new handle heard",
         {{Step::Removal, reader}, {Step::Arrival, replugged}, {Step::Key, replugged}},
         CaptureStatus::Events,
         1},
        {"another keyboard arriving is never taken",
         {{Step::Arrival, other}, {Step::Key, other}},
         CaptureStatus::Timeout,
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto api = std::make_unique<FakeRawInput>();
        FakeRawInput& fake = *api;
        fake.usb = {{reader, FakeRawInput::kReaderUsb},
                    {replugged, FakeRawInput::kReaderUsb},
                    {other, L"USB\\VID_046D&PID_C31C\\1"}};
        fake.present = {other, reader};
        const auto keyboards = CreateRawInputKeyboards(std::move(api));
        EXPECT_FALSE(keyboards->CanTakeExclusively());
        CaptureOpen opened = keyboards->OpenReaderKeyboard("reader", true);
        ASSERT_NE(opened.capture, nullptr) << opened.message;
        ASSERT_NE(fake.window, nullptr);
        EXPECT_EQ(fake.flags, static_cast<DWORD>(RIDEV_INPUTSINK | RIDEV_DEVNOTIFY));
        EXPECT_EQ(opened.capture->lockKeys().capsLock, true) << "GetKeyState's toggle bit";
        std::uintptr_t input = 0x1000;
        for (const Step& step : c.steps) {
            if (step.kind == Step::Key) {
                const auto handle = reinterpret_cast<HRAWINPUT>(++input);
                fake.records[handle] = {step.device, 0x02, 0};  // the key of 1, pressed
                ::PostMessageW(fake.window, WM_INPUT, RIM_INPUTSINK,
                               reinterpret_cast<LPARAM>(handle));
            } else {
                ::PostMessageW(fake.window, WM_INPUT_DEVICE_CHANGE,
                               step.kind == Step::Arrival ? GIDC_ARRIVAL : GIDC_REMOVAL,
                               reinterpret_cast<LPARAM>(step.device));
            }
        }
        std::vector<KeyEvent> events;
        EXPECT_EQ(opened.capture->Read(milliseconds(100), events), c.status);
        ASSERT_EQ(events.size(), c.events);
        for (const KeyEvent& event : events) EXPECT_EQ(event.code, 2);
    }
    auto api = std::make_unique<FakeRawInput>();
    api->present = {Device(0x20)};
    api->usb = {{Device(0x20), L"USB\\VID_046D&PID_C31C\\1"}};
    const auto keyboards = CreateRawInputKeyboards(std::move(api));
    EXPECT_EQ(keyboards->OpenReaderKeyboard("reader", true).error, OpenErrorKind::Gone)
        << "no keyboard of the reader's USB device";
    EXPECT_EQ(keyboards->OpenReaderKeyboard("elsewhere", true).error, OpenErrorKind::Gone);
}

}  // namespace
}  // namespace orvane::platform::windows
