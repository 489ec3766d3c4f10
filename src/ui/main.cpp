// orvane: the Qt window.
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "common/exit_status.h"
#include "platform/process.h"
#include "ui/app.h"
#include "window/window_options.h"

int main(int argc, char** argv) {
    // SIGINT, SIGTERM and SIGHUP stop a command as Escape does (ui::FollowInterruptions); a
    // second one ends the program at once.
    orvane::platform::CatchInterruptions("orvane");
    // --help and --version need no display, so they are answered before Qt starts (Qt's own
    // options are still among the arguments then; these two win over anything else).
    const std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
    if (const std::optional<std::string> text = orvane::window::InformationRequested(arguments)) {
        std::fputs(text->c_str(), stdout);
        return orvane::common::kExitOk;
    }
    if (!orvane::ui::DisplayAvailable(argc, argv)) {
        // A wrong command line is wrong on any display: it is said first, with its status.
        const orvane::window::WindowOptions options =
            orvane::window::ParseWindowOptions(orvane::ui::WithoutToolkitOptions(arguments));
        if (!options.error.empty()) {
            std::fputs(orvane::window::UsageErrorText(options.error).c_str(), stderr);
            return orvane::window::kUsageErrorStatus;
        }
        std::fputs(orvane::ui::NoDisplayHint(), stderr);
        return orvane::common::kExitFailure;
    }
    int status = 0;
    {
        orvane::ui::CTolvoConfigApp app(argc, argv);
        status = app.InitInstance();
    }
    // Interrupted, the program ends as the signal would have ended it, so its caller sees that.
    std::fflush(stderr);
    orvane::platform::EndAsInterrupted();
    return status;
}
