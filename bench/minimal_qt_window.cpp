// The yardstick for the window's start-up (bench/window_startup.cpp): the least a Qt Widgets
// program does to show a dialog, a label and a button, shown by the dialog's own loop as the
// real window is, until the dialog is first exposed.
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "quit_on_expose.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QDialog dialog;
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(new QLabel(QStringLiteral("Minimal Qt window"), &dialog));
    layout->addWidget(new QPushButton(QStringLiteral("OK"), &dialog));
    orvane::bench::QuitOnFirstExpose quit;
    app.installEventFilter(&quit);
    dialog.exec();
    return 0;
}
