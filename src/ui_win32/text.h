// Text between the window model (UTF-8, '\n' between lines) and the Win32 controls (UTF-16, CR LF
// between lines).
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

namespace orvane::ui_win32 {

// UTF-8 to UTF-16; invalid UTF-8 becomes U+FFFD.
std::wstring Widen(std::string_view text);
// UTF-16 to UTF-8; a lone surrogate becomes U+FFFD.
std::string Narrow(std::wstring_view text);
// Widen, with every '\n' made CR LF: a multi-line static or a message box breaks lines at CR LF.
std::wstring WidenLines(std::string_view text);

// The text of a window or control.
std::wstring WindowText(HWND window);
// Sets it only when it differs, so a control is not repainted (nor its caret moved, nor a
// change notification sent) for the text it already shows.
void SetWindowTextIfChanged(HWND window, const std::wstring& text);

}  // namespace orvane::ui_win32
