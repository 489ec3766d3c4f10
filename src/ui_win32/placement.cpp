/*
 * Centres one window over another, then shifts it to fit the work area of the owner's nearest
 * monitor.
 */
#include "ui_win32/placement.h"

#include <algorithm>

namespace orvane::ui_win32 {

void CentreOver(HWND box, HWND owner) {
    RECT outer{};
    RECT inner{};
    ::GetWindowRect(owner, &outer);
    ::GetWindowRect(box, &inner);
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    ::GetMonitorInfoW(::MonitorFromWindow(owner, MONITOR_DEFAULTTONEAREST), &monitor);
    const RECT& area = monitor.rcWork;
    const LONG width = inner.right - inner.left;
    const LONG height = inner.bottom - inner.top;
    LONG x = outer.left + ((outer.right - outer.left) - width) / 2;
    LONG y = outer.top + ((outer.bottom - outer.top) - height) / 2;
    // The left edge is applied last, so a box wider than the area keeps its left side visible;
    // with area 0 to 1920 and width 400, 1700 becomes 1520.
    x = std::max(area.left, std::min(x, area.right - width));
    y = std::max(area.top, std::min(y, area.bottom - height));
    ::SetWindowPos(box, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

}  // namespace orvane::ui_win32
