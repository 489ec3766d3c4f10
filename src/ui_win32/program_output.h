// Where the window program's words go when they are not for its window: --help, --version, a
// wrong command line, an emulator description it cannot use. A program of the Windows subsystem
// has no console of its own.
#pragma once

#include <string>

namespace orvane::ui_win32 {

enum class Stream { Output, Error };

// `text` (lines ended by '\n') to the program's standard output or error when whoever started it
// gave it one that takes it (a redirection to a file, a pipe); otherwise to the console of the
// program that started it (a command prompt), when it has one; otherwise in a message box
// captioned "Orvane" (with the error icon for Stream::Error).
void Tell(Stream stream, const std::string& text);

// A failure the operator must see, however the program was started: on standard error when it
// takes it, and in a message box in any case.
void TellFailure(const std::string& text);

// A line for standard error when it takes it (a redirection, a pipe), and nowhere else.
void Note(const std::string& line);

}  // namespace orvane::ui_win32
