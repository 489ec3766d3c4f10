// orvane.exe: the program around the native window. Its command line is the window's, the same as
// the Qt window's (window/window_options.h); it opens the session (the system's readers or the
// emulator) and runs the main window until it closes.
#pragma once

#include <windows.h>

namespace orvane::ui_win32 {

class CTolvoConfigApp {
public:
    explicit CTolvoConfigApp(HINSTANCE instance) : m_instance(instance) {}

    // Runs the program and returns its exit status: 0 once the window has closed (or after
    // --help or --version), window::kUsageErrorStatus for a wrong command line or an emulator
    // description that cannot be used, 1 when the window could not be created.
    int InitInstance(int argc, char** argv);

private:
    HINSTANCE m_instance;
};

}  // namespace orvane::ui_win32
