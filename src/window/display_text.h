// Text a window shows from bytes it did not write: device names, identification texts, paths,
// reasons. A reader chooses its name and its identification, so neither may draw anything the
// window did not mean: line breaks, carriage returns, other control characters and
// direction overrides are shown escaped, never obeyed. Printable characters, accented letters
// included, stay readable. Pure functions; every result is UTF-8.
#pragma once

#include <string>
#include <string_view>

namespace orvane::window {

// A device name: its bytes are the low bytes of the reader's UTF-16 product string, so each
// byte is the character of that value (Latin-1). Escaped as ShownText says.
std::string NameText(std::string_view name);

// Bytes of unknown encoding (identification texts, paths, the OS's words): UTF-8 when they
// are valid UTF-8, otherwise one character per byte (Latin-1). Then escaped: a backslash is
// doubled; C0 and C1 control characters and DEL become \xNN (upper-case digits, as
// common::EscapeBytes writes bytes), the line and paragraph separators and the bidirectional
// formatting characters \uNNNN. One-to-one, so no two texts look alike.
std::string ShownText(std::string_view bytes);

// A status text from a command as the status line shows it. The command's one two-line text,
// `head` CR LF "Config Success!" (head: the identification the reader gave or, when it gave
// none, the name the command addressed it by), shows as two lines joined by '\n'; any other
// text is one line, its CR LF included, escaped with ShownText. So a reader whose
// identification holds CR LF "Config Success!" cannot make a line of its own.
std::string StatusText(std::string_view text, std::string_view head);

}  // namespace orvane::window
