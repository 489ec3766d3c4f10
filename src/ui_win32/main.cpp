// orvane.exe: the native Windows window (src/ui_win32/app.h says what it does).
#include <windows.h>

#include "ui_win32/app.h"

int main(int argc, char** argv) {
    return orvane::ui_win32::CTolvoConfigApp(::GetModuleHandleW(nullptr)).InitInstance(argc, argv);
}
