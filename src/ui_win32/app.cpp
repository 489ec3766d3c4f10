#include "ui_win32/app.h"

#include <commctrl.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/exit_status.h"
#include "platform/process.h"
#include "platform/system.h"
#include "session/session.h"
#include "ui_win32/main_dialog.h"
#include "ui_win32/program_output.h"
#include "window/window_options.h"

namespace orvane::ui_win32 {
namespace {

// Started under a debugger, the program hands it every report it exchanges with a reader, in
// the lines orvane-cli --trace prints: the debugger's output window (or a test driver acting as
// the debugger) sees what the window sent. Nobody else pays for it.
platform::TraceSink DebuggerTrace() {
    if (!::IsDebuggerPresent()) return {};
    return [](const std::string& line) { ::OutputDebugStringA((line + "\n").c_str()); };
}

}  // namespace

int CTolvoConfigApp::InitInstance(int argc, char** argv) {
    const std::vector<std::string> arguments = platform::ProgramArguments(argc, argv);
    if (const std::optional<std::string> text = window::InformationRequested(arguments)) {
        Tell(Stream::Output, *text);
        return common::kExitOk;
    }
    const window::WindowOptions options = window::ParseWindowOptions(arguments);
    if (!options.error.empty()) {
        Tell(Stream::Error, window::UsageErrorText(options.error));
        return window::kUsageErrorStatus;
    }

    session::SessionOptions sessionOptions;
    sessionOptions.bus = options.bus;
    sessionOptions.trace = DebuggerTrace();
    // Nothing in the window opens the serial port: the serial link is there for table entries
    // that are not HID entries, and fails for them.
    std::string error;
    const std::unique_ptr<session::Session> session = session::Session::Open(sessionOptions, error);
    if (!session) {
        TellFailure("orvane: the reader emulator cannot start:\n" + error + "\n");
        return window::kUsageErrorStatus;
    }
    if (options.bus.kind == link::BusKind::Emulator) Note(window::kEmulatorNote);

    // The up-down control, the progress bar and the tooltips; the manifest makes them (and the
    // buttons, edits and combo box) version 6, drawn with the system's visual styles.
    INITCOMMONCONTROLSEX controls{};
    controls.dwSize = sizeof controls;
    controls.dwICC = ICC_WIN95_CLASSES | ICC_STANDARD_CLASSES;
    ::InitCommonControlsEx(&controls);

    CTolvoConfigDlg window(m_instance, session->link(), session->keyboards(),
                           session->bus().watch(), platform::AccessHint());
    if (!window.DoModal()) {
        TellFailure("orvane: the window could not be created (error " +
                    std::to_string(::GetLastError()) + ")\n");
        return common::kExitFailure;
    }
    return common::kExitOk;
}

}  // namespace orvane::ui_win32
