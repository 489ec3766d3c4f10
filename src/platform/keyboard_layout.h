// Keyboard layouts: what a run of key positions types on a layout, and which layout the
// desktop uses. Each OS implements these in its folder (Linux: libxkbcommon compiles the
// layout's keymap; Windows: ToUnicodeEx on the layout Windows loads), so no layout is written
// down by hand here.
#pragma once

#include <memory>
#include <optional>
#include <span>
#include <string>

#include "platform/key_capture.h"

namespace orvane::platform {

// A layout as the operator names it: "fr", "be", "de" with an optional variant ("fr",
// "bepo"). On Windows the layout may also be a keyboard layout identifier ("0000040C").
struct LayoutName {
    std::string layout;
    std::string variant;

    // "fr" or "fr(bepo)", as XKB writes a layout with its variant.
    std::string text() const { return variant.empty() ? layout : layout + "(" + variant + ")"; }
    bool operator==(const LayoutName&) const = default;
};

// The US layout every reader types for.
inline LayoutName UsLayout() { return {"us", {}}; }

class KeyboardLayout {
public:
    virtual ~KeyboardLayout() = default;

    // The layout's name as given ("fr(bepo)"), and its own description where it has one
    // ("French (BEPO)"); may be empty.
    virtual std::string name() const = 0;
    virtual std::string description() const { return {}; }

    // The text `events` type on this layout from a state with no modifier held (shift and
    // level keys in the events count; dead keys compose as the layout says), as UTF-8.
    // Control characters a key types (Enter, Tab) are part of it. Pure: every call starts
    // afresh.
    virtual std::string Type(std::span<const KeyEvent> events) const = 0;
};

struct LayoutLoad {
    std::unique_ptr<KeyboardLayout> layout;  // null when the layout cannot be had
    std::string error;                       // why not, naming the layout
};

// Compiles (loads) the layout `name`. Never blocks for long.
LayoutLoad LoadKeyboardLayout(const LayoutName& name);

// The layout the desktop types with, where the system can tell, and where that came from.
struct DesktopLayout {
    LayoutName name;     // empty layout: the system could not tell
    std::string source;  // "the X server's keymap", "/etc/default/keyboard", ...
    // The X server's own keymap, where that is where it came from; null otherwise.
    std::unique_ptr<KeyboardLayout> keymap;
};
DesktopLayout FindDesktopLayout();

// The layout a test read shows a card's text for, the same in every front end: `asked` when
// given (an error, and no layout, when the system does not have it); else the desktop's; else,
// where the system cannot tell, the US layout, with a source that says so.
struct ShownLayout {
    std::shared_ptr<const KeyboardLayout> layout;
    std::string source;  // "--layout", the desktop's source, or why the US layout stands in
    std::string error;
};
ShownLayout ChooseShownLayout(const std::optional<LayoutName>& asked);

// Both layouts a test read shows every card in, for every front end: the US one, and the one
// ChooseShownLayout(asked) gives (the desktop's by default).
struct TestReadLayouts {
    std::shared_ptr<const KeyboardLayout> us;      // null when it cannot be had: see `error`
    std::shared_ptr<const KeyboardLayout> layout;  // null when it cannot be had: `layoutError`
    std::string source;                            // where `layout` came from
    std::string error;                             // why there is no US layout
    std::string layoutError;                       // why there is no `layout` (an asked one)
};
TestReadLayouts LoadTestReadLayouts(const std::optional<LayoutName>& asked = std::nullopt);

}  // namespace orvane::platform
