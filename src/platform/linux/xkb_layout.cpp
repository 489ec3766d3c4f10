// Layouts on Linux: libxkbcommon compiles a layout's keymap from the system's XKB data
// (xkb-data) and says what each key types; the desktop's layout is the X server's keymap
// (libxkbcommon-x11) where a local X display is there, otherwise /etc/default/keyboard.
#include <xcb/xcb.h>
#include <xkbcommon/xkbcommon-compose.h>
#include <xkbcommon/xkbcommon-x11.h>
#include <xkbcommon/xkbcommon.h>

#include <algorithm>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "common/unicode.h"
#include "platform/keyboard_layout.h"
#include "platform/linux/xkb_layout_support.h"

namespace orvane::platform {

namespace {

constexpr const char* kDefaultKeyboardFile = "/etc/default/keyboard";
// XKB numbers keys as the kernel does, plus 8.
constexpr xkb_keycode_t kXkbOffset = 8;

struct XkbDeleter {
    void operator()(xkb_context* context) const { xkb_context_unref(context); }
    void operator()(xkb_compose_table* table) const { xkb_compose_table_unref(table); }
    void operator()(xkb_compose_state* state) const { xkb_compose_state_unref(state); }
    void operator()(xkb_keymap* keymap) const { xkb_keymap_unref(keymap); }
    void operator()(xkb_state* state) const { xkb_state_unref(state); }
    void operator()(xcb_connection_t* connection) const { xcb_disconnect(connection); }
};
template <typename T>
using XkbPtr = std::unique_ptr<T, XkbDeleter>;

// A context that reads only the system's XKB data, says nothing on stderr (a layout that
// does not exist is reported once, in our words) and ignores XKB_DEFAULT_* in the environment.
XkbPtr<xkb_context> NewContext() {
    XkbPtr<xkb_context> context(xkb_context_new(XKB_CONTEXT_NO_ENVIRONMENT_NAMES));
    // A null context is passed on as it is: LoadKeyboardLayout and X11Layout each test for it
    // before compiling a keymap.
    if (context) {
        xkb_context_set_log_fn(context.get(),
                               [](xkb_context*, xkb_log_level, const char*, va_list) {});
    }
    return context;
}

// The Compose table of `locale`, as desktop toolkits load it (XCOMPOSEFILE, the user's
// ~/.XCompose, else the locale's own file from libx11-data); null, with `note` saying so, when
// there is none.
XkbPtr<xkb_compose_table> LoadCompose(xkb_context* context, const std::string& locale,
                                      std::string& note) {
    XkbPtr<xkb_compose_table> table(
        xkb_compose_table_new_from_locale(context, locale.c_str(), XKB_COMPOSE_COMPILE_NO_FLAGS));
    if (!table) {
        note = "dead keys type nothing here: no Compose table for the locale \"" + locale +
               "\" (/usr/share/X11/locale, package libx11-data)";
    }
    return table;
}

class XkbLayout final : public KeyboardLayout {
public:
    XkbLayout(XkbPtr<xkb_keymap> keymap, std::string name, XkbPtr<xkb_compose_table> compose,
              std::string note)
        : keymap_(std::move(keymap)),
          name_(std::move(name)),
          compose_(std::move(compose)),
          note_(std::move(note)),
          caps_(xkb_keymap_mod_get_index(keymap_.get(), XKB_MOD_NAME_CAPS)),
          num_(xkb_keymap_mod_get_index(keymap_.get(), XKB_MOD_NAME_NUM)),
          ctrl_(xkb_keymap_mod_get_index(keymap_.get(), XKB_MOD_NAME_CTRL)) {}

    std::string name() const override { return name_; }
    std::string description() const override {
        const char* text = xkb_keymap_layout_get_name(keymap_.get(), 0);
        return text == nullptr ? std::string() : std::string(text);
    }
    std::string note() const override { return note_; }

    std::string Type(std::span<const KeyEvent> events, const LockKeys& locks) const override {
        const XkbPtr<xkb_state> state(xkb_state_new(keymap_.get()));
        std::string text;
        if (!state) return text;
        Lock(state.get(), locks);
        const XkbPtr<xkb_compose_state> compose(
            compose_ ? xkb_compose_state_new(compose_.get(), XKB_COMPOSE_STATE_NO_FLAGS) : nullptr);
        std::vector<xkb_keysym_t> pending;  // the dead keys of a sequence under way
        for (const KeyEvent& event : events) {
            const xkb_keycode_t key = event.code + kXkbOffset;
            if (event.action == KeyEvent::Action::Release) {
                xkb_state_update_key(state.get(), key, XKB_KEY_UP);
                continue;
            }
            const xkb_keysym_t keysym = OneSym(state.get(), key);
            if (!compose || !Compose(compose.get(), keysym, pending, text)) {
                AppendKey(state.get(), key, keysym, text);
            }
            if (event.action == KeyEvent::Action::Press) {
                xkb_state_update_key(state.get(), key, XKB_KEY_DOWN);
            }
        }
        return text;
    }

private:
    // Caps Lock and Num Lock locked, as the keyboard's LEDs say.
    void Lock(xkb_state* state, const LockKeys& locks) const {
        xkb_mod_mask_t locked = 0;
        if (locks.capsLock.value_or(false) && caps_ != XKB_MOD_INVALID) locked |= 1u << caps_;
        if (locks.numLock.value_or(false) && num_ != XKB_MOD_INVALID) locked |= 1u << num_;
        if (locked != 0) xkb_state_update_mask(state, 0, 0, locked, 0, 0, 0);
    }

    // The keysym the key types now, capitalised under Caps Lock where the key's type does not
    // consume it: what xkb_state_key_get_one_sym gives, from the modifier looked up once (that
    // call looks it up by name on every key). NoSymbol for a key of several keysyms.
    xkb_keysym_t OneSym(xkb_state* state, xkb_keycode_t key) const {
        const xkb_layout_index_t layout = xkb_state_key_get_layout(state, key);
        if (layout == XKB_LAYOUT_INVALID) return XKB_KEY_NoSymbol;
        const xkb_level_index_t level = xkb_state_key_get_level(state, key, layout);
        const xkb_keysym_t* syms = nullptr;
        if (xkb_keymap_key_get_syms_by_level(keymap_.get(), key, layout, level, &syms) != 1) {
            return XKB_KEY_NoSymbol;
        }
        xkb_keysym_t keysym = syms[0];
        if (caps_ != XKB_MOD_INVALID &&
            xkb_state_mod_index_is_active(state, caps_, XKB_STATE_MODS_EFFECTIVE) > 0 &&
            xkb_state_mod_index_is_consumed(state, key, caps_) == 0) {
            keysym = xkb_keysym_to_upper(keysym);
        }
        return keysym;
    }

    // The key's text. With Control held, or a key of several keysyms, libxkbcommon's own
    // xkb_state_key_get_utf8 (its control characters); otherwise the keysym's character.
    void AppendKey(xkb_state* state, xkb_keycode_t key, xkb_keysym_t keysym,
                   std::string& text) const {
        char typed[64];
        const bool control =
            ctrl_ != XKB_MOD_INVALID &&
            xkb_state_mod_index_is_active(state, ctrl_, XKB_STATE_MODS_EFFECTIVE) > 0;
        if (control || keysym == XKB_KEY_NoSymbol) {
            const int length = xkb_state_key_get_utf8(state, key, typed, sizeof typed);
            if (length > 0 && static_cast<std::size_t>(length) < sizeof typed) {
                text.append(typed, static_cast<std::size_t>(length));
            }
            return;
        }
        // The count includes the terminating zero; 0 for a keysym without a character.
        const int length = xkb_keysym_to_utf8(keysym, typed, sizeof typed);
        if (length > 1) text.append(typed, static_cast<std::size_t>(length - 1));
    }

    // Feeds the key's keysym to the compose state; true when that took the key (a dead key
    // begun or a sequence composed), false when the key types as it is. A sequence the key
    // does not continue gives its dead keys' own characters first, as desktops do.
    static bool Compose(xkb_compose_state* compose, xkb_keysym_t keysym,
                        std::vector<xkb_keysym_t>& pending, std::string& text) {
        if (xkb_compose_state_feed(compose, keysym) != XKB_COMPOSE_FEED_ACCEPTED) return false;
        switch (xkb_compose_state_get_status(compose)) {
            case XKB_COMPOSE_COMPOSING: pending.push_back(keysym); return true;
            case XKB_COMPOSE_COMPOSED: {
                char composed[64];
                const int length = xkb_compose_state_get_utf8(compose, composed, sizeof composed);
                if (length > 0 && static_cast<std::size_t>(length) < sizeof composed) {
                    text.append(composed, static_cast<std::size_t>(length));
                }
                xkb_compose_state_reset(compose);
                pending.clear();
                return true;
            }
            case XKB_COMPOSE_CANCELLED: {
                for (const xkb_keysym_t dead : pending) {
                    if (const char32_t spacing = xkb::DeadKeySpacing(dead); spacing != 0) {
                        text +=
                            common::Utf16ToUtf8(std::u16string(1, static_cast<char16_t>(spacing)));
                    }
                }
                pending.clear();
                xkb_compose_state_reset(compose);
                // The key may begin a sequence of its own (another dead key).
                return Compose(compose, keysym, pending, text);
            }
            case XKB_COMPOSE_NOTHING: break;
        }
        return false;
    }

    XkbPtr<xkb_keymap> keymap_;
    std::string name_;
    XkbPtr<xkb_compose_table> compose_;
    std::string note_;
    xkb_mod_index_t caps_;
    xkb_mod_index_t num_;
    xkb_mod_index_t ctrl_;
};

// The X server's keymap and its layout's name, when a local X display answers.
std::optional<DesktopLayout> X11Layout(const std::string& composeLocale) {
    const char* display = std::getenv("DISPLAY");
    // Only a local display: connecting to a remote one could wait on the network.
    if (display == nullptr || display[0] != ':') return std::nullopt;
    int screen = 0;
    const XkbPtr<xcb_connection_t> connection(xcb_connect(display, &screen));
    if (!connection || xcb_connection_has_error(connection.get()) != 0) return std::nullopt;
    if (xkb_x11_setup_xkb_extension(
            connection.get(), XKB_X11_MIN_MAJOR_XKB_VERSION, XKB_X11_MIN_MINOR_XKB_VERSION,
            XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS, nullptr, nullptr, nullptr, nullptr) == 0) {
        return std::nullopt;
    }
    const XkbPtr<xkb_context> context = NewContext();
    const std::int32_t device = xkb_x11_get_core_keyboard_device_id(connection.get());
    if (!context || device < 0) return std::nullopt;
    XkbPtr<xkb_keymap> keymap(xkb_x11_keymap_new_from_device(context.get(), connection.get(),
                                                             device, XKB_KEYMAP_COMPILE_NO_FLAGS));
    if (!keymap) return std::nullopt;

    DesktopLayout found;
    found.source = "the X server's keymap (" + std::string(display) + ")";
    xcb_screen_iterator_t roots = xcb_setup_roots_iterator(xcb_get_setup(connection.get()));
    for (int i = 0; i < screen && roots.rem > 0; ++i) xcb_screen_next(&roots);
    const char kAtom[] = "_XKB_RULES_NAMES";
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> atom(
        xcb_intern_atom_reply(connection.get(),
                              xcb_intern_atom(connection.get(), 1, sizeof kAtom - 1, kAtom),
                              nullptr),
        &std::free);
    if (atom && atom->atom != XCB_ATOM_NONE && roots.rem > 0) {
        std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> property(
            xcb_get_property_reply(connection.get(),
                                   xcb_get_property(connection.get(), 0, roots.data->root,
                                                    atom->atom, XCB_ATOM_STRING, 0, 1024),
                                   nullptr),
            &std::free);
        if (property) {
            const std::string_view value(
                static_cast<const char*>(xcb_get_property_value(property.get())),
                static_cast<std::size_t>(xcb_get_property_value_length(property.get())));
            if (auto name = xkb::ParseRulesNames(value)) found.name = *name;
        }
    }
    if (found.name.layout.empty()) {
        const char* description = xkb_keymap_layout_get_name(keymap.get(), 0);
        found.name.layout = description == nullptr ? "unnamed" : description;
    }
    std::string note;
    XkbPtr<xkb_compose_table> compose = LoadCompose(context.get(), composeLocale, note);
    found.keymap = std::make_unique<XkbLayout>(std::move(keymap), found.name.text(),
                                               std::move(compose), std::move(note));
    return found;
}

}  // namespace

LayoutNaming KeyboardLayoutNaming() { return {"LAYOUT[:VARIANT]", "fr, be, de:nodeadkeys", true}; }

LayoutLoad LoadKeyboardLayout(const LayoutName& name, const std::string& composeLocale) {
    LayoutLoad load;
    if (!xkb::IsLayoutWord(name.layout) ||
        (!name.variant.empty() && !xkb::IsLayoutWord(name.variant))) {
        load.error = "\"" + name.text() + "\" is no layout name (e.g. fr, be, de, fr:bepo)";
        return load;
    }
    const XkbPtr<xkb_context> context = NewContext();
    if (!context) {
        load.error = "libxkbcommon cannot start";
        return load;
    }
    xkb_rule_names names{};
    names.rules = "evdev";
    names.model = "pc105";
    names.layout = name.layout.c_str();
    names.variant = name.variant.empty() ? nullptr : name.variant.c_str();
    XkbPtr<xkb_keymap> keymap(
        xkb_keymap_new_from_names(context.get(), &names, XKB_KEYMAP_COMPILE_NO_FLAGS));
    if (!keymap) {
        load.error = "the layout \"" + name.text() +
                     "\" is not in the system's XKB data (/usr/share/X11/xkb, package xkb-data)";
        return load;
    }
    std::string note;
    XkbPtr<xkb_compose_table> compose = LoadCompose(context.get(), composeLocale, note);
    load.layout = std::make_unique<XkbLayout>(std::move(keymap), name.text(), std::move(compose),
                                              std::move(note));
    return load;
}

DesktopLayout FindDesktopLayout(const std::string& composeLocale) {
    if (auto x11 = X11Layout(composeLocale)) return std::move(*x11);
    DesktopLayout found;
    std::ifstream file(kDefaultKeyboardFile);
    std::string text;
    // The file is a few lines; more than 64 KiB is not it.
    constexpr std::size_t kMaxFile = std::size_t{64} * 1024;
    text.resize(kMaxFile);
    file.read(text.data(), static_cast<std::streamsize>(kMaxFile));
    text.resize(static_cast<std::size_t>(std::max<std::streamsize>(file.gcount(), 0)));
    if (auto name = xkb::ParseDefaultKeyboard(text)) {
        found.name = *name;
        found.source = kDefaultKeyboardFile;
    }
    return found;
}

}  // namespace orvane::platform
