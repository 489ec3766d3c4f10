/*
 * Translates between Windows' keyboard data and the forms the capture uses, with system lookups
 * passed in by the caller. Raw records become key events through a table of extended keys, and
 * typing reads the same table backwards to get scan codes for the layout. Interface paths become
 * instance IDs, and a chain of those yields one upper-case USB device ID, which the reader's set
 * of keyboards is matched against. Typing keeps its own keyboard state, while the pending dead key
 * lives behind the calls it is given, so it is cleared before and after each run.
 */
#include "platform/windows/key_capture_support_windows.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cwctype>

#include "common/unicode.h"

namespace orvane::platform::windows {

namespace {

// The extended (E0) keys whose Linux key codes differ from their scan codes.
struct ExtendedKey {
    std::uint8_t make;
    std::uint16_t code;
};
// Searched in both directions, so each make code and each key code may appear only once. Keys
// outside the table have a key code equal to their make code.
constexpr ExtendedKey kExtended[] = {
    {0x1C, 96},   // keypad Enter
    {0x1D, 97},   // right control
    {0x35, 98},   // keypad slash
    {0x38, 100},  // right alt (AltGr)
    {0x47, 102},  // home
    {0x48, 103},  // up
    {0x49, 104},  // page up
    {0x4B, 105},  // left
    {0x4D, 106},  // right
    {0x4F, 107},  // end
    {0x50, 108},  // down
    {0x51, 109},  // page down
    {0x52, 110},  // insert
    {0x53, 111},  // delete
    {0x5B, 125},  // left Windows key
    {0x5C, 126},  // right Windows key
    {0x5D, 127},  // menu
};

}  // namespace

std::optional<KeyEvent> DecodeRawKeyboard(std::uint16_t makeCode, std::uint16_t flags,
                                          common::Clock::TimePoint time) {
    // The 0x80 bound also drops the overrun code 0xFF, which would otherwise pass through as a key
    // code.
    if ((flags & kRawKeyE1) != 0 || makeCode == 0 || makeCode >= 0x80) return std::nullopt;
    std::uint16_t code = makeCode;
    // The prefix alone changes the key: make 0x1C is code 28 without E0 and 96 with it. Setting
    // the code to 0 first lets an unlisted make be told apart.
    if ((flags & kRawKeyE0) != 0) {
        code = 0;
        for (const ExtendedKey& key : kExtended) {
            if (key.make == makeCode) code = key.code;
        }
        if (code == 0) return std::nullopt;  // fake shifts and other E0 prefixes
    }
    const auto action =
        (flags & kRawKeyBreak) != 0 ? KeyEvent::Action::Release : KeyEvent::Action::Press;
    return KeyEvent{code, action, time};
}

std::uint32_t ScanCodeOf(std::uint16_t code) {
    // The table must come first: its codes are below 0x80 too, so 96 would otherwise be returned
    // as plain scan code 0x60 instead of 0xE01C.
    for (const ExtendedKey& key : kExtended) {
        if (key.code == code) return 0xE000u | key.make;
    }
    return code < 0x80 ? code : 0;
}

std::wstring InstanceIdOfInterface(std::wstring_view path) {
    constexpr std::wstring_view kPrefix = L"\\\\?\\";
    if (path.substr(0, kPrefix.size()) != kPrefix) return {};
    path.remove_prefix(kPrefix.size());
    // Searches from the end, so only the trailing class GUID is cut off.
    const std::size_t guid = path.rfind(L"#{");
    if (guid == std::wstring_view::npos) return {};
    std::wstring id(path.substr(0, guid));
    for (wchar_t& c : id) {
        if (c == L'#') c = L'\\';
    }
    // An instance ID has several parts, so text without a separator is refused.
    return id.find(L'\\') == std::wstring::npos ? std::wstring() : id;
}

std::wstring UsbDeviceOf(const std::vector<std::wstring>& chain) {
    for (const std::wstring& id : chain) {
        // Upper case makes the prefix and "&MI_" tests ignore case, and gives one spelling that
        // ReaderKeyboards can compare exactly.
        std::wstring upper = id;
        for (wchar_t& c : upper) c = static_cast<wchar_t>(std::towupper(c));
        if (upper.rfind(L"USB\\", 0) == 0 && upper.find(L"&MI_") == std::wstring::npos) {
            return upper;
        }
    }
    return {};
}

std::wstring LayoutIdentifier(std::string_view layout,
                              std::uint32_t (*localeToLanguage)(const std::wstring& name)) {
    // Tested before the locale lookup, so eight hex digits are never taken for a locale name.
    const bool hex = layout.size() == 8 &&
                     layout.find_first_not_of("0123456789abcdefABCDEF") == std::string_view::npos;
    if (hex) return std::wstring(layout.begin(), layout.end());
    if (layout.empty() || layout.size() > 84) return {};
    const std::wstring name(layout.begin(), layout.end());
    // The low word of a locale ID is the language; the bits above it hold the sort order.
    // 0x0001040C thus gives "0000040C".
    const std::uint32_t language = localeToLanguage(name) & 0xFFFFu;
    if (language == 0) return {};
    wchar_t text[9];
    std::swprintf(text, 9, L"0000%04X", static_cast<unsigned>(language));
    return text;
}

namespace {

// The virtual keys (winuser.h) the keyboard state holds, named here so this file needs no
// Windows header.
constexpr unsigned kVkShift = 0x10;
constexpr unsigned kVkControl = 0x11;
constexpr unsigned kVkMenu = 0x12;
constexpr unsigned kVkCapital = 0x14;
constexpr unsigned kVkSpace = 0x20;
constexpr unsigned kVkNumLock = 0x90;
constexpr unsigned kVkLShift = 0xA0;
constexpr unsigned kVkRShift = 0xA1;
constexpr unsigned kVkLControl = 0xA2;
constexpr unsigned kVkRControl = 0xA3;
constexpr unsigned kVkLMenu = 0xA4;
constexpr unsigned kVkRMenu = 0xA5;
constexpr unsigned kSpaceScan = 0x39;
// In a keyboard state byte the high bit means held and the low bit means toggled on.
constexpr std::uint8_t kDown = 0x80;
constexpr std::uint8_t kToggled = 0x01;

// The generic modifier a left or right one stands for; 0 for another key.
unsigned GenericModifier(unsigned vk) {
    switch (vk) {
        case kVkLShift:
        case kVkRShift:
        case kVkShift: return kVkShift;
        case kVkLControl:
        case kVkRControl:
        case kVkControl: return kVkControl;
        case kVkLMenu:
        case kVkRMenu:
        case kVkMenu: return kVkMenu;
        default: return 0;
    }
}

// Ends a dead key the layout may hold (a space composes it into its accent), so what was typed
// before or after this card never composes with it.
void ClearDeadKey(const ToUnicodeCalls& calls) {
    // Nothing is held or toggled, so the space is typed plain.
    const std::array<std::uint8_t, 256> none{};
    wchar_t typed[8];
    // A negative result means a dead key is still pending, so the space is tried once more. The
    // bound ends the loop even if the layout keeps answering so.
    for (int i = 0; i < 2; ++i) {
        if (calls.ToUnicode(kVkSpace, kSpaceScan, none.data(), typed, 8) >= 0) return;
    }
}

std::string Utf8Of(const std::wstring& text) {
    return common::Utf16ToUtf8(common::WideToUtf16(text));
}

}  // namespace

std::wstring LayoutIdOfHandle(std::uint32_t handle,
                              const std::function<std::wstring(unsigned layoutId)>& variantLayout) {
    const unsigned high = handle >> 16;
    wchar_t text[9];
    // For 0xF0020409 the high word is 0xF002, so the lookup gets 2. Without a lookup function the
    // result is empty.
    if ((high & 0xF000u) == 0xF000u) {
        std::wstring id = variantLayout ? variantLayout(high & 0x0FFFu) : std::wstring();
        for (wchar_t& c : id) c = static_cast<wchar_t>(std::towupper(c));
        return id;
    }
    if ((high & 0xF000u) == 0xE000u) {
        std::swprintf(text, 9, L"%08X", static_cast<unsigned>(handle));
    } else {
        // The low word is the input language and is ignored: 0x04070409 gives "00000407".
        std::swprintf(text, 9, L"0000%04X", high);
    }
    return text;
}

std::string LayoutDisplayName(const std::wstring& layoutId, const std::string& languageName) {
    const std::string id = Utf8Of(layoutId);
    return languageName.empty() ? id : id + " " + languageName;
}

LockKeys LockKeysFromKeyStates(std::int16_t capsState, std::int16_t numState) {
    // A held key makes the value negative without touching the toggle: -128 is off, -127 is on.
    return {(capsState & 1) != 0, (numState & 1) != 0, {}};
}

std::string TypeThroughToUnicode(std::span<const KeyEvent> events, const LockKeys& locks,
                                 const ToUnicodeCalls& calls) {
    std::array<std::uint8_t, 256> state{};
    if (locks.capsLock.value_or(false)) state[kVkCapital] = kToggled;
    if (locks.numLock.value_or(false)) state[kVkNumLock] = kToggled;
    ClearDeadKey(calls);
    std::wstring text;
    for (const KeyEvent& event : events) {
        const unsigned scan = ScanCodeOf(event.code);
        const unsigned vk = scan == 0 ? 0 : calls.VirtualKey(scan);
        // The virtual key indexes the 256-byte state below, so larger values must stop here.
        if (vk == 0 || vk > 0xFF) continue;
        const bool down = event.action != KeyEvent::Action::Release;
        // Both the sided and the generic byte are set, since a layout may look at either.
        // Modifiers type nothing themselves.
        if (const unsigned generic = GenericModifier(vk); generic != 0) {
            state[vk] = down ? kDown : 0;
            state[generic] = down ? kDown : 0;
            if (vk == kVkRMenu) state[kVkControl] = down ? kDown : 0;  // AltGr
            continue;
        }
        if (vk == kVkCapital || vk == kVkNumLock) {
            // A lock key toggles on its press; its down bit is no lock state.
            if (event.action == KeyEvent::Action::Press) state[vk] ^= kToggled;
            continue;
        }
        if (!down) continue;
        wchar_t typed[8] = {};
        // Zero means the key types nothing. The count is capped at the buffer's 8 units before
        // appending.
        const int n = calls.ToUnicode(vk, scan, state.data(), typed, 8);
        // Below zero: a dead key, which the layout holds for the next key.
        if (n > 0) text.append(typed, static_cast<std::size_t>(std::min(n, 8)));
    }
    // Must follow the last key. The accent it releases goes into a separate buffer and never into
    // the text.
    ClearDeadKey(calls);
    return Utf8Of(text);
}

void ReaderKeyboards::Arrived(std::uintptr_t device, const std::wstring& usbDevice) {
    // The comparison is exact, so the ID must come from UsbDeviceOf. The empty test keeps a
    // keyboard without a USB device from matching an empty reader ID, and a device reported twice
    // is stored once.
    if (usbDevice.empty() || usbDevice != usbDevice_ || IsReaders(device)) return;
    devices_.push_back(device);
    // Never reset: it separates a reader that has left from one not yet seen. A later arrival
    // refills the list, which makes gone() false again.
    seen_ = true;
}

void ReaderKeyboards::Removed(std::uintptr_t device) {
    devices_.erase(std::remove(devices_.begin(), devices_.end(), device), devices_.end());
}

bool ReaderKeyboards::IsReaders(std::uintptr_t device) const {
    return std::find(devices_.begin(), devices_.end(), device) != devices_.end();
}

}  // namespace orvane::platform::windows
