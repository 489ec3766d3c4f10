// The window's start-up as the program runs it: the application object, the session on the
// reader emulator, the main window with its first refresh, shown by its own loop, until the
// window is first exposed. Compare with minimal_qt_window (a QDialog with a label and a
// button, built the same way); the goal is within 1.2x of it. See bench/window_startup.sh.
#include <vector>

#include "quit_on_expose.h"
#include "ui/app.h"

int main(int argc, char** argv) {
    // The same command line as `orvane --simulate`, plus whatever Qt options were passed.
    std::vector<char*> args(argv, argv + argc);
    static char simulate[] = "--simulate";
    args.insert(args.begin() + 1, simulate);
    int count = static_cast<int>(args.size());
    args.push_back(nullptr);

    orvane::ui::CTolvoConfigApp app(count, args.data());
    orvane::bench::QuitOnFirstExpose quit;
    app.installEventFilter(&quit);
    return app.InitInstance();
}
