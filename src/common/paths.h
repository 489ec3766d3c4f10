// File names as the rest of Orvane holds them (UTF-8 text from arguments, JSON and the window)
// turned into what the standard library opens. Pure.
#pragma once

#include <filesystem>
#include <string_view>

namespace orvane::common {

// The path named by UTF-8 `text`. Where the system's paths are UTF-16 (Windows) it is built
// from the text's code points, so every character reaches the file system, while a path built
// from a std::string would pass through the ANSI code page and lose what that cannot spell.
// Where paths are bytes (POSIX) the bytes are kept as they are, UTF-8 or not, since a file
// name there need not be UTF-8. Text that is not UTF-8 names no file where paths are UTF-16:
// the path is empty. Never throws (beyond running out of memory).
std::filesystem::path PathFromUtf8(std::string_view text);

}  // namespace orvane::common
