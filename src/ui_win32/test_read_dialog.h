// The test read dialog on Windows (dialog 103, res/orvane-win32-dialogs.rc): the Win32 view of
// window::TestReadModel, which holds its rules (window/test_read_model.h). It shows what the
// model says (the status, the note, each card's lines and key strokes as they come, through
// CCardList), enables Stop as told and
// feeds Stop, Close, Escape and the close box to the model; it decides nothing.
//
// The model listens on a thread of its own, whose closures reach this dialog's thread as posted
// messages (GuiPost): the dialog never waits for that thread but when it goes (one slice of the
// capture's wait at most, in the model's destructor). Raw Input cannot keep the reader's key
// strokes from the focused window: while the model says so (keepFocus), the dialog brings itself
// to the foreground at every change, so a tapped card types into it, where it changes nothing.
#pragma once

#include <windows.h>

#include <memory>
#include <string>

#include "platform/key_capture.h"
#include "ui_win32/card_list.h"
#include "ui_win32/gui_post.h"
#include "window/test_read_model.h"

namespace orvane::ui_win32 {

class CTestReadDlg final : private window::TestReadView {
public:
    // `keyboards` must outlive the dialog. The layouts are the US one and the desktop's.
    CTestReadDlg(HINSTANCE instance, platform::KeyboardSource& keyboards,
                 window::TestReadLayouts layouts);
    ~CTestReadDlg() override;

    CTestReadDlg(const CTestReadDlg&) = delete;
    CTestReadDlg& operator=(const CTestReadDlg&) = delete;

    // Shows the dialog modal to `owner`, centred over it, listening to the keyboard of the reader
    // `name` (its device name's bytes) at `path`; returns once it has closed and the listening
    // has ended.
    void DoModal(HWND owner, const std::string& name, const std::string& path);

private:
    static INT_PTR CALLBACK DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    INT_PTR HandleMessage(UINT message, WPARAM wParam, LPARAM lParam);
    void OnInitDialog();

    // window::TestReadView
    void Render(const window::TestReadState& state) override;
    void Close() override;

    void RenderCards(const window::TestReadState& state);
    // Moves the focus to the cards.
    void FocusCards();

    HINSTANCE m_instance;
    platform::KeyboardSource& m_keyboards;
    window::TestReadLayouts m_layouts;
    HWND m_owner = nullptr;
    std::string m_name;
    std::string m_path;

    HWND m_hWnd = nullptr;
    HWND m_status = nullptr;
    HWND m_note = nullptr;
    HWND m_cards = nullptr;
    HWND m_stop = nullptr;
    CCardList m_cardList;  // draws into m_cards
    window::TestReadState m_shown;

    std::shared_ptr<GuiPost> m_post = std::make_shared<GuiPost>();
    // Last, so it goes first: it stops listening while the dialog's parts still exist.
    std::unique_ptr<window::TestReadModel> m_model;
};

}  // namespace orvane::ui_win32
