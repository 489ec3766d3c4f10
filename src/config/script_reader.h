// Script files: text of SEND, RECV and comment lines; each SEND line's hex data is one
// script write. Pure parsing here; file access is in Load only.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace orvane::config {

inline constexpr std::size_t kMaxScriptFileSize = 65535;  // bytes; larger files are refused
// Data bytes a SEND line may carry to a reader on a serial port: its request frame holds at
// most 253 bytes, the ScriptWrite command byte included.
inline constexpr std::size_t kMaxSerialScriptWriteData = 252;

enum class ScriptLineKind { Comment, Send, Recv, Other };

struct ScriptLine {
    ScriptLineKind kind = ScriptLineKind::Other;
    std::string data;  // the data text of a Send line (upper-cased); empty otherwise
};

// Decodes pairs of digit characters into bytes (value c - 0x30 below ':', else c - 0x37,
// modulo 256, so "1G" gives 0x20). Returns false, writing nothing, for an empty or odd-length
// text, or when the bytes would not fit `out`. On success sets count.
bool HexTextToBytes(std::string_view text, std::span<std::uint8_t> out, std::uint32_t& count);

class ScriptReader {
public:
    enum class LoadStatus { Ok, OpenFailed, ReadFailed, TooLarge };

    // Reads the whole file (read-only) and prepares the script text: a leading UTF-8
    // byte-order mark is skipped, content ends at the first NUL, every CR, blank and TAB is
    // removed. On failure the script is empty and the status says why. Never blocks: only a
    // regular file is opened (a FIFO, a device or a directory fails as OpenFailed at once).
    LoadStatus Load(const std::string& path);
    // The same from text already in memory (no size limit applied here beyond the caller's).
    void LoadText(std::string_view content);

    // Takes the next line off the script (in file order); false when none is left.
    bool NextLine(ScriptLine& line);

private:
    std::string text_;
    std::size_t pos_ = 0;  // lines are consumed by advancing, never by erasing the front
};

// A whole script read and checked before a run, so a bad script never half-configures a reader.
struct CheckedLine {
    std::uint32_t number = 0;  // 1-based line number in the file
    ScriptLineKind kind = ScriptLineKind::Other;
    std::string data;                 // Send: the data text
    std::vector<std::uint8_t> bytes;  // Send: the decoded data bytes
    bool error = false;               // an entry of ScriptCheck::errors names this line
};

struct ScriptIssue {
    std::uint32_t line = 0;  // 0 when about the whole file
    std::string message;     // plain English, e.g. "Script line 5: odd number of hex digits"
};

struct ScriptCheck {
    bool opened = false;            // false: the file could not be opened or read
    std::string openFailure;        // when not opened: why ("no such file", "not a regular
                                    // file", "permission denied", ...)
    std::vector<CheckedLine> lines; // every line, in order
    std::vector<ScriptIssue> errors;
    // e.g. data characters that are not hex digits, a NUL (the script ends before it: "byte 17
    // is NUL: the rest of the file is not read"), no SEND lines at all
    std::vector<ScriptIssue> warnings;
    bool ok() const { return opened && errors.empty(); }
    std::size_t sendCount() const;
};

ScriptCheck CheckScript(const std::string& path);

// Why the file at `path` cannot be used as a script ("no such file", "not a regular file",
// "permission denied", "larger than 65535 bytes", ...), or empty when it can be read whole.
// Reads it (at most one byte past the limit) and never blocks, as CheckScript.
std::string ScriptFileProblem(const std::string& path);
ScriptCheck CheckScriptText(std::string_view content);

// The SEND lines of a checked script that carry more data than a serial reader takes, one
// issue per line ("Script line 4: 253 data bytes, too long for a serial reader (at most 252)").
std::vector<ScriptIssue> SerialLimitIssues(const ScriptCheck& check);

}  // namespace orvane::config
