// The window's command line: --simulate[=FILE] (or --simulate FILE), --help, --version.
#pragma once

#include <QString>
#include <QStringList>

namespace orvane::ui {

struct WindowOptions {
    bool simulate = false;      // use the reader emulator instead of the system's HID devices
    QString emulatorFile;       // --simulate=FILE: the emulator description; empty: one reader
    bool help = false;
    bool version = false;
    QString error;              // not empty: the command line is wrong; says what is wrong
};

// Parses the arguments after the program name, once Qt has taken its own (-platform, ...).
// --help and --version win over everything else; an unknown argument sets `error`.
WindowOptions ParseWindowOptions(const QStringList& arguments);

// The text of --help.
QString WindowUsage();

}  // namespace orvane::ui
