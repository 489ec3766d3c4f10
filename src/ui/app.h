// The application object: owns what lives for the whole program (the session: the HID bus,
// the serial link object, the device link) and runs the main window.
#pragma once

#include <QApplication>
#include <memory>
#include <string>
#include <vector>

#include "session/session.h"

namespace orvane::ui {

class CTolvoConfigDlg;

class CTolvoConfigApp : public QApplication {
    Q_OBJECT

public:
    CTolvoConfigApp(int& argc, char** argv);
    ~CTolvoConfigApp() override;

    CTolvoConfigApp(const CTolvoConfigApp&) = delete;
    CTolvoConfigApp& operator=(const CTolvoConfigApp&) = delete;

    // Reads the command line, builds the HID backend (the system's devices, or the emulator
    // with --simulate), and runs the main window until Escape or the close box. Returns the
    // process exit status: 0 after the window closed, 2 for a wrong command line or an
    // unreadable emulator description.
    int InitInstance();

private:
    std::unique_ptr<session::Session> m_session;
};

// Makes `window` follow the program's interruptions (platform::CatchInterruptions): at the
// first one it does what Escape does during a command (CTolvoConfigDlg::OnInterrupted).
void FollowInterruptions(CTolvoConfigDlg& window);

// Where no display can be reached the window cannot open (Qt would abort). True when one is
// likely there: a platform was named (QT_QPA_PLATFORM, -platform) or, on X11/Wayland systems,
// DISPLAY or WAYLAND_DISPLAY is set. Always true where the system always has a display.
bool DisplayAvailable(int argc, char** argv);

// `arguments` without Qt's own options (-style, -platform ...; QApplication takes them out
// once it runs): what the window's own command line is, before Qt has started.
std::vector<std::string> WithoutToolkitOptions(const std::vector<std::string>& arguments);

// What to print instead of starting the window when DisplayAvailable is false.
const char* NoDisplayHint();

}  // namespace orvane::ui
