/*
 * Picks the layouts a test read shows a card's text in. Each choice falls through a chain, and its
 * result carries the layout's source along. LoadTestReadLayouts sits on top: it loads the US
 * layout, then takes the second from ChooseShownLayout, with one Compose locale for both.
 */
#include "platform/keyboard_layout.h"

#include <cstdlib>
#include <utility>

namespace orvane::platform {

std::string ComposeLocale() {
    for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const char* value = std::getenv(name);
        // An empty variable counts as unset: LC_ALL="" and no LC_CTYPE leave the choice to LANG.
        if (value != nullptr && value[0] != '\0') return value;
    }
    return "C";
}

ShownLayout ChooseShownLayout(const std::optional<LayoutName>& asked,
                              const std::string& composeLocale) {
    ShownLayout shown;
    if (asked) {
        LayoutLoad load = LoadKeyboardLayout(*asked, composeLocale);
        shown.layout = std::move(load.layout);
        shown.error = load.error;
        shown.source = "--layout";
        return shown;
    }
    DesktopLayout desktop = FindDesktopLayout(composeLocale);
    if (desktop.keymap) {
        shown.layout = std::move(desktop.keymap);
        shown.source = desktop.source;
        return shown;
    }
    if (!desktop.name.layout.empty()) {
        shown.layout = LoadKeyboardLayout(desktop.name, composeLocale).layout;
        shown.source = desktop.source;
        // A named layout that does not load falls through to the US one, which replaces the
        // source.
        if (shown.layout) return shown;
    }
    shown.layout = LoadKeyboardLayout(UsLayout(), composeLocale).layout;
    shown.source = "nowhere: the system does not tell its layout, so the US one stands in";
    return shown;
}

TestReadLayouts LoadTestReadLayouts(const std::optional<LayoutName>& asked,
                                    const std::string& composeLocale) {
    TestReadLayouts layouts;
    LayoutLoad us = LoadKeyboardLayout(UsLayout(), composeLocale);
    layouts.us = std::move(us.layout);
    layouts.error = std::move(us.error);
    ShownLayout shown = ChooseShownLayout(asked, composeLocale);
    // Must come before the move below, which leaves shown.layout null.
    if (shown.layout) layouts.note = shown.layout->note();
    layouts.layout = std::move(shown.layout);
    layouts.source = std::move(shown.source);
    layouts.layoutError = std::move(shown.error);
    return layouts;
}

}  // namespace orvane::platform
