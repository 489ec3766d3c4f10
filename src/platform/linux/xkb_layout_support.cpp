#include "platform/linux/xkb_layout_support.h"

#include <string>
#include <vector>

namespace orvane::platform::xkb {

namespace {

std::string_view FirstOfList(std::string_view list) { return list.substr(0, list.find(',')); }

std::string_view Trimmed(std::string_view text) {
    const std::size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) return {};
    const std::size_t last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

// The value of a shell assignment, without one pair of quotes around it.
std::string_view Unquoted(std::string_view value) {
    value = Trimmed(value);
    // The size test keeps a lone quote from counting as both the opening and the closing one.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front()) {
        return value.substr(1, value.size() - 2);
    }
    return value;
}

// Lists pair up by position: "fr,us" with ",intl" gives fr without a variant. A misspelt variant
// rejects the whole name.
std::optional<LayoutName> Named(std::string_view layout, std::string_view variant) {
    layout = FirstOfList(layout);
    variant = FirstOfList(variant);
    if (!IsLayoutWord(layout) || (!variant.empty() && !IsLayoutWord(variant))) return std::nullopt;
    return LayoutName{std::string(layout), std::string(variant)};
}

}  // namespace

char32_t DeadKeySpacing(std::uint32_t keysym) {
    // XKB's dead keysyms (xkbcommon-keysyms.h, dead_grave 0xFE50 onward) and their spacing
    // characters, as GTK shows them.
    struct Dead {
        std::uint32_t keysym;
        char32_t spacing;
    };
    constexpr Dead kDead[] = {
        {0xFE50, U'`'},      {0xFE51, U'\u00B4'}, {0xFE52, U'^'},      {0xFE53, U'~'},
        {0xFE54, U'\u00AF'}, {0xFE55, U'\u02D8'}, {0xFE56, U'\u02D9'}, {0xFE57, U'\u00A8'},
        {0xFE58, U'\u02DA'}, {0xFE59, U'\u02DD'}, {0xFE5A, U'\u02C7'}, {0xFE5B, U'\u00B8'},
        {0xFE5C, U'\u02DB'},
    };
    for (const Dead& dead : kDead) {
        if (dead.keysym == keysym) return dead.spacing;
    }
    return 0;
}

bool IsLayoutWord(std::string_view word) {
    if (word.empty() || word.size() > 64) return false;
    for (const char c : word) {
        // A ':' fails, so "fr:bepo" must be split before it gets here.
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                        (c >= '0' && c <= '9') || c == '_' || c == '-';
        if (!ok) return false;
    }
    return true;
}

std::optional<LayoutName> ParseDefaultKeyboard(std::string_view text) {
    std::string_view layout;
    std::string_view variant;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        const std::string_view line = Trimmed(text.substr(0, end));
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        // Later assignments replace earlier ones; a line starting with '#' does not match.
        if (line.starts_with("XKBLAYOUT=")) layout = Unquoted(line.substr(10));
        if (line.starts_with("XKBVARIANT=")) variant = Unquoted(line.substr(11));
    }
    return Named(layout, variant);
}

std::optional<LayoutName> ParseRulesNames(std::string_view property) {
    std::vector<std::string_view> fields;
    // Stops after the variant, so the options are not read.
    while (fields.size() < 4) {
        const std::size_t end = property.find('\0');
        fields.push_back(property.substr(0, end));
        if (end == std::string_view::npos) break;
        property.remove_prefix(end + 1);
    }
    // The variant may be missing, the layout may not.
    if (fields.size() < 3) return std::nullopt;
    return Named(fields[2], fields.size() > 3 ? fields[3] : std::string_view());
}

}  // namespace orvane::platform::xkb
