#include "config/script_reader.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "common/hex.h"
#include "common/paths.h"
#include "config/device_commands.h"
#include "config/status_texts.h"

namespace orvane::config {

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr const char* kTextTooLarge = "Script file is larger than 65535 bytes";
constexpr const char* kWarningNoSendLines =
    "no SEND lines: only ScriptBegin and ScriptEnd will be sent";

// Only ASCII a-z are folded. Bytes above 0x7F are left as they are: a script is ASCII text,
// and guessing a code page for anything else would make the same file read differently on
// different machines.
char UpperAscii(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

bool IsHexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
}

// A digit character's value: c - 0x30 below ':', else c - 0x37, modulo 256. Characters that
// are not hex digits still give a value ("G" 16, "/" 255) rather than an error.
std::uint8_t DigitValue(char c) {
    const auto u = static_cast<std::uint8_t>(c);
    return static_cast<std::uint8_t>(u < 0x3A ? u - 0x30 : u - 0x37);
}

// The keyword test on the upper-cased line, without copying it.
bool StartsWithKeyword(std::string_view line, std::string_view keyword) {
    if (line.size() < keyword.size()) return false;
    for (std::size_t i = 0; i < keyword.size(); ++i) {
        if (UpperAscii(line[i]) != keyword[i]) return false;
    }
    return true;
}

// Reads a script file read-only, at most one byte more than a script may hold: enough to
// tell that a file is too large without trusting a size the file system reports, and never
// more than the buffer takes. Only a regular file is opened, so a FIFO or a device never makes
// the read wait for a writer; `why` says what stood in the way.
// Opens a script file read-only, only when it is a regular file, so a FIFO or a device never
// makes the open wait for a writer; `why` says what stood in the way.
// `path` is UTF-8 on every system (common::PathFromUtf8).
std::ifstream OpenScriptFile(const std::string& path, std::string& why) {
    const std::filesystem::path name = common::PathFromUtf8(path);
    std::error_code error;
    const auto status = std::filesystem::status(name, error);
    if (error || !std::filesystem::exists(status)) {
        why = "no such file";
        return {};
    }
    if (!std::filesystem::is_regular_file(status)) {
        why = "not a regular file";
        return {};
    }
    errno = 0;
    std::ifstream file(name, std::ios::binary);
    if (!file.is_open()) {
        why = errno == EACCES || errno == EPERM ? "permission denied"
              : errno != 0                      ? std::strerror(errno)
                                                : "cannot be opened";
    }
    return file;
}

// Reads a script file read-only, at most one byte more than a script may hold: enough to
// tell that a file is too large without trusting a size the file system reports, and never
// more than the buffer takes.
ScriptReader::LoadStatus ReadScriptFile(const std::string& path, std::string& content,
                                        std::string& why) {
    content.clear();
    std::ifstream file = OpenScriptFile(path, why);
    if (!file.is_open()) return ScriptReader::LoadStatus::OpenFailed;

    std::string buffer(kMaxScriptFileSize + 1, '\0');
    std::size_t total = 0;
    while (total < buffer.size()) {
        file.read(buffer.data() + total, static_cast<std::streamsize>(buffer.size() - total));
        const auto got = static_cast<std::size_t>(file.gcount());
        if (got == 0) break;
        total += got;
    }
    if (file.bad()) {
        why = "read error";
        return ScriptReader::LoadStatus::ReadFailed;
    }
    if (total > kMaxScriptFileSize) return ScriptReader::LoadStatus::TooLarge;
    buffer.resize(total);
    content = std::move(buffer);
    return ScriptReader::LoadStatus::Ok;
}

std::string LineMessage(std::uint32_t number, const std::string& what) {
    return "Script line " + std::to_string(number) + ": " + what;
}

std::string CharacterName(char c) {
    const auto u = static_cast<unsigned char>(c);
    if (u > 0x20 && u < 0x7F) return std::string("'") + c + "'";
    return "byte 0x" + common::HexByte(u);
}

}  // namespace

bool HexTextToBytes(std::string_view text, std::span<std::uint8_t> out, std::uint32_t& count) {
    const std::size_t n = text.size();
    if (n == 0 || n % 2 != 0 || n / 2 > out.size()) return false;
    for (std::size_t i = 0; i < n / 2; ++i) {
        const auto high = DigitValue(UpperAscii(text[2 * i]));
        const auto low = DigitValue(UpperAscii(text[2 * i + 1]));
        out[i] = static_cast<std::uint8_t>(high * 16 + low);
    }
    count = static_cast<std::uint32_t>(n / 2);
    return true;
}

ScriptReader::LoadStatus ScriptReader::Load(const std::string& path) {
    std::string content;
    std::string why;
    const LoadStatus status = ReadScriptFile(path, content, why);
    if (status != LoadStatus::Ok) {
        text_.clear();
        pos_ = 0;
        return status;
    }
    LoadText(content);
    return LoadStatus::Ok;
}

void ScriptReader::LoadText(std::string_view content) {
    content = content.substr(0, content.find('\0'));
    // A byte-order mark would otherwise glue itself to the first line and hide its keyword.
    if (content.starts_with(kByteOrderMark)) content.remove_prefix(kByteOrderMark.size());

    // CR, blank and TAB vanish everywhere, inside lines too; LF stays, so line numbers are
    // still the file's physical lines.
    text_.clear();
    text_.reserve(content.size());
    for (const char c : content) {
        if (c != '\r' && c != ' ' && c != '\t') text_.push_back(c);
    }
    pos_ = 0;
}

bool ScriptReader::NextLine(ScriptLine& line) {
    if (pos_ >= text_.size()) return false;

    const std::size_t lf = text_.find('\n', pos_);
    const std::size_t end = (lf == std::string::npos) ? text_.size() : lf;
    const std::string_view raw(text_.data() + pos_, end - pos_);
    pos_ = (lf == std::string::npos) ? text_.size() : lf + 1;

    line.data.clear();
    // The comment test comes before upper-casing and before any keyword test.
    if (raw.starts_with("//")) {
        line.kind = ScriptLineKind::Comment;
        return true;
    }

    if (StartsWithKeyword(raw, "SEND")) {
        line.kind = ScriptLineKind::Send;
        // Character 4 is a separator of any kind, dropped unread.
        if (raw.size() > 5) {
            line.data.assign(raw.substr(5));
            std::transform(line.data.begin(), line.data.end(), line.data.begin(), UpperAscii);
        }
    } else if (StartsWithKeyword(raw, "RECV")) {
        line.kind = ScriptLineKind::Recv;
    } else {
        line.kind = ScriptLineKind::Other;
    }
    return true;
}

std::size_t ScriptCheck::sendCount() const {
    return static_cast<std::size_t>(std::count_if(lines.begin(), lines.end(), [](const CheckedLine& l) {
        return l.kind == ScriptLineKind::Send;
    }));
}

ScriptCheck CheckScriptText(std::string_view content) {
    ScriptCheck check;
    check.opened = true;
    if (content.size() > kMaxScriptFileSize) {
        check.errors.push_back({0, kTextTooLarge});
        return check;
    }

    ScriptReader reader;
    reader.LoadText(content);
    ScriptLine line;
    std::uint32_t number = 0;
    while (reader.NextLine(line)) {
        ++number;
        CheckedLine checked;
        checked.number = number;
        checked.kind = line.kind;
        if (line.kind == ScriptLineKind::Send) {
            checked.data = line.data;
            const std::size_t digits = line.data.size();
            std::string problem;
            if (digits == 0) {
                problem = "SEND line has no data";
            } else if (digits % 2 != 0) {
                problem = "odd number of hex digits";
            } else if (digits / 2 > kMaxScriptWriteData) {
                problem = "more than 255 data bytes (" + std::to_string(digits / 2) + ")";
            }
            if (!problem.empty()) {
                checked.error = true;
                check.errors.push_back({number, LineMessage(number, problem)});
            } else {
                std::array<std::uint8_t, kMaxScriptWriteData> bytes{};
                std::uint32_t count = 0;
                HexTextToBytes(line.data, bytes, count);
                checked.bytes.assign(bytes.begin(), bytes.begin() + count);
            }
            // Characters that are not hex digits still decode by the digit rule, so they are
            // only worth a warning: once per character per line.
            std::array<bool, 256> seen{};
            for (const char c : line.data) {
                const auto u = static_cast<unsigned char>(c);
                if (IsHexDigit(c) || seen[u]) continue;
                seen[u] = true;
                check.warnings.push_back(
                    {number, LineMessage(number, CharacterName(c) + " is not a hex digit")});
            }
        }
        check.lines.push_back(std::move(checked));
    }
    // Both are loadable, as they always were, but rarely what was meant.
    if (const std::size_t nul = content.find('\0'); nul != std::string_view::npos) {
        const auto line = static_cast<std::uint32_t>(
            std::count(content.begin(), content.begin() + nul, '\n') + 1);
        check.warnings.push_back({line, "byte " + std::to_string(nul + 1) +
                                            " is NUL: the rest of the file is not read"});
    }
    if (check.sendCount() == 0) check.warnings.push_back({0, kWarningNoSendLines});
    return check;
}

ScriptCheck CheckScript(const std::string& path) {
    std::string content;
    std::string why;
    switch (ReadScriptFile(path, content, why)) {
    case ScriptReader::LoadStatus::Ok:
        return CheckScriptText(content);
    case ScriptReader::LoadStatus::TooLarge: {
        ScriptCheck check;
        check.opened = true;
        check.errors.push_back({0, kTextTooLarge});
        return check;
    }
    case ScriptReader::LoadStatus::OpenFailed:
    case ScriptReader::LoadStatus::ReadFailed:
        break;
    }
    ScriptCheck check;
    check.opened = false;
    check.openFailure = why;
    check.errors.push_back({0, kTextOpenFileFailure});
    return check;
}

std::string ScriptFileProblem(const std::string& path) {
    std::string content;
    std::string why;
    switch (ReadScriptFile(path, content, why)) {
        case ScriptReader::LoadStatus::Ok: return {};
        case ScriptReader::LoadStatus::TooLarge:
            return "larger than " + std::to_string(kMaxScriptFileSize) + " bytes";
        case ScriptReader::LoadStatus::OpenFailed:
        case ScriptReader::LoadStatus::ReadFailed: break;
    }
    return why;
}

std::vector<ScriptIssue> SerialLimitIssues(const ScriptCheck& check) {
    std::vector<ScriptIssue> issues;
    for (const CheckedLine& line : check.lines) {
        if (line.kind != ScriptLineKind::Send || line.bytes.size() <= kMaxSerialScriptWriteData) {
            continue;
        }
        issues.push_back({line.number,
                          LineMessage(line.number, std::to_string(line.bytes.size()) +
                                                       " data bytes, too long for a serial reader "
                                                       "(at most " +
                                                       std::to_string(kMaxSerialScriptWriteData) +
                                                       ")")});
    }
    return issues;
}

}  // namespace orvane::config
