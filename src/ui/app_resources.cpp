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
        for (int size : {16, 24, 32, 48, 64, 128, 256})
            icon.addFile(QStringLiteral(":/icons/orvane-%1.png").arg(size), QSize(size, size));
        QGuiApplication::setWindowIcon(icon);
    }
    return QGuiApplication::windowIcon();
}

}  // namespace orvane::ui
