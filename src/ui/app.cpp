#include "ui/app.h"

#include <QFile>
#include <QTextStream>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "emulator/emulated_bus.h"
#include "platform/hidapi/hidapi_bus.h"
#include "platform/posix/posix_serial_port.h"
#include "ui/app_resources.h"
#include "ui/main_dialog.h"
#include "ui/operator_prompts.h"
#include "ui/window_options.h"

namespace orvane::ui {

CTolvoConfigApp::CTolvoConfigApp(int& argc, char** argv) : QApplication(argc, argv) {
    setApplicationName(QStringLiteral("Orvane"));
    setApplicationVersion(QStringLiteral(ORVANE_VERSION_TEXT));
    setOrganizationName(QStringLiteral("Orvane Project"));
    // Lets the desktop match the window to org.orvane.Orvane.desktop (its icon, its name).
    setDesktopFileName(QStringLiteral("org.orvane.Orvane"));
    setWindowIcon(ProgramIcon());
}

// The window is gone by now; the link goes before the bus and the serial object it uses.
CTolvoConfigApp::~CTolvoConfigApp() {
    m_link.reset();
    m_serial.reset();
    m_bus.reset();
}

int CTolvoConfigApp::InitInstance() {
    QStringList arguments = QApplication::arguments();
    if (!arguments.isEmpty())
        arguments.removeFirst();
    const WindowOptions options = ParseWindowOptions(arguments);
    QTextStream err(stderr);
    if (!options.error.isEmpty()) {
        err << "orvane: " << options.error << "\n" << WindowUsage();
        return 2;
    }
    if (options.help) {
        QTextStream(stdout) << WindowUsage();
        return 0;
    }
    if (options.version) {
        QTextStream(stdout) << "orvane " << ORVANE_VERSION_TEXT << "\n";
        return 0;
    }

    if (options.simulate) {
        std::string error;
        const std::string file = QFile::encodeName(options.emulatorFile).toStdString();
        std::unique_ptr<emulator::EmulatedBus> bus = emulator::MakeEmulatedBus(file, error);
        if (!bus) {
            err << "orvane: " << QString::fromLocal8Bit(error.c_str()) << "\n";
            return 2;
        }
        err << "orvane: using the reader emulator (--simulate); no real reader is addressed\n";
        err.flush();
        m_bus = std::move(bus);
    } else {
        m_bus = platform::CreateHidapiBus();
    }
    // Nothing in the window opens the serial port: the serial link is there for table entries
    // that are not HID entries, and fails for them.
    m_serial = std::make_unique<link::CxComm>(platform::CreatePosixSerialPort());
    m_link = std::make_unique<link::DeviceLink>(*m_bus, *m_serial);

    std::unique_ptr<OperatorPrompts> prompts = CreateDialogPrompts();
    CTolvoConfigDlg window(*m_link, *prompts);
    window.exec();
    return 0;
}

bool DisplayAvailable(int argc, char** argv) {
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
    auto set = [](const char* name) {
        const char* value = std::getenv(name);
        return value != nullptr && *value != '\0';
    };
    if (set("QT_QPA_PLATFORM") || set("DISPLAY") || set("WAYLAND_DISPLAY"))
        return true;
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "-platform") == 0 || std::strncmp(argv[i], "-platform=", 10) == 0)
            return true;
    return false;
#else
    (void)argc;
    (void)argv;
    return true;
#endif
}

const char* NoDisplayHint() {
    return "orvane: no display found (neither DISPLAY nor WAYLAND_DISPLAY is set), so the window "
           "cannot open.\n"
           "  Use the command-line tool instead:       orvane-cli --help\n"
           "  or try it on the reader emulator:        orvane-cli --simulate list\n"
           "  or run the window on a virtual display:  xvfb-run -a orvane --simulate\n";
}

}  // namespace orvane::ui
