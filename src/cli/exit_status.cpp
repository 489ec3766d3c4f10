#include "cli/exit_status.h"

#include <algorithm>
#include <cctype>
#include <span>
#include <vector>

#include "platform/process.h"

namespace orvane::cli {

namespace {

// Whom a meaning is said for: a bit per command, and one for the program as a whole (the main
// help, and the manual's first sentence for the status).
using Scope = unsigned;
constexpr Scope Bit(Command command) { return 1U << static_cast<unsigned>(command); }
constexpr Scope kProgram = 1U << 8;
constexpr Scope kList = Bit(Command::List);
constexpr Scope kCheck = Bit(Command::Check);
constexpr Scope kWatch = Bit(Command::Watch);
constexpr Scope kTestRead = Bit(Command::TestRead);
// set-interval and load say what the program says.
constexpr Scope kLikeProgram = kProgram | Bit(Command::SetInterval) | Bit(Command::Load);
// The commands an interruption stops between two exchanges (list and check end too soon).
constexpr Scope kInterruptible = kLikeProgram | kWatch | kTestRead;

struct Meaning {
    int status;
    Scope scope;
    const char* brief;   // as the help's footer says it
    const char* detail;  // what the manual adds, or ""
};

// The table. A command's footer lists the rows that name it, in this order.
constexpr Meaning kMeanings[] = {
    {kExitOk, kLikeProgram, "success", ""},
    {kExitOk, kList, "readers listed", ""},
    {kExitOk, kCheck, "the script is loadable", ""},
    {kExitOk, kWatch, "every reader was configured", ""},
    {kExitOk, kTestRead, "every card was read", ""},
    {kExitFailure, kLikeProgram, "the reader or link failed",
     " (for example \"Config Failure!\", or a serial port that cannot be opened), or the output "
     "could not be written"},
    {kExitFailure, kList | kCheck, "the output could not be written", ""},
    {kExitFailure, kWatch, "any failed, or the log lost a record, or the output went away", ""},
    {kExitFailure, kTestRead,
     "no card was tapped in time, or the reader's keyboard could not be found or read", ""},
    {kExitUsage, kLikeProgram | kWatch, "usage or script error",
     " (bad arguments, N outside 0..255, a malformed --simulate file, or a script that cannot "
     "be used); nothing is sent"},
    {kExitUsage, kList | kTestRead, "usage error", ""},
    {kExitUsage, kCheck, "the script is not loadable, or a usage error", ""},
    {kExitNoReader, kLikeProgram | kTestRead, "no reader found, or none matches --device/--path",
     ""},
    {kExitNoReader, kList, "no reader found", ""},
};

// What every interruption does, for the manual.
constexpr const char* kInterruptionDetail =
    "The command stops before its next exchange, never inside one, and sends no ScriptEnd; the "
    "reader may hold an unfinished script. The program ends as interrupted, so a shell loop or "
    "script around it stops too.";
// Said after the statuses where a load may be cut short.
constexpr Scope kUnfinishedScriptScope = kProgram | Bit(Command::Load);
constexpr const char* kUnfinishedScript =
    "An interrupted load may leave an unfinished script in the reader.";

Scope ScopeOf(std::optional<Command> command) { return command ? Bit(*command) : kProgram; }

// Joins a status to the first word of its meaning: no line breaks between them.
constexpr char kNoBreak = '\x1f';

// `text` in lines of at most `width` columns, broken at blanks (never at kNoBreak, which ends up
// a blank too).
std::string Wrapped(const std::string& text, std::size_t width) {
    std::string out;
    std::size_t lineStart = 0;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find(' ', start);
        if (end == std::string::npos) end = text.size();
        const std::string word = text.substr(start, end - start);
        if (out.size() > lineStart && out.size() - lineStart + 1 + word.size() > width) {
            out += '\n';
            lineStart = out.size();
        } else if (out.size() > lineStart) {
            out += ' ';
        }
        out += word;
        start = end + 1;
    }
    std::replace(out.begin(), out.end(), kNoBreak, ' ');
    return out;
}

std::string Capitalized(std::string text) {
    if (!text.empty()) {
        text[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
    }
    return text;
}

// "list, check": the commands of `scope`.
std::string CommandsOf(Scope scope) {
    std::string names;
    for (const Command command : {Command::List, Command::SetInterval, Command::Load,
                                  Command::Check, Command::Watch, Command::TestRead}) {
        if ((scope & Bit(command)) == 0) continue;
        names += (names.empty() ? "" : ", ") + std::string(CommandName(command));
    }
    return names;
}

// The manual's words for one status: the program's meaning, then each command's own.
std::string Described(int status) {
    std::string text;
    for (const Meaning& meaning : kMeanings) {
        if (meaning.status != status) continue;
        const std::string sentence =
            (meaning.scope & kProgram) != 0
                ? Capitalized(meaning.brief) + meaning.detail + "."
                : CommandsOf(meaning.scope) + ": " + meaning.brief + meaning.detail + ".";
        text += (text.empty() ? "" : " ") + sentence;
    }
    return text;
}

}  // namespace

int ExitStatusFor(config::RunOutcome outcome) {
    switch (outcome) {
    case config::RunOutcome::Success: return kExitOk;
    case config::RunOutcome::LinkFailure: return kExitFailure;
    case config::RunOutcome::ScriptError: return kExitUsage;
    case config::RunOutcome::Interrupted: return kExitInterrupted;
    }
    return kExitFailure;
}

const char* OutcomeName(config::RunOutcome outcome) {
    switch (outcome) {
    case config::RunOutcome::Success: return "success";
    case config::RunOutcome::LinkFailure: return "link failure";
    case config::RunOutcome::ScriptError: return "script error";
    case config::RunOutcome::Interrupted: return "interrupted";
    }
    return "link failure";
}

std::string ExitStatusFooter(std::optional<Command> command) {
    const Scope scope = ScopeOf(command);
    std::vector<std::string> items;
    for (const Meaning& meaning : kMeanings) {
        if ((meaning.scope & scope) != 0) {
            items.push_back(std::to_string(meaning.status) + kNoBreak + meaning.brief);
        }
    }
    if ((kInterruptible & scope) != 0) {
        for (const platform::InterruptionKind& kind : platform::InterruptionKinds()) {
            items.push_back(std::to_string(kind.status) + kNoBreak + kind.brief);
        }
    }
    std::string text = "Exit status:";
    for (std::size_t i = 0; i < items.size(); ++i) {
        text += " " + items[i] + (i + 1 < items.size() ? ";" : ".");
    }
    if ((kUnfinishedScriptScope & scope) != 0) text += std::string(" ") + kUnfinishedScript;
    return Wrapped(text, 80);
}

std::string ExitStatusData() {
    std::string data;
    std::vector<int> listed;
    for (const Meaning& meaning : kMeanings) {
        if (std::find(listed.begin(), listed.end(), meaning.status) != listed.end()) continue;
        listed.push_back(meaning.status);
        data += std::to_string(meaning.status) + '\t' + Described(meaning.status) + '\n';
    }
    const std::span<const platform::InterruptionKind> kinds = platform::InterruptionKinds();
    for (std::size_t i = 0; i < kinds.size(); ++i) {
        data += std::to_string(kinds[i].status) + '\t' + kinds[i].description +
                (i == 0 ? std::string(". ") + kInterruptionDetail
                        : ", as for " + std::to_string(kinds[0].status) + ".") +
                '\n';
    }
    return data;
}

}  // namespace orvane::cli
