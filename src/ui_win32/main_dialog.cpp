#include "ui_win32/main_dialog.h"

#include <commctrl.h>
#include <commdlg.h>

#include <algorithm>
#include <chrono>
#include <utility>

#include "ui_win32/about_dialog.h"
#include "ui_win32/message_value.h"
#include "ui_win32/resource_ids.h"
#include "ui_win32/test_read_dialog.h"
#include "ui_win32/text.h"

namespace orvane::ui_win32 {
namespace {

constexpr UINT_PTR kHotplugTimer = 1;
// Posted on activation: the dialog manager gives the focus back to the control that had it when
// the window was deactivated, which a command may have disabled since.
constexpr UINT kCheckFocusMessage = WM_APP + 2;
// Tooltips wrap at this width (in pixels at 96 DPI); without a width they never wrap.
constexpr int kToolTipWidth = 480;
// The longest file name the chooser takes, in UTF-16 units, terminator included (the system's
// limit for a path in the \\?\ form).
constexpr std::size_t kMaxPathUnits = 32768;

// The pattern of a filter entry: what its last parentheses hold, "*.cfg" in "ZPK Binary(*.cfg)".
std::wstring FilterPattern(const std::wstring& entry) {
    const std::size_t open = entry.rfind(L'(');
    const std::size_t close = entry.rfind(L')');
    if (open == std::wstring::npos || close == std::wstring::npos || close < open) return L"*.*";
    return entry.substr(open + 1, close - open - 1);
}

// An up-down control proposes its position's change; with the range it has by default (minimum
// 100 above maximum 0) the upper arrow proposes -1. The upper arrow is always the step up.
int StepsOf(HWND spinner, int delta) {
    int minimum = 0;
    int maximum = 0;
    ::SendMessageW(spinner, UDM_GETRANGE32, reinterpret_cast<WPARAM>(&minimum),
                   reinterpret_cast<LPARAM>(&maximum));
    return maximum < minimum ? -delta : delta;
}

// True when `text` needs more room than the static control `label` has (word-wrapped as the
// control wraps it).
bool Overflows(HWND label, const std::wstring& text) {
    RECT client{};
    ::GetClientRect(label, &client);
    RECT needed = client;
    HDC dc = ::GetDC(label);
    const HGDIOBJ font =
        ::SelectObject(dc, FromMessageValue<HGDIOBJ>(::SendMessageW(label, WM_GETFONT, 0, 0)));
    ::DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &needed,
                DT_CALCRECT | DT_WORDBREAK | DT_EDITCONTROL | DT_NOPREFIX | DT_EXPANDTABS);
    ::SelectObject(dc, font);
    ::ReleaseDC(label, dc);
    return needed.bottom > client.bottom || needed.right > client.right;
}

using GetOpenFileNameFunction = BOOL(WINAPI*)(LPOPENFILENAMEW);

// The system's file-open dialog, from comdlg32.dll loaded when the chooser first opens rather
// than at every start: the window's start-up does not wait for that library and those it loads
// (the print spooler's among them), for a dialog many runs never open.
GetOpenFileNameFunction OpenFileDialog() {
    static const GetOpenFileNameFunction function = [] {
        HMODULE library = ::LoadLibraryExW(L"comdlg32.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
        if (library == nullptr) return GetOpenFileNameFunction{nullptr};
        // Through FARPROC, which is how GetProcAddress gives any function.
        return reinterpret_cast<GetOpenFileNameFunction>(
            reinterpret_cast<void*>(::GetProcAddress(library, "GetOpenFileNameW")));
    }();
    return function;
}

}  // namespace

CTolvoConfigDlg::CTolvoConfigDlg(HINSTANCE instance, link::DeviceLink& link,
                                 platform::KeyboardSource& keyboards,
                                 std::unique_ptr<platform::HotplugMonitor> monitor,
                                 std::string accessHint)
    : m_instance(instance),
      m_link(link),
      m_keyboards(keyboards),
      m_monitor(std::move(monitor)),
      m_accessHint(std::move(accessHint)) {}

CTolvoConfigDlg::~CTolvoConfigDlg() {
    m_model.reset();
    if (m_hIcon != nullptr) ::DestroyIcon(m_hIcon);
    if (m_hSmallIcon != nullptr) ::DestroyIcon(m_hSmallIcon);
}

bool CTolvoConfigDlg::DoModal() {
    const INT_PTR result =
        ::DialogBoxParamW(m_instance, MAKEINTRESOURCEW(IDD_TOLVOCONFIG_DIALOG), nullptr,
                          &CTolvoConfigDlg::DialogProc, reinterpret_cast<LPARAM>(this));
    return result != -1;
}

INT_PTR CALLBACK CTolvoConfigDlg::DialogProc(HWND window, UINT message, WPARAM wParam,
                                             LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        auto* self = FromMessageValue<CTolvoConfigDlg*>(lParam);
        ::SetWindowLongPtrW(window, DWLP_USER, lParam);
        self->m_hWnd = window;
        self->OnInitDialog();
        // The focus goes to the first tab stop: LoadConfig.
        return TRUE;
    }
    auto* self = FromMessageValue<CTolvoConfigDlg*>(::GetWindowLongPtrW(window, DWLP_USER));
    return self != nullptr ? self->HandleMessage(message, wParam, lParam) : FALSE;
}

INT_PTR CTolvoConfigDlg::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_COMMAND: OnCommand(LOWORD(wParam), HIWORD(wParam)); return TRUE;
        case WM_NOTIFY:
            ::SetWindowLongPtrW(m_hWnd, DWLP_MSGRESULT,
                                OnNotify(*FromMessageValue<const NMHDR*>(lParam)));
            return TRUE;
        case WM_SYSCOMMAND:
            // The system uses the four low bits of a system command for itself.
            if ((wParam & 0xFFF0) != window::kAboutCommand) return FALSE;
            m_model->OnAbout();
            return TRUE;
        case WM_TIMER:
            if (wParam == kHotplugTimer) OnHotplugTimer();
            return TRUE;
        case GuiPost::kRunPostedMessage: m_post->RunPosted(); return TRUE;
        case WM_ACTIVATE:
            if (LOWORD(wParam) != WA_INACTIVE) ::PostMessageW(m_hWnd, kCheckFocusMessage, 0, 0);
            return FALSE;
        case kCheckFocusMessage: KeepFocusUsable(); return TRUE;
        case WM_SIZE:
            if (wParam != SIZE_MINIMIZED) m_layout.Apply(m_hWnd);
            return TRUE;
        case WM_GETMINMAXINFO:
            m_layout.Limit(m_hWnd, *FromMessageValue<MINMAXINFO*>(lParam));
            return TRUE;
        case WM_QUERYDRAGICON: return reinterpret_cast<INT_PTR>(m_hIcon);
        case WM_DPICHANGED:
            SetIcons();
            // The dialog manager scales the window, its fonts and its controls.
            return FALSE;
        case WM_DESTROY: OnDestroy(); return FALSE;
        default: return FALSE;
    }
}

void CTolvoConfigDlg::OnInitDialog() {
    m_post->SetWindow(m_hWnd);
    m_layout.Capture(m_hWnd);
    BindControls();
    AddAboutItem();
    SetIcons();
    CreateToolTips();
    // The field is read-only: Up and Down in it step the interval as the arrows do (an up-down
    // control with a buddy and UDS_ARROWKEYS takes those keys from its buddy).
    ::SendDlgItemMessageW(m_hWnd, IDC_INTERVAL_SPIN, UDM_SETBUDDY,
                          reinterpret_cast<WPARAM>(m_intervalEdit), 0);

    window::ModelSettings settings;
    settings.post = [post = m_post](std::function<void()> closure) {
        post->Post(std::move(closure));
    };
    settings.accessHint = m_accessHint;
    window::DialogView& view = *this;
    m_model = std::make_unique<window::DialogModel>(m_link, view, std::move(settings));
    m_model->OnInitDialog();
    if (m_monitor) {
        m_model->FollowHotplug(std::move(m_monitor));
        ::SetTimer(m_hWnd, kHotplugTimer,
                   static_cast<UINT>(window::DialogModel::kHotplugPeriod.count()), nullptr);
    }
}

void CTolvoConfigDlg::BindControls() {
    m_deviceList = ::GetDlgItem(m_hWnd, IDC_DEVICE_LIST);
    m_statusLine = ::GetDlgItem(m_hWnd, IDC_STATUS_LINE);
    m_noteLine = ::GetDlgItem(m_hWnd, IDC_NOTE_LINE);
    m_addressLabel = ::GetDlgItem(m_hWnd, IDC_ADDRESS_LABEL);
    m_intervalEdit = ::GetDlgItem(m_hWnd, IDC_INTERVAL_EDIT);
    m_scriptPathEdit = ::GetDlgItem(m_hWnd, IDC_SCRIPT_PATH);
    m_progressBar = ::GetDlgItem(m_hWnd, IDC_PROGRESS);
    m_cancelButton = ::GetDlgItem(m_hWnd, IDC_CANCEL_COMMAND);
    m_loadConfigButton = ::GetDlgItem(m_hWnd, IDC_LOAD_CONFIG);
}

void CTolvoConfigDlg::AddAboutItem() {
    HMENU menu = ::GetSystemMenu(m_hWnd, FALSE);
    if (menu == nullptr) return;
    // With no buffer, LoadStringW points at the resource's own text (not terminated).
    const wchar_t* text = nullptr;
    const int length = ::LoadStringW(m_instance, IDS_ABOUTBOX, reinterpret_cast<LPWSTR>(&text), 0);
    if (length <= 0) return;
    const std::wstring item(text, static_cast<std::size_t>(length));
    ::AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    ::AppendMenuW(menu, MF_STRING, window::kAboutCommand, item.c_str());
}

void CTolvoConfigDlg::SetIcons() {
    // The sizes the system uses at the window's present scale, each drawn from the icon's own
    // image of that size where it has one.
    const UINT dpi = ::GetDpiForWindow(m_hWnd);
    auto load = [&](int width, int height) {
        return static_cast<HICON>(::LoadImageW(m_instance, MAKEINTRESOURCEW(IDR_MAINFRAME),
                                               IMAGE_ICON, ::GetSystemMetricsForDpi(width, dpi),
                                               ::GetSystemMetricsForDpi(height, dpi), 0));
    };
    HICON big = load(SM_CXICON, SM_CYICON);
    HICON small = load(SM_CXSMICON, SM_CYSMICON);
    ::SendMessageW(m_hWnd, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(big));
    ::SendMessageW(m_hWnd, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(small));
    if (m_hIcon != nullptr) ::DestroyIcon(m_hIcon);
    if (m_hSmallIcon != nullptr) ::DestroyIcon(m_hSmallIcon);
    m_hIcon = big;
    m_hSmallIcon = small;
}

void CTolvoConfigDlg::CreateToolTips() {
    m_toolTip =
        ::CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr,
                          WS_POPUP | TTS_NOPREFIX | TTS_ALWAYSTIP, CW_USEDEFAULT, CW_USEDEFAULT,
                          CW_USEDEFAULT, CW_USEDEFAULT, m_hWnd, nullptr, m_instance, nullptr);
    if (m_toolTip == nullptr) return;
    ::SendMessageW(m_toolTip, TTM_SETMAXTIPWIDTH, 0,
                   ::MulDiv(kToolTipWidth, static_cast<int>(::GetDpiForWindow(m_hWnd)), 96));
    COMBOBOXINFO combo{};
    combo.cbSize = sizeof combo;
    ::GetComboBoxInfo(m_deviceList, &combo);
    // The device list's field covers most of it: it says the same as the list.
    for (HWND tool : {m_deviceList, combo.hwndItem, m_addressLabel, m_statusLine, m_noteLine}) {
        if (tool == nullptr) continue;
        TTTOOLINFOW info{};
        info.cbSize = sizeof info;
        info.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
        info.hwnd = m_hWnd;
        info.uId = reinterpret_cast<UINT_PTR>(tool);
        info.lpszText = const_cast<wchar_t*>(L"");
        ::SendMessageW(m_toolTip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&info));
    }
}

void CTolvoConfigDlg::OnCommand(int id, int code) {
    switch (id) {
        case IDC_REFRESH:
            if (code == BN_CLICKED) m_model->OnRefresh();
            break;
        case IDC_SET_TIME:
            if (code == BN_CLICKED) m_model->OnSetTime();
            break;
        case IDC_OPEN_CONFIG:
            if (code == BN_CLICKED) m_model->OnOpenConfig();
            break;
        case IDC_LOAD_CONFIG:
            if (code == BN_CLICKED) m_model->OnLoadConfig();
            break;
        case IDC_CANCEL_COMMAND:
            if (code == BN_CLICKED) m_model->OnCancel();
            break;
        case IDC_TEST_READ:
            if (code == BN_CLICKED) m_model->OnTestRead();
            break;
        case IDC_DEVICE_LIST: OnDeviceListChange(code); break;
        case IDCANCEL:  // Escape, the close box, Close in the system menu
            m_model->OnCloseRequest();
            break;
        default: break;
    }
}

void CTolvoConfigDlg::OnDeviceListChange(int code) {
    if (m_rendering) return;
    // A row chosen in the list (with the mouse, or the arrow keys in the field) is a pick; any
    // other change of the field's text is typing.
    if (code == CBN_SELCHANGE || code == CBN_SELENDOK) {
        const LRESULT row = ::SendMessageW(m_deviceList, CB_GETCURSEL, 0, 0);
        if (row != CB_ERR) m_model->OnPick(static_cast<int>(row));
    } else if (code == CBN_EDITCHANGE) {
        m_model->OnType(Narrow(WindowText(m_deviceList)));
    }
}

LRESULT CTolvoConfigDlg::OnNotify(const NMHDR& header) {
    if (header.idFrom == IDC_INTERVAL_SPIN && header.code == UDN_DELTAPOS)
        OnIntervalDeltaPos(reinterpret_cast<const NMUPDOWN&>(header));
    return 0;
}

void CTolvoConfigDlg::OnIntervalDeltaPos(const NMUPDOWN& change) {
    // The control's own position is never used: it serves as a pair of arrows.
    m_model->OnIntervalStep(StepsOf(change.hdr.hwndFrom, change.iDelta));
}

void CTolvoConfigDlg::OnHotplugTimer() {
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(m_model->OnHotplugTick());
    const auto period = std::clamp<long long>(wait.count(), USER_TIMER_MINIMUM, USER_TIMER_MAXIMUM);
    ::SetTimer(m_hWnd, kHotplugTimer, static_cast<UINT>(period), nullptr);
}

void CTolvoConfigDlg::OnDestroy() {
    ::KillTimer(m_hWnd, kHotplugTimer);
    m_post->SetWindow(nullptr);
}

void CTolvoConfigDlg::Render(const window::DialogState& state) {
    m_rendering = true;
    RenderDeviceList(state);
    SetWindowTextIfChanged(m_intervalEdit, std::to_wstring(state.keyInterval));
    // The model spells paths in UTF-8 on Windows.
    SetWindowTextIfChanged(m_scriptPathEdit, Widen(state.scriptPath));
    RenderStatus(state);
    RenderCommand(state);
    m_rendering = false;
}

void CTolvoConfigDlg::RenderDeviceList(const window::DialogState& state) {
    const bool rebuild = state.entries != m_shownEntries;
    if (rebuild) {
        ::SendMessageW(m_deviceList, CB_RESETCONTENT, 0, 0);
        for (const window::DeviceItem& item : state.entries) {
            const std::wstring text = Widen(item.text);
            ::SendMessageW(m_deviceList, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
        }
        m_shownEntries = state.entries;
    }
    // While the operator types, the row stays, so the text cursor does not jump.
    const LRESULT row = ::SendMessageW(m_deviceList, CB_GETCURSEL, 0, 0);
    if (rebuild || (state.listIndex >= 0 && row != state.listIndex))
        ::SendMessageW(m_deviceList, CB_SETCURSEL, static_cast<WPARAM>(state.listIndex), 0);
    SetWindowTextIfChanged(m_deviceList, Widen(state.fieldText));
    // Same-named readers are told apart by where they are attached.
    const std::wstring address = Widen(state.addressText);
    SetWindowTextIfChanged(m_addressLabel, address);
    SetToolTip(m_addressLabel, address);
    SetToolTip(m_deviceList, address);
    COMBOBOXINFO combo{};
    combo.cbSize = sizeof combo;
    if (::GetComboBoxInfo(m_deviceList, &combo)) SetToolTip(combo.hwndItem, address);
}

void CTolvoConfigDlg::RenderStatus(const window::DialogState& state) {
    const std::wstring status = WidenLines(state.statusText);
    const std::wstring notes = WidenLines(state.statusToolTip);
    SetWindowTextIfChanged(m_statusLine, status);
    SetWindowTextIfChanged(m_noteLine, notes);
    // A status the line cannot show whole is in its tooltip, ahead of the notes.
    std::wstring tip = notes;
    if (Overflows(m_statusLine, status)) tip = notes.empty() ? status : status + L"\r\n" + notes;
    SetToolTip(m_statusLine, tip);
    SetToolTip(m_noteLine, notes);
}

void CTolvoConfigDlg::RenderCommand(const window::DialogState& state) {
    if (state.busy && !m_shownBusy) {
        HWND focus = ::GetFocus();
        m_focusBeforeCommand = focus != nullptr && ::IsChild(m_hWnd, focus) ? focus : nullptr;
    }
    for (HWND input : CommandInputs()) {
        if (!state.inputsEnabled) MoveFocusOff(input, m_statusLine);
        ::EnableWindow(input, state.inputsEnabled ? TRUE : FALSE);
    }
    SetWindowTextIfChanged(m_cancelButton, Widen(state.cancelText));
    if (state.cancelShown) ::ShowWindow(m_cancelButton, SW_SHOWNA);
    if (!state.cancelEnabled) MoveFocusOff(m_cancelButton, m_statusLine);
    ::EnableWindow(m_cancelButton, state.cancelEnabled ? TRUE : FALSE);
    if (!state.cancelShown) ::ShowWindow(m_cancelButton, SW_HIDE);
    RenderProgress(state.progress);
    m_shownBusy = state.busy;
    // Once the command has ended, the focus goes back from the status line.
    KeepFocusUsable();
    // A close request hides the window at once; it closes when the command has stopped.
    if (state.closing) ::ShowWindow(m_hWnd, SW_HIDE);
}

void CTolvoConfigDlg::RenderProgress(const window::ProgressState& progress) {
    using Mode = window::ProgressState::Mode;
    const LONG_PTR style = ::GetWindowLongPtrW(m_progressBar, GWL_STYLE);
    const bool marquee = progress.mode == Mode::Busy;
    if (((style & PBS_MARQUEE) != 0) != marquee) {
        ::SetWindowLongPtrW(m_progressBar, GWL_STYLE,
                            marquee ? (style | PBS_MARQUEE) : (style & ~LONG_PTR{PBS_MARQUEE}));
        ::SendMessageW(m_progressBar, PBM_SETMARQUEE, marquee ? TRUE : FALSE, 0);
    }
    if (progress.mode == Mode::Steps) {
        const auto clamp = [](std::size_t value) {
            return static_cast<LPARAM>(std::min<std::size_t>(value, 0x7FFFFFFF));
        };
        ::SendMessageW(m_progressBar, PBM_SETRANGE32, 0, clamp(progress.total));
        ::SendMessageW(m_progressBar, PBM_SETPOS, static_cast<WPARAM>(clamp(progress.done)), 0);
    }
    ::ShowWindow(m_progressBar, progress.mode == Mode::Hidden ? SW_HIDE : SW_SHOWNA);
}

void CTolvoConfigDlg::SetToolTip(HWND tool, const std::wstring& text) {
    if (m_toolTip == nullptr || tool == nullptr) return;
    TTTOOLINFOW info{};
    info.cbSize = sizeof info;
    info.hwnd = m_hWnd;
    info.uId = reinterpret_cast<UINT_PTR>(tool);
    info.lpszText = const_cast<wchar_t*>(text.c_str());
    ::SendMessageW(m_toolTip, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&info));
}

HWND CTolvoConfigDlg::FocusHome() const {
    if (m_shownBusy) return m_statusLine;
    HWND back = m_focusBeforeCommand;
    if (back == nullptr || !::IsWindow(back) || !::IsWindowEnabled(back) ||
        !::IsWindowVisible(back))
        back = m_loadConfigButton;
    return back;
}

void CTolvoConfigDlg::KeepFocusUsable() {
    // An inactive window has no focus to move: this runs again once it is activated.
    if (::GetActiveWindow() != m_hWnd) return;
    HWND focus = ::GetFocus();
    // The device list's field stands for the list.
    HWND control = focus != nullptr && ::GetParent(focus) == m_deviceList ? m_deviceList : focus;
    const bool stranded = focus == nullptr || focus == m_hWnd || !::IsWindowEnabled(control) ||
                          !::IsWindowVisible(control) || (!m_shownBusy && focus == m_statusLine);
    if (stranded)
        ::SendMessageW(m_hWnd, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(FocusHome()), TRUE);
}

void CTolvoConfigDlg::MoveFocusOff(HWND control, HWND to) {
    HWND focus = ::GetFocus();
    if (focus == nullptr || (focus != control && !::IsChild(control, focus))) return;
    ::SendMessageW(m_hWnd, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(to), TRUE);
}

std::vector<HWND> CTolvoConfigDlg::CommandInputs() const {
    return {::GetDlgItem(m_hWnd, IDC_REFRESH),
            ::GetDlgItem(m_hWnd, IDC_SET_TIME),
            ::GetDlgItem(m_hWnd, IDC_OPEN_CONFIG),
            m_loadConfigButton,
            ::GetDlgItem(m_hWnd, IDC_TEST_READ),
            m_intervalEdit,
            ::GetDlgItem(m_hWnd, IDC_INTERVAL_SPIN),
            m_deviceList,
            m_scriptPathEdit};
}

void CTolvoConfigDlg::ShowMessage(const std::string& text) {
    ::MessageBoxW(m_hWnd, WidenLines(text).c_str(), Widen(window::kMessageCaption).c_str(), MB_OK);
}

std::optional<std::string> CTolvoConfigDlg::ChooseScriptFile(const std::string& initialPath) {
    const std::wstring cfg = Widen(window::kScriptFilterCfg);
    const std::wstring all = Widen(window::kScriptFilterAll);
    // Entries of name and pattern, each ended by a NUL, and the list by one more (the string's).
    std::wstring filter =
        cfg + L'\0' + FilterPattern(cfg) + L'\0' + all + L'\0' + FilterPattern(all) + L'\0';
    const std::wstring suffix = Widen(window::kScriptDefaultSuffix);
    std::wstring file = Widen(initialPath);
    if (file.size() >= kMaxPathUnits) file.clear();
    file.resize(kMaxPathUnits, L'\0');

    OPENFILENAMEW dialog{};
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = m_hWnd;
    dialog.lpstrFilter = filter.c_str();
    dialog.nFilterIndex = 1;
    dialog.lpstrFile = file.data();
    dialog.nMaxFile = static_cast<DWORD>(file.size());
    dialog.lpstrDefExt = suffix.c_str();
    // OFN_NOCHANGEDIR: the program's working folder stays where it was started.
    dialog.Flags =
        OFN_EXPLORER | OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY | OFN_NOCHANGEDIR;
    const auto open = OpenFileDialog();
    if (open == nullptr || !open(&dialog)) return std::nullopt;
    return Narrow(file.c_str());
}

void CTolvoConfigDlg::ShowAbout() { CAboutDlg(m_instance).DoModal(m_hWnd); }

void CTolvoConfigDlg::Close() { ::EndDialog(m_hWnd, 0); }

void CTolvoConfigDlg::ShowTestRead(const std::string& name, const std::string& path) {
    CTestReadDlg(m_instance, m_keyboards, platform::LoadTestReadLayouts()).DoModal(m_hWnd, name, path);
}

}  // namespace orvane::ui_win32
