#include "common/paths.h"

#include <string>
#include <type_traits>

#include "common/unicode.h"

namespace orvane::common {

std::filesystem::path PathFromUtf8(std::string_view text) {
    using Native = std::filesystem::path::value_type;
    if constexpr (std::is_same_v<Native, char>) {
        return std::filesystem::path(std::string(text));
    } else {
        // A std::u8string source is read as UTF-8, which libstdc++ throws on when it is not:
        // checked first.
        if (!Utf8ToUtf16(text)) return {};
        return std::filesystem::path(std::u8string(text.begin(), text.end()));
    }
}

}  // namespace orvane::common
