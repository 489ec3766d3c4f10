// The Windows key capture's pure parts: a Raw Input keyboard record as a key position, the key
// position as the scan code Windows' layouts take, a device interface path as its device
// instance ID, and which USB device a chain of device instance IDs belongs to. No Win32 calls,
// so the tests run them under wine and anywhere else.
#pragma once

#include <cstdint>
#include <optional>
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

// LayoutName as a keyboard layout identifier for LoadKeyboardLayoutW: eight hex digits as
// they are ("0000040C"), or a locale name ("fr", "de-CH") through `localeToLanguage` (the
// system's LocaleNameToLCID), whose default layout is the language's own: "0000" + the
// language ID. Empty when it names neither.
std::wstring LayoutIdentifier(std::string_view layout,
                              std::uint32_t (*localeToLanguage)(const std::wstring& name));

}  // namespace orvane::platform::windows
