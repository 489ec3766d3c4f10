#include "ui/app_resources.h"

#include <QGuiApplication>

// Q_INIT_RESOURCE has to be used outside any namespace.
static void InitOrvaneResources() {
    Q_INIT_RESOURCE(orvane);
}

namespace orvane::ui {

QIcon ProgramIcon() {
    if (QGuiApplication::windowIcon().isNull()) {
        InitOrvaneResources();
        QIcon icon;
        // Title bars, task switchers and the about box use these; the desktop takes the larger
        // sizes from the icon theme. Qt decodes every size added here at start-up (and on X11
        // converts each for the window manager), so the big ones would only cost.
        for (int size : {16, 24, 32, 48, 64})
            icon.addFile(QStringLiteral(":/icons/orvane-%1.png").arg(size), QSize(size, size));
        QGuiApplication::setWindowIcon(icon);
    }
    return QGuiApplication::windowIcon();
}

}  // namespace orvane::ui
