// The Windows key capture's and layouts' pure parts: a Raw Input keyboard record as a key
// position, the key position as the scan code Windows' layouts take, a device interface path as
// its device instance ID, which USB device a chain of device instance IDs belongs to, which
// Raw Input devices are the reader's as they come and go, layout handles as identifiers and
// names, the lock keys' toggle bits, and typing through ToUnicodeEx with its dead keys. No Win32
// calls, so the tests run them under wine and anywhere else.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/key_capture.h"

namespace orvane::platform::windows {

// RAWKEYBOARD's Flags bits (winuser.h).
inline constexpr std::uint16_t kRawKeyBreak = 0x01;
inline constexpr std::uint16_t kRawKeyE0 = 0x02;
inline constexpr std::uint16_t kRawKeyE1 = 0x04;

// A Raw Input keyboard record (MakeCode, Flags) as a key event at `time`; nullopt for records
// that are no key (the overrun make code 0xFF, E1 sequences such as Pause).
std::optional<KeyEvent> DecodeRawKeyboard(std::uint16_t makeCode, std::uint16_t flags,
                                          common::Clock::TimePoint time);

// The scan code of a key position as MapVirtualKeyEx and ToUnicodeEx take it (0xE0xx for the
// extended keys); 0 for a position Windows has no scan code for.
std::uint32_t ScanCodeOf(std::uint16_t code);

// The device instance ID a device interface path names, case kept:
//   \\?\HID#VID_1209&PID_1009&MI_01#7&2a&0&0000#{884b96c3-...}
//   HID\VID_1209&PID_1009&MI_01\7&2a&0&0000
// Empty when the path does not have that form.
std::wstring InstanceIdOfInterface(std::wstring_view path);

// The USB device in a chain of device instance IDs (a device first, then its parents): the
// first "USB\..." that is no interface of a composite device ("&MI_"), upper-cased. Empty when
// the chain reaches none (a keyboard on Bluetooth, PS/2, or a virtual one).
std::wstring UsbDeviceOf(const std::vector<std::wstring>& chain);

// LayoutName as a keyboard layout identifier: eight hex digits as they are ("0000040C"), or a
// locale name ("fr", "de-CH") through `localeToLanguage` (the system's LocaleNameToLCID), whose
// default layout is the language's own: "0000" + the language ID. Empty when it names neither.
std::wstring LayoutIdentifier(std::string_view layout,
                              std::uint32_t (*localeToLanguage)(const std::wstring& name));

// The keyboard layout identifier of a layout handle (an HKL of GetKeyboardLayoutList), upper
// case: its high word is the layout ("0000" + it: 0x08070807 is 00000807), or for 0xFnnn a
// layout variant whose identifier the registry's "Layout Id" nnn names (`variantLayout`, the
// registry's lookup; 0xF0020409 is 00010409 US-Dvorak where it says so), or for 0xEnnn an input
// method, whose identifier is the handle itself. Empty when `variantLayout` does not know it.
std::wstring LayoutIdOfHandle(std::uint32_t handle,
                              const std::function<std::wstring(unsigned layoutId)>& variantLayout);

// "00000407 German (Germany)": the identifier and the language's name, as an operator finds the
// layout in Windows' settings; the identifier alone when the name is empty.
std::string LayoutDisplayName(const std::wstring& layoutId, const std::string& languageName);

// Caps Lock and Num Lock from GetKeyState's results: the toggle bit (the low one) only; the
// high bit says the key is held, which is no lock state.
LockKeys LockKeysFromKeyStates(std::int16_t capsState, std::int16_t numState);

// What the system's ToUnicodeEx and MapVirtualKeyEx do for one layout: the seam the dead-key
// machine below types through, so tests can stand a layout of their own in for the system's.
class ToUnicodeCalls {
public:
    virtual ~ToUnicodeCalls() = default;
    // MapVirtualKeyEx(scan, MAPVK_VSC_TO_VK_EX): the virtual key; 0 for none.
    virtual unsigned VirtualKey(unsigned scan) const = 0;
    // ToUnicodeEx(vk, scan, state, out, size, 0): the characters typed into `out`, -1 for a
    // dead key, which the layout keeps (its own state, between calls) for the next key.
    virtual int ToUnicode(unsigned vk, unsigned scan, const std::uint8_t* state, wchar_t* out,
                          int size) const = 0;
};

// The text `events` type through `calls`, as Windows types them: a keyboard state of 256 bytes
// with the modifiers held (AltGr as Ctrl + Alt) and Caps Lock and Num Lock in their toggle bits
// (from `locks`, and toggled by their keys), ToUnicodeEx's own dead-key state kept from key to
// key, so a dead key composes with the next key or, with one it does not combine with, gives
// both characters. A dead key left at the end is cleared, as one left from before is at the
// start, so every call starts afresh.
std::string TypeThroughToUnicode(std::span<const KeyEvent> events, const LockKeys& locks,
                                 const ToUnicodeCalls& calls);

// The reader's keyboards among the Raw Input devices as they come and go (WM_INPUT_DEVICE_CHANGE
// with RIDEV_DEVNOTIFY): a device on the reader's USB device is the reader's; when the last one
// is removed, the reader is gone (as its event device going is on Linux), unless one on the same
// USB device arrives before that is looked at: a reader replugged at once is found again.
class ReaderKeyboards {
public:
    explicit ReaderKeyboards(std::wstring usbDevice) : usbDevice_(std::move(usbDevice)) {}

    // A keyboard arrived (or was there when listening began) on USB device `usbDevice`.
    void Arrived(std::uintptr_t device, const std::wstring& usbDevice);
    // A device was removed; nothing for one that was not the reader's.
    void Removed(std::uintptr_t device);
    bool IsReaders(std::uintptr_t device) const;
    // True while one of the reader's keyboards is there.
    bool any() const { return !devices_.empty(); }
    // True once a keyboard of the reader was there and none is left.
    bool gone() const { return seen_ && devices_.empty(); }

private:
    std::wstring usbDevice_;
    std::vector<std::uintptr_t> devices_;
    bool seen_ = false;
};

}  // namespace orvane::platform::windows
