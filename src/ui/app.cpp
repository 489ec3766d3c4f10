#include "ui/app.h"

#include <QFile>
#include <QMessageBox>
#include <QTextStream>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/version.h"
#include "platform/process.h"
#include "ui/app_resources.h"
#include "ui/main_dialog.h"
#include "ui/operator_prompts.h"
#include "window/window_options.h"

namespace orvane::ui {

CTolvoConfigApp::CTolvoConfigApp(int& argc, char** argv) : QApplication(argc, argv) {
    setApplicationName(QStringLiteral("Orvane"));
    setApplicationVersion(QStringLiteral(ORVANE_VERSION));
    setOrganizationName(QStringLiteral("Orvane Project"));
    // Lets the desktop match the window to org.orvane.Orvane.desktop (its icon, its name).
    setDesktopFileName(QStringLiteral("org.orvane.Orvane"));
    // Every window of the program shows this icon: it is decoded once, here.
    setWindowIcon(ProgramIcon());
}

CTolvoConfigApp::~CTolvoConfigApp() = default;

int CTolvoConfigApp::InitInstance() {
    // --help and --version were answered before the application started (main.cpp).
    std::vector<std::string> arguments;
    for (const QString& argument : QApplication::arguments())
        arguments.push_back(QFile::encodeName(argument).toStdString());
    if (!arguments.empty()) arguments.erase(arguments.begin());
    const window::WindowOptions options = window::ParseWindowOptions(arguments);
    QTextStream err(stderr);
    if (!options.error.empty()) {
        err << QString::fromStdString(window::UsageErrorText(options.error));
        return window::kUsageErrorStatus;
    }

    session::SessionOptions sessionOptions;
    sessionOptions.bus = options.bus;
    // Nothing in the window opens the serial port: the serial link is there for table entries
    // that are not HID entries, and fails for them.
    std::string error;
    m_session = session::Session::Open(sessionOptions, error);
    if (!m_session) {
        // Started from a desktop, nobody reads stderr: the box says it too.
        const QString text = QString::fromLocal8Bit(error.c_str());
        err << "orvane: " << text << "\n";
        err.flush();
        QMessageBox::critical(nullptr, QStringLiteral("Orvane"),
                              QStringLiteral("The reader emulator cannot start:\n%1").arg(text));
        return window::kUsageErrorStatus;
    }
    if (options.bus.kind == link::BusKind::Emulator) {
        err << window::kEmulatorNote << "\n";
        err.flush();
    }

    std::unique_ptr<OperatorPrompts> prompts = CreateDialogPrompts();
    CTolvoConfigDlg window(m_session->link(), *prompts);
    window.SetKeyboards(m_session->keyboards());
    window.FollowHotplug(m_session->bus().watch());
    FollowInterruptions(window);
    window.exec();
    // Whoever sent the signal reads stderr, not the window: it says where the command stopped.
    if (const std::optional<std::string> report = window.InterruptionReport()) {
        err << "orvane: " << QString::fromUtf8(report->c_str()) << "\n";
        err.flush();
    }
    return 0;
}

void FollowInterruptions(CTolvoConfigDlg& window) {
    // A signal handler may do next to nothing; the window looks at what it recorded instead,
    // often enough that a stop comes within the exchange under way.
    auto* poll = new QTimer(&window);
    poll->setInterval(50);
    QObject::connect(poll, &QTimer::timeout, &window, [poll, &window] {
        if (platform::InterruptionStatus() == 0) return;
        poll->stop();
        window.OnInterrupted();
    });
    poll->start();
}

bool DisplayAvailable(int argc, char** argv) {
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
    auto set = [](const char* name) {
        const char* value = std::getenv(name);
        return value != nullptr && *value != '\0';
    };
    if (set("QT_QPA_PLATFORM") || set("DISPLAY") || set("WAYLAND_DISPLAY")) return true;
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

std::vector<std::string> WithoutToolkitOptions(const std::vector<std::string>& arguments) {
    // Qt's own options (QGuiApplication, QApplication and the X11 platform's), and whether
    // each takes a value as the next word.
    static const std::pair<const char*, bool> kQtOptions[] = {
        {"-platform", true},        {"-platformpluginpath", true},
        {"-platformtheme", true},   {"-plugin", true},
        {"-qwindowgeometry", true}, {"-qwindowicon", true},
        {"-qwindowtitle", true},    {"-style", true},
        {"-stylesheet", true},      {"-session", true},
        {"-display", true},         {"-geometry", true},
        {"-reverse", false},        {"-widgetcount", false},
        {"-nograb", false},         {"-dograb", false},
        {"-sync", false},
    };
    std::vector<std::string> rest;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& word = arguments[i];
        bool qt = false;
        for (const auto& [name, takesValue] : kQtOptions) {
            const std::string option = name;
            if (word == option || word == "-" + option) {
                qt = true;
                if (takesValue) ++i;
            } else if (word.rfind(option + "=", 0) == 0 || word.rfind("-" + option + "=", 0) == 0) {
                qt = true;
            }
            if (qt) break;
        }
        if (!qt) rest.push_back(word);
    }
    return rest;
}

const char* NoDisplayHint() {
    return "orvane: no display found (neither DISPLAY nor WAYLAND_DISPLAY is set), so the window "
           "cannot open.\n"
           "  Use the command-line tool instead:       orvane-cli --help\n"
           "  or try it on the reader emulator:        orvane-cli --simulate list\n"
           "  or run the window on a virtual display:  xvfb-run -a orvane --simulate\n";
}

}  // namespace orvane::ui
