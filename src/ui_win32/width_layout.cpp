/*
 * Keeps a dialog's controls in place as its width grows. Capture records each child's rectangle,
 * the client width, the window size and the DPI; Apply and Limit scale those numbers to the
 * present DPI, and do nothing while no child has been captured. Apply starts from the captured
 * places, never from its last result, so rounding does not add up over repeated resizes.
 */
#include "ui_win32/width_layout.h"

#include "ui_win32/resource_ids.h"

namespace orvane::ui_win32 {
namespace {

bool IsGroupBox(HWND control) {
    wchar_t kind[16] = {};
    ::GetClassNameW(control, kind, 16);
    // Group boxes share the Button window class with push buttons, so the style's type bits tell
    // them apart.
    return ::lstrcmpiW(kind, L"Button") == 0 &&
           (::GetWindowLongPtrW(control, GWL_STYLE) & BS_TYPEMASK) == BS_GROUPBOX;
}

bool Spans(HWND control) {
    switch (::GetDlgCtrlID(control)) {
        case IDC_DEVICE_LIST:
        case IDC_ADDRESS_LABEL:
        case IDC_SCRIPT_PATH:
        case IDC_STATUS_LINE:
        case IDC_NOTE_LINE:
        case IDC_PROGRESS: return true;
        default: return IsGroupBox(control);
    }
}

int Scaled(int value, UINT to, UINT from) {
    return ::MulDiv(value, static_cast<int>(to), static_cast<int>(from));
}

}  // namespace

void WidthLayout::Capture(HWND dialog) {
    m_dpi = ::GetDpiForWindow(dialog);
    RECT client{};
    ::GetClientRect(dialog, &client);
    m_clientWidth = client.right;
    RECT frame{};
    ::GetWindowRect(dialog, &frame);
    m_windowSize = {frame.right - frame.left, frame.bottom - frame.top};
    m_places.clear();
    for (HWND child = ::GetWindow(dialog, GW_CHILD); child != nullptr;
         child = ::GetWindow(child, GW_HWNDNEXT)) {
        RECT rect{};
        ::GetWindowRect(child, &rect);
        // A combo box's height is its list's, dropped.
        RECT dropped{};
        if (::SendMessageW(child, CB_GETDROPPEDCONTROLRECT, 0, reinterpret_cast<LPARAM>(&dropped)))
            rect.bottom = rect.top + (dropped.bottom - dropped.top);
        ::MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&rect), 2);
        m_places.push_back({child, rect, Spans(child) ? Rule::Widen : Rule::Move});
    }
}

void WidthLayout::Apply(HWND dialog) const {
    if (m_places.empty()) return;
    const UINT dpi = ::GetDpiForWindow(dialog);
    RECT client{};
    ::GetClientRect(dialog, &client);
    // The width gained over the captured one at the present scale: captured 600 wide at 96 DPI, a
    // client 1000 wide at 144 DPI gives 1000 - 900 = 100.
    const int dx = client.right - Scaled(m_clientWidth, dpi, m_dpi);
    HDWP moves = ::BeginDeferWindowPos(static_cast<int>(m_places.size()));
    for (const Place& place : m_places) {
        RECT r{Scaled(place.rect.left, dpi, m_dpi), Scaled(place.rect.top, dpi, m_dpi),
               Scaled(place.rect.right, dpi, m_dpi), Scaled(place.rect.bottom, dpi, m_dpi)};
        if (place.rule == Rule::Widen) {
            r.right += dx;
        } else {
            ::OffsetRect(&r, dx, 0);
        }
        // DeferWindowPos returns null when it runs short of resources, and the batch is then gone:
        // nothing more may be added to it, nor may it be ended.
        if (moves != nullptr) {
            moves = ::DeferWindowPos(moves, place.control, nullptr, r.left, r.top, r.right - r.left,
                                     r.bottom - r.top, SWP_NOZORDER | SWP_NOACTIVATE);
        }
    }
    if (moves != nullptr) ::EndDeferWindowPos(moves);
    // Group boxes draw only their frame: what they left behind where they stood goes too.
    ::RedrawWindow(dialog, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
}

void WidthLayout::Limit(HWND dialog, MINMAXINFO& limits) const {
    if (m_places.empty()) return;
    const UINT dpi = ::GetDpiForWindow(dialog);
    const LONG width = Scaled(m_windowSize.cx, dpi, m_dpi);
    const LONG height = Scaled(m_windowSize.cy, dpi, m_dpi);
    limits.ptMinTrackSize = {width, height};
    // ptMaxTrackSize.x keeps the value it came with, so only the height is fixed here.
    limits.ptMaxTrackSize.y = height;
}

}  // namespace orvane::ui_win32
