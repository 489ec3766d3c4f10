// The yardstick for orvane.exe's start-up (bench/win32/startup_bench.cpp): the main window's
// dialog (the same template, manifest and build) shown by the dialog manager with no logic behind
// it: no session, no emulator, no model, no refresh, no icon. Escape or the close box ends it.
#include <windows.h>
// After windows.h, which it needs.
#include <commctrl.h>

#include "ui_win32/resource_ids.h"

namespace {

INT_PTR CALLBACK DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM) {
    if (message == WM_INITDIALOG) return TRUE;
    if (message == WM_COMMAND && LOWORD(wParam) == IDCANCEL) {
        ::EndDialog(window, 0);
        return TRUE;
    }
    return FALSE;
}

}  // namespace

int main() {
    INITCOMMONCONTROLSEX controls{};
    controls.dwSize = sizeof controls;
    controls.dwICC = ICC_WIN95_CLASSES | ICC_STANDARD_CLASSES;
    ::InitCommonControlsEx(&controls);
    ::DialogBoxParamW(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDD_TOLVOCONFIG_DIALOG),
                      nullptr, &DialogProc, 0);
    return 0;
}
