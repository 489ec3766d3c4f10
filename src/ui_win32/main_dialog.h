// The main window on Windows: the Win32 view of window::DialogModel, which holds every rule of the
// window (window/dialog_model.h). This class renders the model's state into the controls of dialog
// 102 (res/orvane-win32-dialogs.rc) and turns the controls' notifications into the model's
// inputs; it decides nothing itself. Commands run on the model's worker, whose reports reach this
// window's thread as posted messages (GuiPost); a message box of the model is modal to the window,
// and the worker waits for it to be closed. "Test read..." opens the test read dialog
// (test_read_dialog.h) on the addressed reader, modal to the window.
//
// Keyboard: the dialog manager (IsDialogMessage, in the dialog's own loop) moves the focus with
// Tab and the mnemonics, clicks the focused push button on Enter and otherwise LoadConfig (the
// default button), and turns Escape, the close box and Close in the system menu into IDCANCEL,
// the model's close request. While a command runs and its controls are disabled, the focus waits
// on the status line, where the command reports: never on a disabled control (where no key would
// reach the dialog any more) and never on Cancel (a second Enter meant for LoadConfig would stop
// the command); Tab reaches Cancel from there. It goes back where it was when the command ends.
#pragma once

#include <windows.h>
// After windows.h, which it needs.
#include <commctrl.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "link/device_link.h"
#include "platform/hotplug.h"
#include "platform/key_capture.h"
#include "ui_win32/gui_post.h"
#include "ui_win32/width_layout.h"
#include "window/dialog_model.h"
#include "window/dialog_view.h"

namespace orvane::ui_win32 {

class CTolvoConfigDlg final : private window::DialogView {
public:
    // `link` and `keyboards` (the keyboards of the link's bus's readers, for a test read) must
    // outlive the window. `monitor` (the link's bus's; may be null) tells the window when readers
    // come and go. `accessHint`: platform::AccessHint().
    CTolvoConfigDlg(HINSTANCE instance, link::DeviceLink& link, platform::KeyboardSource& keyboards,
                    std::unique_ptr<platform::HotplugMonitor> monitor, std::string accessHint);
    // Stops a command still running (its message boxes are no longer shown).
    ~CTolvoConfigDlg() override;

    CTolvoConfigDlg(const CTolvoConfigDlg&) = delete;
    CTolvoConfigDlg& operator=(const CTolvoConfigDlg&) = delete;

    // Opens the window, with its first refresh done before it shows, and runs it until it
    // closes. false when the window could not be created.
    bool DoModal();

private:
    static INT_PTR CALLBACK DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    INT_PTR HandleMessage(UINT message, WPARAM wParam, LPARAM lParam);
    void OnInitDialog();
    void BindControls();
    void AddAboutItem();
    void SetIcons();
    void CreateToolTips();
    void OnCommand(int id, int code);
    void OnDeviceListChange(int code);
    LRESULT OnNotify(const NMHDR& header);
    void OnIntervalDeltaPos(const NMUPDOWN& change);
    void OnHotplugTimer();
    void OnDestroy();

    // window::DialogView
    void Render(const window::DialogState& state) override;
    void ShowMessage(const std::string& text) override;
    std::optional<std::string> ChooseScriptFile(const std::string& initialPath) override;
    void ShowAbout() override;
    void Close() override;
    void ShowTestRead(const std::string& name, const std::string& path) override;

    void RenderDeviceList(const window::DialogState& state);
    void RenderStatus(const window::DialogState& state);
    void RenderCommand(const window::DialogState& state);
    void RenderProgress(const window::ProgressState& progress);
    void SetToolTip(HWND tool, const std::wstring& text);
    // Moves the focus to `to` when it is on `control` (or on a child of it, as in the combo
    // box's field), before `control` is disabled or hidden.
    void MoveFocusOff(HWND control, HWND to);
    // Where the focus belongs when it is on nothing the operator can use: the status line while
    // a command runs; afterwards the control that had it when the command started (LoadConfig
    // when that one is gone, disabled or hidden).
    HWND FocusHome() const;
    // Moves the focus home when the active window has it on nothing, on a disabled or hidden
    // control, or (no command running) still on the status line. A window activated again gets
    // back the focus it had, which a command may have disabled since: this runs then too.
    void KeepFocusUsable();
    std::vector<HWND> CommandInputs() const;

    HINSTANCE m_instance;
    link::DeviceLink& m_link;
    platform::KeyboardSource& m_keyboards;
    std::unique_ptr<platform::HotplugMonitor> m_monitor;  // handed to the model when it opens
    std::string m_accessHint;

    HWND m_hWnd = nullptr;
    HICON m_hIcon = nullptr;
    HICON m_hSmallIcon = nullptr;
    HWND m_deviceList = nullptr;
    HWND m_statusLine = nullptr;
    HWND m_noteLine = nullptr;
    HWND m_addressLabel = nullptr;
    HWND m_intervalEdit = nullptr;
    HWND m_scriptPathEdit = nullptr;
    HWND m_progressBar = nullptr;
    HWND m_cancelButton = nullptr;
    HWND m_loadConfigButton = nullptr;
    HWND m_toolTip = nullptr;
    WidthLayout m_layout;

    std::vector<window::DeviceItem> m_shownEntries;  // what the device list holds
    bool m_shownBusy = false;
    bool m_rendering = false;  // notifications caused by Render are not the operator's
    HWND m_focusBeforeCommand = nullptr;

    std::shared_ptr<GuiPost> m_post = std::make_shared<GuiPost>();
    // Last, so it goes first: it stops its command while the window's parts still exist.
    std::unique_ptr<window::DialogModel> m_model;
};

}  // namespace orvane::ui_win32
