// orvane: the Qt window.
#include <cstdio>
#include <cstring>

#include "common/version.h"
#include "ui/app.h"
#include "ui/window_options.h"

int main(int argc, char** argv) {
    // --help and --version need no display.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs(orvane::ui::WindowUsage().toLocal8Bit().constData(), stdout);
            return 0;
        }
        if (std::strcmp(argv[i], "--version") == 0) {
            std::fputs("orvane " ORVANE_VERSION "\n", stdout);
            return 0;
        }
    }
    if (!orvane::ui::DisplayAvailable(argc, argv)) {
        std::fputs(orvane::ui::NoDisplayHint(), stderr);
        return 1;
    }
    orvane::ui::CTolvoConfigApp app(argc, argv);
    return app.InitInstance();
}
