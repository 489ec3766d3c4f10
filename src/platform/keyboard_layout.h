// Keyboard layouts: what a run of key positions types on a layout, and which layout the
// desktop uses. Each OS implements these in its folder (Linux: libxkbcommon compiles the
// layout's keymap; Windows: ToUnicodeEx on a layout the desk has), so no layout is written down
// by hand here but the US one a reader types for (platform/us_keys.h), where a system may have
// none.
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

    // Something the operator should know about the texts: "dead keys type nothing: ..." when
    // the layout's dead keys cannot be composed here. Empty when there is nothing to say.
    virtual std::string note() const { return {}; }

    // The text `events` type on this layout from a state with no modifier held and the lock
    // keys as `locks` says (nullopt counts as off), as the desktop shows it, in UTF-8: shift
    // and level keys in the events count, a dead key composes with the key after it as the
    // desktop composes it, and one followed by a key it does not combine with gives both
    // characters; a dead key at the end types nothing yet. Control characters a key types
    // (Enter, Tab) are part of it. Pure: every call starts afresh.
    virtual std::string Type(std::span<const KeyEvent> events, const LockKeys& locks) const = 0;
};

struct LayoutLoad {
    std::unique_ptr<KeyboardLayout> layout;  // null when the layout cannot be had
    std::string error;                       // why not, naming the layout
};

// The locale whose Compose table composes dead keys where the OS leaves that to the desktop
// (Linux): LC_ALL, LC_CTYPE or LANG, the first that is set and not empty, as desktop toolkits
// take it; "C" when none is. Windows composes in the layout itself and ignores it.
std::string ComposeLocale();

// How this system names a layout, for --layout's help and its usage error: the placeholder
// ("LAYOUT[:VARIANT]" where layouts have variants, "LAYOUT" on Windows), examples, and whether a
// variant may follow a colon.
struct LayoutNaming {
    const char* placeholder;
    const char* examples;  // "fr, be, de:nodeadkeys"
    bool variants;
};
LayoutNaming KeyboardLayoutNaming();

// Compiles (loads) the layout `name`, its dead keys composed by the Compose table of
// `composeLocale`. Never blocks for long.
LayoutLoad LoadKeyboardLayout(const LayoutName& name,
                              const std::string& composeLocale = ComposeLocale());

// The layout the desktop types with, where the system can tell, and where that came from.
struct DesktopLayout {
    LayoutName name;     // empty layout: the system could not tell
    std::string source;  // "the X server's keymap", "/etc/default/keyboard", ...
    // The X server's own keymap, where that is where it came from; null otherwise.
    std::unique_ptr<KeyboardLayout> keymap;
};
DesktopLayout FindDesktopLayout(const std::string& composeLocale = ComposeLocale());

// The layout a test read shows a card's text for, the same in every front end: `asked` when
// given (an error, and no layout, when the system does not have it); else the desktop's; else,
// where the system cannot tell, the US layout, with a source that says so.
struct ShownLayout {
    std::shared_ptr<const KeyboardLayout> layout;
    std::string source;  // "--layout", the desktop's source, or why the US layout stands in
    std::string error;
};
ShownLayout ChooseShownLayout(const std::optional<LayoutName>& asked,
                              const std::string& composeLocale = ComposeLocale());

// Both layouts a test read shows every card in, for every front end: the US one, and the one
// ChooseShownLayout(asked) gives (the desktop's by default).
struct TestReadLayouts {
    std::shared_ptr<const KeyboardLayout> us;      // null when it cannot be had: see `error`
    std::shared_ptr<const KeyboardLayout> layout;  // null when it cannot be had: `layoutError`
    std::string source;                            // where `layout` came from
    std::string error;                             // why there is no US layout
    std::string layoutError;                       // why there is no `layout` (an asked one)
    std::string note;                              // `layout`'s note(), said once
};
TestReadLayouts LoadTestReadLayouts(const std::optional<LayoutName>& asked = std::nullopt,
                                    const std::string& composeLocale = ComposeLocale());

}  // namespace orvane::platform
