// The Qt window as an operator first sees it, on the emulator's readers, saved as a PNG: the
// real main window (ui/main_dialog.h) with the session the program opens, drawn by Qt on
// whatever display it runs on (scripts/screenshot.sh gives it a virtual one).
//   orvane-window-screenshot EMULATOR.json OUTPUT.png
#include <QApplication>
#include <QPixmap>
#include <QTimer>
#include <cstdio>
#include <memory>
#include <string>

#include "session/session.h"
#include "ui/app_resources.h"
#include "ui/main_dialog.h"
#include "ui/operator_prompts.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QStringList arguments = QApplication::arguments();
    if (arguments.size() != 3) {
        std::fputs("usage: orvane-window-screenshot EMULATOR.json OUTPUT.png\n", stderr);
        return 2;
    }
    QApplication::setWindowIcon(orvane::ui::ProgramIcon());
    orvane::session::SessionOptions options;
    options.bus = {orvane::link::BusKind::Emulator, arguments[1].toStdString()};
    std::string error;
    const std::unique_ptr<orvane::session::Session> session =
        orvane::session::Session::Open(options, error);
    if (!session) {
        std::fprintf(stderr, "orvane-window-screenshot: %s\n", error.c_str());
        return 2;
    }
    const std::unique_ptr<orvane::ui::OperatorPrompts> prompts = orvane::ui::CreateDialogPrompts();
    orvane::ui::CTolvoConfigDlg window(session->link(), *prompts);
    window.SetKeyboards(session->keyboards());
    window.show();
    int status = 1;
    // Once the window is laid out and drawn.
    QTimer::singleShot(500, &window, [&] {
        status = window.grab().save(arguments[2], "PNG") ? 0 : 1;
        window.done(0);
    });
    window.exec();
    if (status != 0)
        std::fprintf(stderr, "orvane-window-screenshot: cannot write %s\n",
                     arguments[2].toLocal8Bit().constData());
    return status;
}
