// Text at the Win32 boundary: the core speaks UTF-8 (paths, port names, messages), the W API
// UTF-16. Shared by the Windows backends only.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

namespace orvane::platform::win32 {

// UTF-8 to UTF-16 for the W API; invalid UTF-8 becomes U+FFFD (such a name opens nothing).
std::wstring Widen(std::string_view text);
// UTF-16 from the W API to UTF-8; a lone surrogate becomes U+FFFD.
std::string Narrow(std::wstring_view text);
// The system's own words for an error code, without the trailing line end; "error N" when it
// has none.
std::string ErrorText(DWORD error);

}  // namespace orvane::platform::win32
