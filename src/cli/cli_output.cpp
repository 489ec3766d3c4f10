/*
 * Turns readers, script checks and command outcomes into the text lines and JSON documents that
 * the command-line tool prints. The formatting functions hold no state: they build strings from
 * what they are given, pass names through EscapeName for text or NameAsUtf8 for JSON, and render a
 * SEND line's request with the core's own builder. TerminalReporter is the stateful part: it
 * records statuses and messages while a run goes on and echoes them if asked. Those records then
 * fill a ReaderResult, from which OutcomeText, FormatOutcomeLine and ResultJson report the run
 * once it has ended.
 */
#include "cli/cli_output.h"

#include <algorithm>
#include <cstdio>
#include <ostream>

#include "config/device_commands.h"
#include "link/command_buffer.h"
#include "platform/tracing.h"

namespace orvane::cli {

int ExitStatusFor(config::RunOutcome outcome) {
    switch (outcome) {
    case config::RunOutcome::Success: return kExitOk;
    case config::RunOutcome::LinkFailure: return kExitLinkFailure;
    case config::RunOutcome::ScriptError: return kExitUsage;
    }
    // The switch has no default, so a compiler can warn when an enumerator is added. A value
    // outside the enumeration counts as a failure, not as success.
    return kExitLinkFailure;
}

const char* OutcomeName(config::RunOutcome outcome) {
    switch (outcome) {
    case config::RunOutcome::Success: return "success";
    case config::RunOutcome::LinkFailure: return "link failure";
    case config::RunOutcome::ScriptError: return "script error";
    }
    return "link failure";
}

std::optional<std::uint8_t> ParseInterval(std::string_view text) {
    if (text.empty()) return std::nullopt;
    unsigned value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        // A new digit is added to at most 255, so value stays at or below 2559 before the check.
        // "256" is refused at its third digit, while "007" passes as 7.
        value = value * 10 + static_cast<unsigned>(c - '0');
        if (value > 255) return std::nullopt;  // also stops long digit strings from overflowing
    }
    return static_cast<std::uint8_t>(value);
}

// Doubling the backslash keeps the result unambiguous: a name that holds the four characters \x41
// comes out as \\x41, while a real tab byte comes out as \x09.
std::string EscapeName(std::string_view name) {
    std::string out;
    out.reserve(name.size());
    for (char c : name) {
        // Where char is signed, a byte from 0x80 up would be negative and print as eight hex
        // digits; the unsigned value keeps it at two.
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\\') {
            out += "\\\\";
        } else if (byte >= 0x20 && byte < 0x7F) {
            out += c;
        } else {
            // Backslash, x, two digits and the terminating NUL make exactly five.
            char hex[5];
            std::snprintf(hex, sizeof hex, "\\x%02X", byte);
            out += hex;
        }
    }
    return out;
}

std::string Hex16(std::uint16_t value) {
    // "0x", four digits and the terminating NUL make seven; a 16-bit value cannot need more
    // digits.
    char text[7];
    std::snprintf(text, sizeof text, "0x%04x", static_cast<unsigned>(value));
    return text;
}

std::vector<std::string> StatusLines(const std::string& text) {
    // Starting with one empty line keeps back() valid and makes an empty text one empty line.
    // "a\r\nb" gives "a" and "b"; a final newline leaves an empty last line.
    std::vector<std::string> lines(1);
    for (char c : text) {
        if (c == '\n') {
            lines.emplace_back();
        } else if (c != '\r') {
            lines.back() += c;
        }
    }
    return lines;
}

// Escaping turns a tab inside the name or path into \x09, so a line always splits into five
// fields.
std::string FormatReaderLine(std::uint32_t index, const link::DeviceEntry& entry) {
    return std::to_string(index) + '\t' + EscapeName(entry.name) + '\t' + EscapeName(entry.path) +
           '\t' + Hex16(entry.vendorId) + '\t' + Hex16(entry.productId);
}

namespace {

const char* OpenErrorName(platform::OpenErrorKind kind) {
    switch (kind) {
    case platform::OpenErrorKind::None: return "none";
    case platform::OpenErrorKind::Gone: return "gone";
    case platform::OpenErrorKind::PermissionDenied: return "permission denied";
    case platform::OpenErrorKind::Other: return "other";
    }
    return "other";
}

std::string UdevHint() {
    return std::string("install the udev rule: sudo cp ") + kUdevRuleSource + ' ' +
           kUdevRuleTarget +
           " && sudo udevadm control --reload-rules && sudo udevadm trigger";
}

}  // namespace

// Gives two lines: what happened, then the remedy. The reader's own message is preferred, and the
// error kind stands in when that is empty. The udev advice is stated outright only for
// PermissionDenied and is conditional for every other kind.
std::vector<std::string> UnopenedLines(const link::UnopenedReader& reader) {
    std::string first = "Found a reader at " + EscapeName(reader.path) + " but could not open it";
    if (!reader.message.empty()) {
        first += ": " + reader.message;
    } else {
        first += std::string(" (") + OpenErrorName(reader.error) + ")";
    }
    std::vector<std::string> lines{first};
    if (reader.error == platform::OpenErrorKind::PermissionDenied) {
        lines.push_back("  This user may not open it; " + UdevHint() +
                        " (then replug the reader).");
    } else {
        lines.push_back("  If this is a permission problem, " + UdevHint() + ".");
    }
    return lines;
}

// Bytes below 0x80 are copied and the others become a two-byte UTF-8 sequence: 0xE4 gives 0xC0|3
// and 0x80|0x24, that is C3 A4. The result is valid UTF-8 for every input, at most twice as long.
std::string NameAsUtf8(std::string_view name) {
    std::string text;
    text.reserve(name.size() * 2);
    for (const char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80) {
            text.push_back(c);
        } else {
            text.push_back(static_cast<char>(0xC0 | (byte >> 6)));
            text.push_back(static_cast<char>(0x80 | (byte & 0x3F)));
        }
    }
    return text;
}

nlohmann::json ListJson(const link::DeviceTable& table,
                        const std::vector<link::UnopenedReader>& unopened) {
    nlohmann::json readers = nlohmann::json::array();
    // The second bound keeps the index within the table's slots even if count is larger.
    for (std::uint32_t i = 0; i < table.count && i < link::DeviceTable::kSlots; ++i) {
        const link::DeviceEntry& entry = table.entries[i];
        readers.push_back({
            {"index", i},
            {"name", NameAsUtf8(entry.name)},
            {"nameHex",
             platform::HexBytes({reinterpret_cast<const std::uint8_t*>(entry.name.data()),
                                 entry.name.size()})},
            {"path", entry.path},
            {"vendorId", entry.vendorId},
            {"productId", entry.productId},
        });
    }
    nlohmann::json unopenedJson = nlohmann::json::array();
    for (const link::UnopenedReader& reader : unopened) {
        // The rule's paths go into each entry whatever the error kind, so a consumer decides for
        // itself whether they apply.
        unopenedJson.push_back({
            {"path", reader.path},
            {"error", OpenErrorName(reader.error)},
            {"message", reader.message},
            {"udevRule", kUdevRuleSource},
            {"udevRuleInstallPath", kUdevRuleTarget},
        });
    }
    nlohmann::json document = {{"readers", readers}, {"unopened", unopenedJson}};
    // The "error" key exists only when no reader is listed; readers that could not be opened do
    // not prevent it.
    if (readers.empty()) document["error"] = config::kTextNoDevice;
    return document;
}

std::string ProgressBar(std::size_t done, std::size_t total, std::size_t width) {
    // Clamping done to total keeps filled at or below width, so the subtraction for the blanks
    // cannot wrap around. A total of 0 shows a full bar instead of dividing by zero; 1 of 7 at
    // width 30 fills 30/7 = 4 cells.
    const std::size_t shown = std::min(done, total);
    const std::size_t filled = total == 0 ? width : shown * width / total;
    return '[' + std::string(filled, '#') + std::string(width - filled, ' ') + "] " +
           std::to_string(shown) + '/' + std::to_string(total);
}

const char* KindName(config::ScriptLineKind kind) {
    switch (kind) {
    case config::ScriptLineKind::Comment: return "Comment";
    case config::ScriptLineKind::Send: return "Send";
    case config::ScriptLineKind::Recv: return "Recv";
    case config::ScriptLineKind::Other: return "Other";
    }
    return "Other";
}

std::string ScriptWriteHex(const std::vector<std::uint8_t>& data) {
    // Built by the core's own builder, so check shows what load would send.
    link::CommandBuffer buffer{};
    const std::uint32_t length = config::BuildScriptWrite(buffer, data);
    // Length 0 means the builder made no request, which is shown as an empty string.
    if (length == 0) return {};
    return platform::HexBytes({buffer.data(), length});
}

namespace {

bool HasErrorOnLine(const config::ScriptCheck& check, std::uint32_t line) {
    return std::any_of(check.errors.begin(), check.errors.end(),
                       [line](const config::ScriptIssue& issue) { return issue.line == line; });
}

std::string Plural(std::size_t n, const char* word) {
    return std::to_string(n) + ' ' + word + (n == 1 ? "" : "s");
}

}  // namespace

std::string FormatCheckText(const std::string& path, const config::ScriptCheck& check) {
    std::string out;
    for (const config::CheckedLine& line : check.lines) {
        out += "line " + std::to_string(line.number) + ": " + KindName(line.kind);
        if (line.kind == config::ScriptLineKind::Send) {
            // A request is shown only for a SEND line that has bytes and no error reported under
            // its number. CheckJson uses the same test for its "request", so the two must change
            // together.
            if (HasErrorOnLine(check, line.number) || line.bytes.empty()) {
                out += "  (not sendable)";
            } else {
                out += "  " + ScriptWriteHex(line.bytes);
            }
        }
        out += '\n';
    }
    for (const config::ScriptIssue& issue : check.errors) out += "error: " + issue.message + '\n';
    for (const config::ScriptIssue& issue : check.warnings) {
        out += "warning: " + issue.message + '\n';
    }
    // The summary always closes the output, after the lines, errors and warnings, even when the
    // script is empty.
    out += EscapeName(path) + ": " + Plural(check.sendCount(), "SEND line") + ", " +
           Plural(check.errors.size(), "error") + ", " + Plural(check.warnings.size(), "warning") +
           (check.ok() ? "" : "; not loadable") + '\n';
    return out;
}

// Only SEND lines carry "data" and "request"; a null request marks a line that cannot be sent,
// where the text form says "(not sendable)".
nlohmann::json CheckJson(const std::string& path, const config::ScriptCheck& check) {
    nlohmann::json lines = nlohmann::json::array();
    for (const config::CheckedLine& line : check.lines) {
        nlohmann::json item = {{"line", line.number}, {"kind", KindName(line.kind)}};
        if (line.kind == config::ScriptLineKind::Send) {
            item["data"] = line.data;
            if (!HasErrorOnLine(check, line.number) && !line.bytes.empty()) {
                item["request"] = ScriptWriteHex(line.bytes);
            } else {
                item["request"] = nullptr;
            }
        }
        lines.push_back(std::move(item));
    }
    auto issues = [](const std::vector<config::ScriptIssue>& list) {
        nlohmann::json out = nlohmann::json::array();
        for (const config::ScriptIssue& issue : list) {
            out.push_back({{"line", issue.line}, {"message", issue.message}});
        }
        return out;
    };
    return {
        {"script", path},
        {"ok", check.ok()},
        {"sendLines", check.sendCount()},
        {"lines", lines},
        {"errors", issues(check.errors)},
        {"warnings", issues(check.warnings)},
    };
}

std::string DumpJson(const nlohmann::json& document) {
    return document.dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
}

// Either stream may be null, which turns that kind of output off. The pointers are only kept, so
// the streams must outlive the reporter.
TerminalReporter::TerminalReporter(std::ostream* echo, std::ostream* progress)
    : echo_(echo), progress_(progress) {}

void TerminalReporter::EndBar() {
    if (barOpen_ && progress_ != nullptr) *progress_ << '\n';
    barOpen_ = false;
}

void TerminalReporter::SetStatus(const std::string& text) {
    // Recorded before the null check, and as one unsplit text, so a run without echo still has its
    // statuses to report.
    statuses_.push_back(text);
    if (echo_ == nullptr) return;
    EndBar();
    for (const std::string& line : StatusLines(text)) *echo_ << EscapeName(line) << '\n';
    echo_->flush();
}

void TerminalReporter::ShowMessage(const std::string& text) {
    messages_.push_back(text);
    if (echo_ == nullptr) return;
    EndBar();
    for (const std::string& line : StatusLines(text)) {
        *echo_ << "Message: " << EscapeName(line) << '\n';
    }
    echo_->flush();
}

void TerminalReporter::Progress(std::size_t done, std::size_t total) {
    // Without a total there is no proportion to draw, so nothing is printed and an open bar stays
    // as it is.
    if (progress_ == nullptr || total == 0) return;
    *progress_ << '\r' << ProgressBar(done, total);
    // The leading carriage return redraws the bar in place. It stays open until done reaches
    // total, when the newline closes it here and EndBar has nothing left to do.
    barOpen_ = done < total;
    if (!barOpen_) *progress_ << '\n';
    progress_->flush();
}

std::string OutcomeText(const ReaderResult& result) {
    std::string text;
    if (!result.messages.empty()) {
        text = result.messages.back();
    } else if (!result.statuses.empty()) {
        text = result.statuses.back();
    } else {
        text = OutcomeName(result.outcome);
    }
    // When the text is itself the last status, the comparison keeps it from appearing twice.
    if (result.outcome != config::RunOutcome::Success && !result.statuses.empty() &&
        result.statuses.back() != text) {
        text += " (" + result.statuses.back() + ")";
    }
    // Joins the lines with single spaces, so "a\r\nb" becomes "a b" and the outcome stays on one
    // line.
    std::string flat;
    for (const std::string& line : StatusLines(text)) flat += (flat.empty() ? "" : " ") + line;
    return flat;
}

std::string FormatOutcomeLine(const ReaderResult& result) {
    return std::to_string(result.index) + '\t' + EscapeName(result.name) + '\t' +
           EscapeName(result.path) + '\t' + EscapeName(OutcomeText(result));
}

nlohmann::json ResultJson(const ReaderResult& result) {
    return {
        {"index", result.index},
        {"name", NameAsUtf8(result.name)},
        {"path", result.path},
        {"outcome", OutcomeName(result.outcome)},
        {"exitCode", ExitStatusFor(result.outcome)},
        {"statuses", result.statuses},
        {"messages", result.messages},
    };
}

}  // namespace orvane::cli
