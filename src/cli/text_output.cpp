#include "cli/text_output.h"

#include <algorithm>

#include "cli/exit_status.h"
#include "common/hex.h"
#include "config/device_commands.h"
#include "config/status_texts.h"
#include "link/command_buffer.h"
#include "platform/system.h"

namespace orvane::cli {

std::string EscapeName(std::string_view name) { return common::EscapeBytes(name); }

std::vector<std::string> StatusLines(const std::string& text,
                                     const std::vector<std::string>* heads) {
    static constexpr const char* kSecondLines[] = {config::kTextConfigSuccess};
    // Searching from the end leaves earlier line breaks in the head: "A", CR LF, "B", CR LF and a
    // known text split into "A", CR LF, "B" and that text.
    const std::size_t cut = text.rfind("\r\n");
    if (cut == std::string::npos) return {text};
    const std::string head = text.substr(0, cut);
    const std::string tail = text.substr(cut + 2);
    // An unknown head returns the text whole, its CR LF included, so escaping then shows the break
    // instead of making a second line.
    if (heads != nullptr && std::find(heads->begin(), heads->end(), head) == heads->end()) {
        return {text};
    }
    for (const char* known : kSecondLines) {
        if (tail == known) return {head, tail};
    }
    return {text};
}

std::string FormatReaderLine(std::uint32_t index, const link::DeviceEntry& entry) {
    return std::to_string(index) + '\t' + EscapeName(entry.name) + '\t' + EscapeName(entry.path) +
           '\t' + common::Hex16(entry.vendorId) + '\t' + common::Hex16(entry.productId);
}

// The first line gives the path and any detail of the failure; the reason then decides whether a
// line with the platform's access hint follows.
std::vector<std::string> UnopenedLines(const link::UnopenedReader& reader) {
    std::string first = "Found a reader at " + EscapeName(reader.path) + " but could not open it";
    if (!reader.failure.detail.empty()) first += ": " + EscapeName(reader.failure.detail);
    std::vector<std::string> lines{first};
    switch (reader.failure.reason) {
        case link::FailureReason::AccessDenied:
            lines.push_back("  This user may not open it. " + platform::AccessHint());
            break;
        case link::FailureReason::ReaderGone:
        case link::FailureReason::ReaderBusy:
            break;  // gone, or held by another program: nothing the operator can grant
        // Other reasons do not settle whether permissions are the cause, so the hint is worded as
        // a condition.
        default:
            lines.push_back("  If this is a permission problem: " + platform::AccessHint());
            break;
    }
    return lines;
}

std::string ProgressBar(std::size_t done, std::size_t total, std::size_t width) {
    // The clamp keeps `filled` within `width`; otherwise the unsigned `width - filled` below could
    // wrap. 12 of 10 is shown as 10/10.
    const std::size_t shown = std::min(done, total);
    // A zero total gives a full bar and "0/0" without dividing by zero. Otherwise the division
    // rounds down, so at 30 cells 3 of 10 fills 9, and the last cell fills only when done reaches
    // the total.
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
    // The builder's length bounds the hex, so unused buffer space is never shown; zero gives an
    // empty text.
    if (length == 0) return {};
    return common::HexBytes(std::span<const std::uint8_t>(buffer.data(), length));
}

bool Sendable(const config::CheckedLine& line) {
    return line.kind == config::ScriptLineKind::Send && !line.error && !line.bytes.empty();
}

namespace {

std::string Plural(std::size_t n, const char* word) {
    return std::to_string(n) + ' ' + word + (n == 1 ? "" : "s");
}

}  // namespace

// Lists the script's lines first, then errors, the reason it could not be opened, and warnings,
// with the totals last. Counts of 1, 0 and 2 end the text with "1 SEND line, 0 errors, 2
// warnings".
std::string FormatCheckText(const std::string& path, const config::ScriptCheck& check) {
    std::string out;
    for (const config::CheckedLine& line : check.lines) {
        out += "line " + std::to_string(line.number) + ": " + KindName(line.kind);
        if (line.kind == config::ScriptLineKind::Send) {
            // A SEND line that cannot be sent is still listed, so its number can be matched with
            // the errors below.
            out += Sendable(line) ? "  " + ScriptWriteHex(line.bytes) : "  (not sendable)";
        }
        out += '\n';
    }
    for (const config::ScriptIssue& issue : check.errors) {
        out += "error: " + EscapeName(issue.message) + '\n';
    }
    if (!check.opened && !check.openFailure.empty()) {
        out += "reason: " + EscapeName(check.openFailure) + '\n';
    }
    for (const config::ScriptIssue& issue : check.warnings) {
        out += "warning: " + EscapeName(issue.message) + '\n';
    }
    out += EscapeName(path) + ": " + Plural(check.sendCount(), "SEND line") + ", " +
           Plural(check.errors.size(), "error") + ", " + Plural(check.warnings.size(), "warning") +
           (check.ok() ? "" : "; not loadable") + '\n';
    return out;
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
    if (result.outcome != config::RunOutcome::Success && !result.failed.empty()) {
        text += " (" + result.failed + ")";
    } else if (result.outcome != config::RunOutcome::Success && !result.statuses.empty() &&
               result.statuses.back() != text) {
        text += " (" + result.statuses.back() + ")";
    }
    std::string flat;
    for (const std::string& line : StatusLines(text)) flat += (flat.empty() ? "" : " ") + line;
    return flat;
}

std::string FormatOutcomeLine(const ReaderResult& result) {
    // A reader without an index gets "-", so the row keeps its four fields. Escaping turns a TAB
    // inside a name into \x09, which cannot add a column.
    return (result.index ? std::to_string(*result.index) : "-") + '\t' + EscapeName(result.name) +
           '\t' + EscapeName(result.path) + '\t' + EscapeName(OutcomeText(result));
}

}  // namespace orvane::cli
