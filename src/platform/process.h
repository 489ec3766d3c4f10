// The process and its surroundings: whether a standard stream is a terminal, and the operator's
// interruptions (Ctrl-C, a termination request, a terminal or console window that closed).
// Each OS implements these in its folder under platform/.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace orvane::platform {

// The program's arguments after its name, as UTF-8 whatever the system's code page (Windows
// hands main() its arguments in the ANSI code page; they are read again as UTF-16 there).
std::vector<std::string> ProgramArguments(int argc, char** argv);

// True when the program runs in a console made for it alone, which closes when it ends (a
// console program started by a double-click on Windows): what it prints would flash past.
bool ConsoleClosesWithProgram();

enum class StandardStream { Input, Output, Error };
// True when the stream is an interactive terminal (where progress bars make sense, and where
// input is typed).
bool IsTerminal(StandardStream stream);

// How many characters a line of the terminal on `stream` holds; 0 when it is no terminal or
// does not say. Asked anew each time: a terminal window may be resized.
std::size_t TerminalColumns(StandardStream stream);

// The keys that end what is typed on a terminal's standard input, in a hint's words: "Ctrl-D"
// at the start of a line (POSIX), "Ctrl-Z Enter" (Windows).
const char* EndOfInputKeys();

// After this call the first interruption is only recorded: InterruptionStatus() tells it, and a
// command stops at its next safe point (never inside an exchange). A second one ends the process
// at once, after one line on stderr that says so, prefixed with `program`. Also makes a write to
// a closed pipe fail as an error (EPIPE) instead of killing the process, and a write beyond the
// file-size limit fail as an error too. Call once, early.
void CatchInterruptions(std::string_view program);

// 0 while no interruption came; otherwise the exit status it stands for (common/exit_status.h):
// 130 for Ctrl-C (SIGINT), 143 for a termination request (SIGTERM, a console's Ctrl-Break or
// close), 129 for a terminal that went away (SIGHUP). Safe to call from any thread.
int InterruptionStatus();

// An interruption this OS delivers: its exit status, and what the operator did, in the words
// of a help text's exit status list ("interrupted (Ctrl-C)") and of a manual's ("Interrupted by
// Ctrl-C (SIGINT)").
struct InterruptionKind {
    int status;
    const char* brief;
    const char* description;
};
// Every interruption InterruptionStatus() can report here, Ctrl-C first.
std::span<const InterruptionKind> InterruptionKinds();

// Ends the process the way the interruption would have ended it had nobody caught it, so the
// calling shell sees an interrupted program and stops its loop or script: the signal's default
// action is restored and the signal raised again (POSIX), or the process exits with
// InterruptionStatus() (Windows). Returns only when no interruption came. Flush output first.
void EndAsInterrupted();

}  // namespace orvane::platform
