// What a window shows and how the model talks back to it. A view (the Qt window, the Win32
// window) renders DialogState into its controls and feeds the operator's actions to
// DialogModel's inputs; it decides nothing itself.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace orvane::window {

// The texts of the window's own boxes and menu, the same in every view.
inline constexpr const char* kMessageCaption = "Message";
inline constexpr const char* kAboutItemText = "&About Orvane...";
// The about item's command in a Windows system menu: its four low bits are the system's.
inline constexpr unsigned kAboutCommand = 0x0010;
// The script chooser's filter entries, in the order offered, the first in force, and the
// suffix a typed name without one gets.
inline constexpr const char* kScriptFilterCfg = "ZPK Binary(*.cfg)";
inline constexpr const char* kScriptFilterAll = "(*.*)";
inline constexpr const char* kScriptDefaultSuffix = "cfg";
inline constexpr const char* kCancelText = "Cancel";
inline constexpr const char* kCancellingText = "Cancelling...";

// One reader of the device list, as shown. Text is UTF-8, escaped (window/display_text.h).
struct DeviceItem {
    std::string text;  // its device name
    std::string path;  // where it is attached, e.g. for the entry's tooltip

    bool operator==(const DeviceItem&) const = default;
};

struct ProgressState {
    enum class Mode {
        Hidden,  // no command runs
        Busy,    // a command runs and has not said how far it is (SetTime, or before the
                 // script's first write)
        Steps,   // `done` of `total` script writes sent
    };
    Mode mode = Mode::Hidden;
    std::size_t done = 0;
    std::size_t total = 0;

    bool operator==(const ProgressState&) const = default;
};

struct DialogState {
    std::vector<DeviceItem> entries;
    // The entry the field shows as picked; -1 when the field holds typed text or nothing.
    int listIndex = -1;
    // The device list's field: the picked entry's text, the operator's typed text, or empty
    // (nothing addressed).
    std::string fieldText;
    // Which reader the next command addresses, for a small label beside the list: the path of
    // the picked (or named) reader, or why none is.
    std::string addressText;

    std::uint8_t keyInterval = 10;  // config::KeyInterval's units
    // The script LoadConfig loads, in the file system's spelling; empty: the default script.
    std::string scriptPath;

    bool busy = false;        // a command runs
    bool cancelling = false;  // Cancel (or a close) asked it to stop; it ends its exchange
    bool closing = false;     // the window was asked to close: hide it; it closes at the end
    // Every control that would change a command's input (Refresh, SetTime, OpenConfig,
    // LoadConfig, the interval, the device list, the script path field).
    bool inputsEnabled = true;
    bool cancelShown = false;
    bool cancelEnabled = false;
    std::string cancelText = kCancelText;

    // The status line; its only line break ('\n') is the window's own.
    std::string statusText;
    // Reasons ("Reason: ..."), warnings ("Warning: ...") and notes about the list, one a
    // line, shown beside the status line; statusToolTip holds the same, joined by '\n'.
    std::vector<std::string> notes;
    std::string statusToolTip;

    ProgressState progress;

    bool operator==(const DialogState&) const = default;
};

// Called by the model on the GUI thread only.
class DialogView {
public:
    virtual ~DialogView() = default;

    // Shows `state`: after every input and every report of a command.
    virtual void Render(const DialogState& state) = 0;
    // A modal message box owned by the window: caption kMessageCaption, `text`, an OK button
    // only, no icon. Returns once the operator has closed it.
    virtual void ShowMessage(const std::string& text) = 0;
    // The platform's file-open dialog for a script (filters kScriptFilterCfg, in force, and
    // kScriptFilterAll; suffix kScriptDefaultSuffix), opening on `initialPath` (empty: no file
    // named). The confirmed file's full path in the file system's spelling, or nullopt when
    // the operator cancelled.
    virtual std::optional<std::string> ChooseScriptFile(const std::string& initialPath) = 0;
    // The about box, modal to the window.
    virtual void ShowAbout() = 0;
    // The window goes away and the program ends.
    virtual void Close() = 0;
    // A command has ended and the window takes input again (after its Render).
    virtual void CommandEnded() {}
    // The test read dialog (window/test_read_model.h), modal to the window, on the reader
    // `name` (its device name's bytes) at `path`. Returns once it is closed. A view without
    // one yet keeps this default, and its window offers no "Test read..." control.
    virtual void ShowTestRead(const std::string& /*name*/, const std::string& /*path*/) {}
};

}  // namespace orvane::window
