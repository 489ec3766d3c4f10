/*
 * Translates between the names Windows gives keys, devices and layouts and those the rest of the
 * program uses. A keyboard record becomes a key position, which ScanCodeOf turns back through the
 * same table of extended keys. A device path becomes an instance ID; the caller adds the IDs of
 * its parents, and UsbDeviceOf picks the USB device out of that chain. Nothing is kept between
 * calls, and input that fits no form gives an empty result or 0.
 */
#include "platform/windows/key_capture_support_windows.h"

#include <cstdio>
#include <cwctype>

namespace orvane::platform::windows {

namespace {

// The extended (E0) keys whose Linux key codes differ from their scan codes.
struct ExtendedKey {
    std::uint8_t make;
    std::uint16_t code;
};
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
    if ((flags & kRawKeyE1) != 0 || makeCode == 0 || makeCode >= 0x80) return std::nullopt;
    std::uint16_t code = makeCode;
    if ((flags & kRawKeyE0) != 0) {
        // 0 marks a key not found in the table: E0 with 0x1C gives 96, while E0 with 0x2A finds
        // nothing and is dropped.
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
    // The table goes first because its codes are below 0x80 too: 96 must give 0xE01C, not 0x60.
    for (const ExtendedKey& key : kExtended) {
        if (key.code == code) return 0xE000u | key.make;
    }
    return code < 0x80 ? code : 0;
}

std::wstring InstanceIdOfInterface(std::wstring_view path) {
    constexpr std::wstring_view kPrefix = L"\\\\?\\";
    if (path.substr(0, kPrefix.size()) != kPrefix) return {};
    path.remove_prefix(kPrefix.size());
    const std::size_t guid = path.rfind(L"#{");
    if (guid == std::wstring_view::npos) return {};
    std::wstring id(path.substr(0, guid));
    for (wchar_t& c : id) {
        if (c == L'#') c = L'\\';
    }
    return id.find(L'\\') == std::wstring::npos ? std::wstring() : id;
}

std::wstring UsbDeviceOf(const std::vector<std::wstring>& chain) {
    for (const std::wstring& id : chain) {
        std::wstring upper = id;
        for (wchar_t& c : upper) c = static_cast<wchar_t>(std::towupper(c));
        // A composite keyboard's own USB\VID_1209&PID_1009&MI_01\... is passed over for its parent
        // USB\VID_1209&PID_1009\.... Upper case lets callers compare two results with ==.
        if (upper.rfind(L"USB\\", 0) == 0 && upper.find(L"&MI_") == std::wstring::npos) {
            return upper;
        }
    }
    return {};
}

std::wstring LayoutIdentifier(std::string_view layout,
                              std::uint32_t (*localeToLanguage)(const std::wstring& name)) {
    const bool hex = layout.size() == 8 &&
                     layout.find_first_not_of("0123456789abcdefABCDEF") == std::string_view::npos;
    if (hex) return std::wstring(layout.begin(), layout.end());
    if (layout.empty() || layout.size() > 84) return {};
    const std::wstring name(layout.begin(), layout.end());
    const std::uint32_t language = localeToLanguage(name) & 0xFFFFu;
    if (language == 0) return {};
    // Eight digits and the terminator fill this exactly, as the language is masked to 16 bits:
    // de-CH is 0x0807 and gives "00000807".
    wchar_t text[9];
    std::swprintf(text, 9, L"0000%04X", static_cast<unsigned>(language));
    return text;
}

}  // namespace orvane::platform::windows
