// What orvane-cli prints, kept apart from main() so it can be tested without a process:
// argument checks, text lines, JSON documents and the terminal reporter.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "config/configuration_run.h"
#include "config/reporter.h"
#include "config/script_reader.h"
#include "link/device_table.h"

namespace orvane::cli {

// Documented exit statuses.
inline constexpr int kExitOk = 0;
inline constexpr int kExitLinkFailure = 1;  // the reader or the link failed
inline constexpr int kExitUsage = 2;        // usage error, or a script that cannot be used
inline constexpr int kExitNoReader = 3;     // no reader found, or none matches the selection

inline constexpr const char* kUdevRuleSource = "res/70-orvane.rules";
inline constexpr const char* kUdevRuleTarget = "/etc/udev/rules.d/70-orvane.rules";

int ExitStatusFor(config::RunOutcome outcome);
// "success", "link failure", "script error".
const char* OutcomeName(config::RunOutcome outcome);

// The key interval argument: decimal digits only, 0..255. nullopt for anything else
// (empty, signs, blanks, hex, out of range), so a typo never sends a surprising interval.
std::optional<std::uint8_t> ParseInterval(std::string_view text);

// A device name is a byte string; printable ASCII stays as it is, a backslash is doubled and
// every other byte is shown as \xNN, so a name never garbles the terminal or splits a line.
std::string EscapeName(std::string_view name);
// A device name as text for JSON: each byte is the low byte of a code unit of the reader's
// product string, so reading the bytes as Latin-1 gives the reader's own characters up to
// U+00FF ("Lesegerät" rather than a replacement character). "nameHex" keeps the exact bytes.
std::string NameAsUtf8(std::string_view name);
// "0x1009".
std::string Hex16(std::uint16_t value);

// The texts of a status line: CR LF (or a lone LF) separates lines; other CRs are dropped.
std::vector<std::string> StatusLines(const std::string& text);

// One reader of `list`: index, name, path, vendor ID, product ID, separated by TABs.
std::string FormatReaderLine(std::uint32_t index, const link::DeviceEntry& entry);
// Why an unopened reader is missing from the list, and the udev rule that fixes permissions.
std::vector<std::string> UnopenedLines(const link::UnopenedReader& reader);
nlohmann::json ListJson(const link::DeviceTable& table,
                        const std::vector<link::UnopenedReader>& unopened);

// "[#####     ] 3/10": `width` cells, filled in proportion to done / total.
std::string ProgressBar(std::size_t done, std::size_t total, std::size_t width = 30);

const char* KindName(config::ScriptLineKind kind);
// The exact request a SEND line's bytes become (ScriptWrite: E4 then the data), as hex.
std::string ScriptWriteHex(const std::vector<std::uint8_t>& data);
std::string FormatCheckText(const std::string& path, const config::ScriptCheck& check);
nlohmann::json CheckJson(const std::string& path, const config::ScriptCheck& check);

// One document per command; invalid UTF-8 (device names, script data) is replaced, never thrown.
std::string DumpJson(const nlohmann::json& document);

// Reporter for the terminal. With `echo`, status texts (one line per CR LF line) and messages
// are printed on `out` as they come; with `progress`, script writes draw a bar on `progress`.
// Everything is recorded as well, for --all outcome lines and --json.
class TerminalReporter : public config::Reporter {
public:
    TerminalReporter(std::ostream* echo, std::ostream* progress);

    void SetStatus(const std::string& text) override;
    void ShowMessage(const std::string& text) override;
    void Progress(std::size_t done, std::size_t total) override;

    const std::vector<std::string>& statuses() const { return statuses_; }
    const std::vector<std::string>& messages() const { return messages_; }

private:
    // A bar still drawing is ended before a line goes to the terminal, so lines stay whole.
    void EndBar();

    std::ostream* echo_;
    std::ostream* progress_;
    bool barOpen_ = false;
    std::vector<std::string> statuses_;
    std::vector<std::string> messages_;
};

// What a command on one reader came to, for --all and --json.
struct ReaderResult {
    std::uint32_t index = 0;
    std::string name;
    std::string path;
    config::RunOutcome outcome = config::RunOutcome::Success;
    std::vector<std::string> statuses;
    std::vector<std::string> messages;
};

// The outcome text of one run: its last message (the configuration run's verdict) or else
// its last status (the key interval command's). On failure the last status is added when it
// says more, e.g. "Config Failure! (Write script failure!)".
std::string OutcomeText(const ReaderResult& result);
// --all: "0\tName\tpath\tConfig Success!".
std::string FormatOutcomeLine(const ReaderResult& result);
nlohmann::json ResultJson(const ReaderResult& result);

}  // namespace orvane::cli
