// The about box (dialog 100): the program's icon, name and version, and the texts the Qt about
// box has. Opened from the about item of the main window's system menu.
#pragma once

#include <windows.h>

namespace orvane::ui_win32 {

// "Orvane V" and the version (common/version.h, from project()), as the about box shows it.
const wchar_t* ProgramNameAndVersion();

class CAboutDlg {
public:
    explicit CAboutDlg(HINSTANCE instance) : m_instance(instance) {}

    // Shows the box modal to `owner`, centred over it, until OK, Enter, Escape or its close box.
    void DoModal(HWND owner);

private:
    static INT_PTR CALLBACK DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    void OnInitDialog(HWND window);

    HINSTANCE m_instance;
    HWND m_owner = nullptr;
    HFONT m_boldFont = nullptr;
};

}  // namespace orvane::ui_win32
