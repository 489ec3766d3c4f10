// The main window's controls when the window is made wider: what spans the window (the device
// list, the reader's address, the script path, the status line, the notes, the progress bar and
// the two group boxes) widens with it, and what stands at its right (the buttons, the interval)
// moves with the right edge. Heights never change: the window can be made wider than the
// template, never narrower, and keeps its height. The places are worked out from the template's
// layout at the window's present scale each time, so a move to a screen of another scale (where
// the system scales the dialog itself) and a later widening agree.
#pragma once

#include <windows.h>

#include <vector>

namespace orvane::ui_win32 {

class WidthLayout {
public:
    // Takes the controls' places as the dialog manager made them from the template. Call once,
    // while the dialog initialises.
    void Capture(HWND dialog);
    // Places the controls for the dialog's present client width and scale.
    void Apply(HWND dialog) const;
    // The dialog's tracking limits: at least the template's size, never another height.
    void Limit(HWND dialog, MINMAXINFO& limits) const;

private:
    enum class Rule { Widen, Move };
    struct Place {
        HWND control;
        RECT rect;  // in the dialog's client area, at the captured scale
        Rule rule;
    };

    std::vector<Place> m_places;
    int m_clientWidth = 0;
    SIZE m_windowSize{};
    UINT m_dpi = USER_DEFAULT_SCREEN_DPI;
};

}  // namespace orvane::ui_win32
