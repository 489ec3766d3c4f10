/*
 * Draws the cards in a scrolling window of its own and answers its messages. Attach ties an object
 * to a window and has to come before SetCards; until then WindowProc leaves messages to the
 * default handling. Measure works out each card's height and the total from the text, the font and
 * the width, and must run again when one of them changes. ScrollTo clamps against that total, and
 * Paint steps through the stored heights from the scroll position, so Measure and Paint have to
 * lay a card out alike.
 */
#include "ui_win32/card_list.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "ui_win32/message_value.h"
#include "ui_win32/text.h"

namespace orvane::ui_win32 {
namespace {

// The strip's lanes and spacing, in pixels at 96 DPI.
constexpr int kLaneHeight = 9;
constexpr int kPadding = 4;       // around the cards
constexpr int kCardSpacing = 10;  // between a card's strip and the next card
constexpr int kLineScroll = 16;   // an arrow or a wheel notch's step, per 120 units of wheel
// The second colour of the strip: overlapping key strokes and holds under 2 ms.
constexpr COLORREF kMarkedColour = RGB(0xD0, 0x40, 0x10);

// Turns 96-DPI pixels into the window's own: 9 at 144 DPI is 13.5, which MulDiv rounds to 14.
int Scaled(HWND window, int pixels) {
    return ::MulDiv(pixels, static_cast<int>(::GetDpiForWindow(window)), 96);
}

// The window text, Measure and Paint all take a card's text from here, so what is measured is what
// is drawn.
std::wstring CardText(const window::CardLines& card) {
    std::string text;
    for (const std::string& line : card.Lines()) text += (text.empty() ? "" : "\n") + line;
    return WidenLines(text);
}

// Measuring and drawing a card's text share these flags, since a difference would change the
// wrapping and with it the heights. DT_NOPREFIX shows an ampersand as it is.
constexpr UINT kTextFormat = DT_LEFT | DT_WORDBREAK | DT_NOPREFIX | DT_EXPANDTABS;

}  // namespace

void CCardList::Register(HINSTANCE instance) {
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    // A new width wraps the text anew, so a resize repaints the whole client area.
    windowClass.style = CS_HREDRAW | CS_VREDRAW | CS_DBLCLKS;
    windowClass.lpfnWndProc = &CCardList::WindowProc;
    windowClass.hInstance = instance;
    windowClass.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
    windowClass.hbrBackground = ::GetSysColorBrush(COLOR_WINDOW);
    windowClass.lpszClassName = kCardListClass;
    ::RegisterClassExW(&windowClass);  // fails harmlessly once registered
}

void CCardList::Attach(HWND window) {
    // Set before the pointer is stored, because WindowProc passes on messages only when m_hWnd
    // matches.
    m_hWnd = window;
    ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    m_font = FromMessageValue<HFONT>(::SendMessageW(::GetParent(window), WM_GETFONT, 0, 0));
    Measure();
}

std::wstring CCardList::Text(const std::vector<window::CardLines>& cards) {
    std::wstring text;
    for (const window::CardLines& card : cards) {
        if (!text.empty()) text += L"\r\n\r\n";
        text += CardText(card);
    }
    return text;
}

void CCardList::SetCards(const std::vector<window::CardLines>& cards) {
    RECT client{};
    ::GetClientRect(m_hWnd, &client);
    // Taken before the cards and m_total change. In a 200-pixel view of 500 pixels, position 300
    // is the end; a new card of 90 makes 590, and ScrollTo(m_total) is clamped to 390. Cards that
    // fit the view count as at the end too.
    const bool atEnd = m_position + (client.bottom - client.top) >= m_total;
    m_cards = cards;
    SetWindowTextIfChanged(m_hWnd, Text(cards));
    Measure();
    if (atEnd) ScrollTo(m_total);
    ::InvalidateRect(m_hWnd, nullptr, TRUE);
}

LRESULT CALLBACK CCardList::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* self = FromMessageValue<CCardList*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
    if (self == nullptr || self->m_hWnd != window) {
        return ::DefWindowProcW(window, message, wParam, lParam);
    }
    return self->Handle(message, wParam, lParam);
}

LRESULT CCardList::Handle(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_PAINT: Paint(); return 0;
        case WM_SIZE:
            // Heights first, as the new width may wrap lines differently; ScrollTo then pulls the
            // old position back inside the new range.
            Measure();
            ScrollTo(m_position);
            return 0;
        case WM_SETFONT:
            m_font = FromMessageValue<HFONT>(static_cast<std::intptr_t>(wParam));
            Measure();
            if (LOWORD(lParam) != 0) ::InvalidateRect(m_hWnd, nullptr, TRUE);
            return 0;
        case WM_GETFONT: return reinterpret_cast<LRESULT>(m_font);
        // Every key, as a read-only multi-line field takes them: a card's Enter and letters
        // reach no button. Tab and Escape do what they do in a dialog (OnKey).
        case WM_GETDLGCODE: return DLGC_WANTCHARS | DLGC_WANTARROWS | DLGC_WANTALLKEYS;
        case WM_CHAR: return 0;
        case WM_KEYDOWN: OnKey(wParam); return 0;
        case WM_SETFOCUS:
        // Paint draws the focus rectangle, so gaining and losing the focus both need a repaint.
        case WM_KILLFOCUS: ::InvalidateRect(m_hWnd, nullptr, TRUE); return 0;
        case WM_LBUTTONDOWN: ::SetFocus(m_hWnd); return 0;
        case WM_MOUSEWHEEL: {
            const int notches = GET_WHEEL_DELTA_WPARAM(wParam);
            // A full notch of 120 moves three lines, 48 pixels at 96 DPI, and a finer wheel's 30
            // moves 12. Turning away from the user is positive and scrolls up, hence the minus.
            ScrollTo(m_position - ::MulDiv(notches, Scaled(m_hWnd, 3 * kLineScroll), WHEEL_DELTA));
            return 0;
        }
        case WM_VSCROLL: {
            SCROLLINFO info{};
            info.cbSize = sizeof info;
            info.fMask = SIF_ALL;
            ::GetScrollInfo(m_hWnd, SB_VERT, &info);
            const int line = Scaled(m_hWnd, kLineScroll);
            switch (LOWORD(wParam)) {
                case SB_LINEUP: ScrollTo(m_position - line); break;
                case SB_LINEDOWN: ScrollTo(m_position + line); break;
                case SB_PAGEUP: ScrollTo(m_position - static_cast<int>(info.nPage)); break;
                case SB_PAGEDOWN: ScrollTo(m_position + static_cast<int>(info.nPage)); break;
                case SB_THUMBTRACK:
                // nTrackPos has the full 32 bits, while the position in wParam is cut to 16 and
                // would wrap in a long list.
                case SB_THUMBPOSITION: ScrollTo(info.nTrackPos); break;
                case SB_TOP: ScrollTo(0); break;
                case SB_BOTTOM: ScrollTo(m_total); break;
                default: break;
            }
            return 0;
        }
        default: return ::DefWindowProcW(m_hWnd, message, wParam, lParam);
    }
}

void CCardList::OnKey(WPARAM key) {
    RECT client{};
    ::GetClientRect(m_hWnd, &client);
    const int page = client.bottom - client.top;
    const int line = Scaled(m_hWnd, kLineScroll);
    switch (key) {
        case VK_UP: ScrollTo(m_position - line); break;
        case VK_DOWN: ScrollTo(m_position + line); break;
        case VK_PRIOR: ScrollTo(m_position - page); break;
        case VK_NEXT: ScrollTo(m_position + page); break;
        case VK_HOME: ScrollTo(0); break;
        case VK_END: ScrollTo(m_total); break;
        // What a field in a dialog does with the keys it takes from the dialog manager.
        case VK_TAB:
            ::SendMessageW(::GetParent(m_hWnd), WM_NEXTDLGCTL, ::GetKeyState(VK_SHIFT) < 0, 0);
            break;
        case VK_ESCAPE:
            ::SendMessageW(::GetParent(m_hWnd), WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
                           reinterpret_cast<LPARAM>(m_hWnd));
            break;
        case 'C':
            if (::GetKeyState(VK_CONTROL) < 0) CopyText();
            break;
        default: break;
    }
}

void CCardList::CopyText() {
    const std::wstring text = WindowText(m_hWnd);
    if (!::OpenClipboard(m_hWnd)) return;
    ::EmptyClipboard();
    // CF_UNICODETEXT ends with a NUL, counted here: 10 characters take 22 bytes.
    const std::size_t bytes = (text.size() + 1) * sizeof(wchar_t);
    if (HGLOBAL memory = ::GlobalAlloc(GMEM_MOVEABLE, bytes); memory != nullptr) {
        if (void* data = ::GlobalLock(memory); data != nullptr) {
            std::copy_n(text.c_str(), text.size() + 1, static_cast<wchar_t*>(data));
            ::GlobalUnlock(memory);
            // Once SetClipboardData succeeds the system owns the memory; it is freed here only on
            // failure.
            if (::SetClipboardData(CF_UNICODETEXT, memory) == nullptr) ::GlobalFree(memory);
        } else {
            ::GlobalFree(memory);
        }
    }
    ::CloseClipboard();
}

void CCardList::Measure() {
    RECT client{};
    ::GetClientRect(m_hWnd, &client);
    const int padding = Scaled(m_hWnd, kPadding);
    const int width = std::max(1, static_cast<int>(client.right) - 2 * padding);
    HDC dc = ::GetDC(m_hWnd);
    HGDIOBJ previous = ::SelectObject(dc, m_font);
    TEXTMETRICW metrics{};
    ::GetTextMetricsW(dc, &metrics);
    m_heights.clear();
    m_total = padding;
    for (const window::CardLines& card : m_cards) {
        const std::wstring text = CardText(card);
        RECT box{0, 0, width, 0};
        ::DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &box,
                    kTextFormat | DT_CALCRECT);
        const int strip = 2 * Scaled(m_hWnd, kLaneHeight) + 1 + metrics.tmHeight;
        // At 96 DPI with a 16-pixel font, three lines of text make 48 + 2 + 35 + 10 = 95, the 35
        // being two lanes of 9, the axis pixel and the label; with the padding above, a single
        // card totals 99. Paint uses the same gap and lanes.
        m_heights.push_back(box.bottom + Scaled(m_hWnd, 2) + strip + Scaled(m_hWnd, kCardSpacing));
        m_total += m_heights.back();
    }
    ::SelectObject(dc, previous);
    ::ReleaseDC(m_hWnd, dc);
    SCROLLINFO info{};
    info.cbSize = sizeof info;
    // SIF_DISABLENOSCROLL greys the bar instead of hiding it when the cards fit, so the client
    // width, and the wrapping just measured, does not change with it.
    info.fMask = SIF_RANGE | SIF_PAGE | SIF_DISABLENOSCROLL;
    info.nMin = 0;
    // nMax is inclusive. A total of 500 gives 0 to 499, and with a page of 200 the bar stops at
    // 300, the same limit ScrollTo works out.
    info.nMax = std::max(0, m_total - 1);
    info.nPage = static_cast<UINT>(std::max(0L, client.bottom - client.top));
    ::SetScrollInfo(m_hWnd, SB_VERT, &info, TRUE);
}

// The one place that changes m_position. Callers may pass values outside the range, such as
// m_total for the end; they are clamped here.
void CCardList::ScrollTo(int position) {
    RECT client{};
    ::GetClientRect(m_hWnd, &client);
    const int most = std::max(0, m_total - static_cast<int>(client.bottom - client.top));
    position = std::clamp(position, 0, most);
    if (position == m_position) return;
    m_position = position;
    SCROLLINFO info{};
    info.cbSize = sizeof info;
    info.fMask = SIF_POS;
    info.nPos = position;
    ::SetScrollInfo(m_hWnd, SB_VERT, &info, TRUE);
    ::InvalidateRect(m_hWnd, nullptr, TRUE);
}

void CCardList::Paint() {
    PAINTSTRUCT paint{};
    HDC dc = ::BeginPaint(m_hWnd, &paint);
    RECT client{};
    ::GetClientRect(m_hWnd, &client);
    HGDIOBJ previous = ::SelectObject(dc, m_font);
    TEXTMETRICW metrics{};
    ::GetTextMetricsW(dc, &metrics);
    ::SetBkMode(dc, TRANSPARENT);
    ::SetTextColor(dc, ::GetSysColor(COLOR_WINDOWTEXT));
    const int padding = Scaled(m_hWnd, kPadding);
    const int width = std::max(1, static_cast<int>(client.right) - 2 * padding);
    const int lanes = 2 * Scaled(m_hWnd, kLaneHeight);
    HBRUSH plain = ::GetSysColorBrush(COLOR_HIGHLIGHT);
    HBRUSH axis = ::GetSysColorBrush(COLOR_GRAYTEXT);
    // Created here, so deleted below; the other two brushes belong to the system.
    HBRUSH marked = ::CreateSolidBrush(kMarkedColour);
    int top = padding - m_position;
    for (std::size_t i = 0; i < m_cards.size() && i < m_heights.size(); ++i) {
        const int height = m_heights[i];
        // Cards wholly outside the client area are not drawn, but top still moves past them below.
        if (top + height >= 0 && top <= client.bottom) {
            const std::wstring text = CardText(m_cards[i]);
            RECT box{padding, top, padding + width, top};
            ::DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &box,
                        kTextFormat | DT_CALCRECT);
            // DT_CALCRECT sets the bottom to the text's height and may change the right edge too,
            // so the full width is put back before drawing.
            box.right = padding + width;
            ::DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &box, kTextFormat);
            const int stripTop = box.bottom + Scaled(m_hWnd, 2);
            const window::StripGeometry geometry =
                window::KeyStripGeometry(m_cards[i].strip, width, lanes, metrics.tmHeight);
            // The geometry counts from the strip's own corner; this moves it to the card's place.
            const auto fill = [&](const window::StripRect& rect, HBRUSH brush) {
                const RECT r{padding + rect.x, stripTop + rect.y, padding + rect.x + rect.width,
                             stripTop + rect.y + rect.height};
                ::FillRect(dc, &r, brush);
            };
            for (const window::StripGeometry::Bar& bar : geometry.bars) {
                fill(bar.rect, bar.marked ? marked : plain);
            }
            fill(geometry.axis, axis);
            const std::wstring label = Widen(geometry.labelText);
            RECT labelBox{padding + geometry.label.x, stripTop + geometry.label.y,
                          padding + geometry.label.x + geometry.label.width,
                          stripTop + geometry.label.y + geometry.label.height};
            ::DrawTextW(dc, label.c_str(), static_cast<int>(label.size()), &labelBox,
                        DT_CENTER | DT_SINGLELINE | DT_NOPREFIX);
        }
        top += height;
    }
    ::DeleteObject(marked);
    if (::GetFocus() == m_hWnd) {
        RECT focus = client;
        ::InflateRect(&focus, -1, -1);
        ::DrawFocusRect(dc, &focus);
    }
    ::SelectObject(dc, previous);
    ::EndPaint(m_hWnd, &paint);
}

}  // namespace orvane::ui_win32
