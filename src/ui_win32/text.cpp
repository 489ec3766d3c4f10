/*
 * Converts text between UTF-8 and UTF-16, and reads and sets window texts as UTF-16. Each
 * conversion calls the system twice, first to measure and then to fill a string of exactly that
 * length.
 */
#include "ui_win32/text.h"

#include <vector>

namespace orvane::ui_win32 {

std::wstring Widen(std::string_view text) {
    // The system conversion fails on a zero length, so empty text returns before it.
    if (text.empty()) return {};
    const int size = static_cast<int>(text.size());
    const int length = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), size, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, text.data(), size, wide.data(), length);
    return wide;
}

std::string Narrow(std::wstring_view text) {
    if (text.empty()) return {};
    const int size = static_cast<int>(text.size());
    const int length =
        ::WideCharToMultiByte(CP_UTF8, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
    std::string narrow(static_cast<std::size_t>(length), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text.data(), size, narrow.data(), length, nullptr, nullptr);
    return narrow;
}

std::wstring WidenLines(std::string_view text) {
    std::wstring lines;
    for (const wchar_t c : Widen(text)) {
        if (c == L'\n') lines += L'\r';
        lines += c;
    }
    return lines;
}

std::wstring WindowText(HWND window) {
    const int length = ::GetWindowTextLengthW(window);
    // One element more than the length, for the terminating null that GetWindowTextW writes but
    // leaves out of its result.
    std::vector<wchar_t> buffer(static_cast<std::size_t>(length) + 1, L'\0');
    const int copied = ::GetWindowTextW(window, buffer.data(), length + 1);
    return {buffer.data(), static_cast<std::size_t>(copied > 0 ? copied : 0)};
}

void SetWindowTextIfChanged(HWND window, const std::wstring& text) {
    if (WindowText(window) != text) ::SetWindowTextW(window, text.c_str());
}

}  // namespace orvane::ui_win32
