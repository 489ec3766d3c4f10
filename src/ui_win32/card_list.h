// The test read dialog's cards on Windows: a control of its own (window class kCardListClass,
// placed by the dialog template) that draws each card's lines and, under them, the picture of
// its key strokes as window::KeyStripGeometry lays it out; it decides nothing of either.
//
// Like the read-only field it stands in for, it is a tab stop that takes every key a tapped card
// types (Enter included) and does nothing with them, so a card typed into the dialog clicks no
// button; it scrolls (scroll bar, wheel, arrows, Page Up/Down, Home, End), follows the newest
// card while it shows the end, and copies its text with Ctrl+C. Its window text is every card's
// lines, CR LF between lines and a blank line between cards, for WM_GETTEXT and screen readers.
#pragma once

#include <windows.h>

#include <vector>

#include "window/test_read_model.h"

namespace orvane::ui_win32 {

inline constexpr const wchar_t* kCardListClass = L"OrvaneCardList";

class CCardList {
public:
    // Registers the window class (once a process; later calls do nothing). Before the dialog
    // that holds one is created.
    static void Register(HINSTANCE instance);

    // Takes over the control `window` (made by the dialog template): it draws this object's
    // cards from now on. The object must outlive the window's last message.
    void Attach(HWND window);
    // Shows `cards`; scrolls to the newest when the view showed the end.
    void SetCards(const std::vector<window::CardLines>& cards);

    // Every card's lines as the window text holds them.
    static std::wstring Text(const std::vector<window::CardLines>& cards);

private:
    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam);
    void Paint();
    // The height of each card at the control's width, and the scroll range they make.
    void Measure();
    void ScrollTo(int position);
    void OnKey(WPARAM key);
    void CopyText();

    HWND m_hWnd = nullptr;
    HFONT m_font = nullptr;
    std::vector<window::CardLines> m_cards;
    std::vector<int> m_heights;  // each card's, in pixels
    int m_total = 0;             // every card's
    int m_position = 0;          // the scroll position, in pixels from the top
};

}  // namespace orvane::ui_win32
