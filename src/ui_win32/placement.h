// Where a dialog opens: over the window it is modal to, as the system's own boxes open.
#pragma once

#include <windows.h>

namespace orvane::ui_win32 {

// Centres `box` over `owner`, kept within the work area of the owner's screen.
void CentreOver(HWND box, HWND owner);

}  // namespace orvane::ui_win32
