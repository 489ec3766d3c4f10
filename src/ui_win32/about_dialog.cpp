/*
 * Runs the about box as a modal Win32 dialog. DoModal passes the object as the dialog's parameter,
 * WM_INITDIALOG stores it in DWLP_USER, and later messages fetch it from there. DoModal blocks
 * until the box has ended, so the object outlives the window that points at it.
 */
#include "ui_win32/about_dialog.h"

#include "common/version.h"
#include "ui_win32/message_value.h"
#include "ui_win32/placement.h"
#include "ui_win32/resource_ids.h"

namespace orvane::ui_win32 {

// Joined at compile time, so ORVANE_VERSION must be a string literal.
const wchar_t* ProgramNameAndVersion() { return L"Orvane V" ORVANE_VERSION; }

void CAboutDlg::DoModal(HWND owner) {
    m_owner = owner;
    ::DialogBoxParamW(m_instance, MAKEINTRESOURCEW(IDD_ABOUTBOX), owner, &CAboutDlg::DialogProc,
                      reinterpret_cast<LPARAM>(this));
}

INT_PTR CALLBACK CAboutDlg::DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        ::SetWindowLongPtrW(window, DWLP_USER, lParam);
        FromMessageValue<CAboutDlg*>(lParam)->OnInitDialog(window);
        return TRUE;
    }
    auto* self = FromMessageValue<CAboutDlg*>(::GetWindowLongPtrW(window, DWLP_USER));
    // Some messages, WM_SETFONT among them, arrive before WM_INITDIALOG, while DWLP_USER is still
    // zero.
    if (self == nullptr) return FALSE;
    switch (message) {
        case WM_COMMAND:
            // OK, Enter, Escape and the close box.
            if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL)
                ::EndDialog(window, LOWORD(wParam));
            return TRUE;
        case WM_DESTROY:
            if (self->m_boldFont != nullptr) ::DeleteObject(self->m_boldFont);
            // Cleared so that a later DoModal that makes no font does not delete this handle
            // twice.
            self->m_boldFont = nullptr;
            return FALSE;
        default: return FALSE;
    }
}

void CAboutDlg::OnInitDialog(HWND window) {
    HWND name = ::GetDlgItem(window, IDC_ABOUT_NAME_VERSION);
    ::SetWindowTextW(name, ProgramNameAndVersion());
    // The name and version stand out in bold, in the dialog's own font otherwise.
    LOGFONTW font{};
    const auto dialogFont = FromMessageValue<HFONT>(::SendMessageW(window, WM_GETFONT, 0, 0));
    // Without a dialog font or its full description, the name keeps the font it has.
    if (dialogFont != nullptr && ::GetObjectW(dialogFont, sizeof font, &font) == sizeof font) {
        font.lfWeight = FW_BOLD;
        m_boldFont = ::CreateFontIndirectW(&font);
        if (m_boldFont != nullptr)
            ::SendMessageW(name, WM_SETFONT, reinterpret_cast<WPARAM>(m_boldFont), FALSE);
    }
    if (m_owner != nullptr && ::IsWindowVisible(m_owner)) CentreOver(window, m_owner);
}

}  // namespace orvane::ui_win32
