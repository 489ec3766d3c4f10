/*
 * Chooses the layout a test read shows and loads the US one beside it. ChooseShownLayout returns
 * at the first source that yields a layout, but an asked layout ends the search even when it fails
 * to load.
 */
#include "platform/keyboard_layout.h"

#include <utility>

namespace orvane::platform {

ShownLayout ChooseShownLayout(const std::optional<LayoutName>& asked) {
    ShownLayout shown;
    if (asked) {
        LayoutLoad load = LoadKeyboardLayout(*asked);
        shown.layout = std::move(load.layout);
        shown.error = load.error;
        shown.source = "--layout";
        return shown;
    }
    DesktopLayout desktop = FindDesktopLayout();
    if (desktop.keymap) {
        shown.layout = std::move(desktop.keymap);
        shown.source = desktop.source;
        return shown;
    }
    if (!desktop.name.layout.empty()) {
        // A desktop layout that will not load falls through to the US one, which replaces the
        // source as well.
        shown.layout = LoadKeyboardLayout(desktop.name).layout;
        shown.source = desktop.source;
        if (shown.layout) return shown;
    }
    shown.layout = LoadKeyboardLayout(UsLayout()).layout;
    shown.source = "nowhere: the system does not tell its layout, so the US one stands in";
    return shown;
}

TestReadLayouts LoadTestReadLayouts(const std::optional<LayoutName>& asked) {
    TestReadLayouts layouts;
    // Loaded separately from the shown layout, so its error stays apart from layoutError.
    LayoutLoad us = LoadKeyboardLayout(UsLayout());
    layouts.us = std::move(us.layout);
    layouts.error = std::move(us.error);
    ShownLayout shown = ChooseShownLayout(asked);
    layouts.layout = std::move(shown.layout);
    layouts.source = std::move(shown.source);
    layouts.layoutError = std::move(shown.error);
    return layouts;
}

}  // namespace orvane::platform
