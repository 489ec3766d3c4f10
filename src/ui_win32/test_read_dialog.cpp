#include "ui_win32/test_read_dialog.h"

#include <utility>

#include "ui_win32/message_value.h"
#include "ui_win32/placement.h"
#include "ui_win32/resource_ids.h"
#include "ui_win32/text.h"

namespace orvane::ui_win32 {

CTestReadDlg::CTestReadDlg(HINSTANCE instance, platform::KeyboardSource& keyboards,
                           window::TestReadLayouts layouts)
    : m_instance(instance), m_keyboards(keyboards), m_layouts(std::move(layouts)) {}

CTestReadDlg::~CTestReadDlg() { m_model.reset(); }

void CTestReadDlg::DoModal(HWND owner, const std::string& name, const std::string& path) {
    m_owner = owner;
    m_name = name;
    m_path = path;
    CCardList::Register(m_instance);
    ::DialogBoxParamW(m_instance, MAKEINTRESOURCEW(IDD_TEST_READ), owner, &CTestReadDlg::DialogProc,
                      reinterpret_cast<LPARAM>(this));
    // The reader's keyboard is let go before the main window takes input again.
    m_model.reset();
}

INT_PTR CALLBACK CTestReadDlg::DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        auto* self = FromMessageValue<CTestReadDlg*>(lParam);
        ::SetWindowLongPtrW(window, DWLP_USER, lParam);
        self->m_hWnd = window;
        self->OnInitDialog();
        // The focus is set: on the cards field, where a card's key strokes change nothing.
        return FALSE;
    }
    auto* self = FromMessageValue<CTestReadDlg*>(::GetWindowLongPtrW(window, DWLP_USER));
    return self != nullptr ? self->HandleMessage(message, wParam, lParam) : FALSE;
}

INT_PTR CTestReadDlg::HandleMessage(UINT message, WPARAM wParam, LPARAM /*lParam*/) {
    switch (message) {
        case WM_COMMAND:
            // IDOK (Enter where no button has the focus) does nothing: that Enter may be a card's.
            if (LOWORD(wParam) == IDC_TEST_READ_STOP && HIWORD(wParam) == BN_CLICKED)
                m_model->OnStop();
            if (LOWORD(wParam) == IDCANCEL)  // Close, Escape, the close box
                m_model->OnClose();
            return TRUE;
        case GuiPost::kRunPostedMessage: m_post->RunPosted(); return TRUE;
        case WM_DESTROY:
            // What the listening thread posts from now on is never run.
            m_post->SetWindow(nullptr);
            return FALSE;
        default: return FALSE;
    }
}

void CTestReadDlg::OnInitDialog() {
    m_post->SetWindow(m_hWnd);
    m_status = ::GetDlgItem(m_hWnd, IDC_TEST_READ_STATUS);
    m_note = ::GetDlgItem(m_hWnd, IDC_TEST_READ_NOTE);
    m_cards = ::GetDlgItem(m_hWnd, IDC_TEST_READ_CARDS);
    m_stop = ::GetDlgItem(m_hWnd, IDC_TEST_READ_STOP);
    m_cardList.Attach(m_cards);
    ::SetWindowTextW(m_hWnd, Widen(window::kTestReadTitle).c_str());
    ::SetWindowTextW(m_stop, Widen(window::kStopText).c_str());
    ::SetDlgItemTextW(m_hWnd, IDCANCEL, Widen(window::kCloseText).c_str());
    if (m_owner != nullptr && ::IsWindowVisible(m_owner)) CentreOver(m_hWnd, m_owner);
    ::SetFocus(m_cards);

    window::TestReadModel::Settings settings;
    settings.post = [post = m_post](std::function<void()> closure) {
        post->Post(std::move(closure));
    };
    window::TestReadView& view = *this;
    m_model = std::make_unique<window::TestReadModel>(m_keyboards, view, std::move(settings));
    m_model->Start(m_name, m_path, m_layouts);
}

void CTestReadDlg::Render(const window::TestReadState& state) {
    SetWindowTextIfChanged(m_status, WidenLines(state.statusText));
    SetWindowTextIfChanged(m_note, WidenLines(state.note));
    ::ShowWindow(m_note, state.note.empty() ? SW_HIDE : SW_SHOWNA);
    RenderCards(state);
    // The focus never stays on a disabled Stop, where no key would reach the dialog any more.
    if (!state.stopEnabled && ::GetFocus() == m_stop) FocusCards();
    ::EnableWindow(m_stop, state.stopEnabled ? TRUE : FALSE);
    if (state.keepFocus) {
        // From the moment the listening starts, a card types into the read-only cards field
        // (which takes its Enter too) rather than onto a button.
        if (!m_shown.keepFocus) FocusCards();
        if (::IsWindowVisible(m_hWnd)) ::SetForegroundWindow(m_hWnd);
    }
    m_shown = state;
}

void CTestReadDlg::RenderCards(const window::TestReadState& state) {
    if (state.cards != m_shown.cards) m_cardList.SetCards(state.cards);
}

void CTestReadDlg::FocusCards() {
    ::SendMessageW(m_hWnd, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(m_cards), TRUE);
}

void CTestReadDlg::Close() { ::EndDialog(m_hWnd, IDCANCEL); }

}  // namespace orvane::ui_win32
