/*
 * Gathers the two keyboard layouts for a test read: the US one and the shown one.
 */
#include "ui_win32/system_layouts.h"

#include <optional>
#include <utility>

#include "platform/keyboard_layout.h"

namespace orvane::ui_win32 {

window::TestReadLayouts SystemLayouts() {
    window::TestReadLayouts layouts;
    layouts.us = platform::LoadKeyboardLayout(platform::UsLayout()).layout;
    platform::ShownLayout shown = platform::ChooseShownLayout(std::nullopt);
    // Copied, not moved: layouts.us must still hold its layout after the fallback.
    layouts.layout = shown.layout ? std::move(shown.layout) : layouts.us;
    layouts.source = shown.source;
    return layouts;
}

}  // namespace orvane::ui_win32
