/*
 * Turns the argument list into a WindowOptions in one pass from left to right, and holds the usage
 * text. The pass never stops early: the first error is kept while later arguments are still read,
 * so a --help further on can still clear it. Nothing is printed or opened here.
 */
#include "ui/window_options.h"

namespace orvane::ui {

WindowOptions ParseWindowOptions(const QStringList& arguments) {
    WindowOptions options;
    static const QString kSimulate = QStringLiteral("--simulate");
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        if (argument == QLatin1String("--help") || argument == QLatin1String("-h")) {
            options.help = true;
        } else if (argument == QLatin1String("--version")) {
            options.version = true;
        } else if (argument == kSimulate) {
            options.simulate = true;
            // The last --simulate decides: a bare one after --simulate=a.json drops that name
            // again. A file whose name starts with '-' can only be given with '='.
            options.emulatorFile.clear();
            // "--simulate FILE" as well as "--simulate=FILE": a next argument that is no
            // option is the description file.
            if (i + 1 < arguments.size() && !arguments[i + 1].startsWith(QLatin1Char('-')))
                options.emulatorFile = arguments[++i];
        } else if (argument.startsWith(kSimulate + QLatin1Char('='))) {
            options.simulate = true;
            // Skips the option's 10 characters and the '=', so --simulate=a.json gives a.json.
            options.emulatorFile = argument.mid(kSimulate.size() + 1);
            if (options.emulatorFile.isEmpty() && options.error.isEmpty())
                options.error = QStringLiteral("--simulate= needs a file name");
        } else if (options.error.isEmpty()) {
            // Only the first error is kept: "--foo --bar" reports --foo.
            options.error = QStringLiteral("unknown argument: %1").arg(argument);
        }
    }
    // Done after the loop so that order does not matter: "--foo --help" and "--help --foo" both
    // end without an error.
    if (options.help || options.version)
        options.error.clear();
    return options;
}

QString WindowUsage() {
    return QStringLiteral(
        "Usage: orvane [--simulate[=FILE]]\n"
        "\n"
        "Opens the Orvane window, which lists the attached Tolvo readers, sets their key\n"
        "interval and loads configuration scripts into them.\n"
        "\n"
        "  --simulate         use the built-in reader emulator (one reader) instead of the\n"
        "                     readers attached to this computer\n"
        "  --simulate=FILE    use the emulator with the readers described in FILE (JSON);\n"
        "  --simulate FILE    the same\n"
        "  --version          print the version and exit\n"
        "  -h, --help         print this help and exit\n");
}

}  // namespace orvane::ui
