#include "cli/json_output.h"

#include <cmath>

#include "cli/exit_status.h"
#include "cli/text_output.h"
#include "common/hex.h"
#include "common/unicode.h"
#include "config/status_texts.h"
#include "platform/system.h"

namespace orvane::cli {

namespace {

// The "error" of an unopened reader in `--json list`, as integrators' scripts know it.
const char* OpenErrorName(link::FailureReason reason) {
    switch (reason) {
        case link::FailureReason::ReaderGone: return "gone";
        case link::FailureReason::AccessDenied: return "permission denied";
        case link::FailureReason::ReaderBusy: return "busy";
        // Every other reason shares this word; the "message" written beside it still carries the
        // detail.
        default: return "other";
    }
}

// Milliseconds to the microsecond, as the kernel's timestamps give them.
double Rounded(double value) { return std::round(value * 1000.0) / 1000.0; }

}  // namespace

// Each Latin-1 byte is a character of its own, so whatever bytes a name holds, the result is valid
// UTF-8: byte E9 becomes C3 A9.
std::string NameAsUtf8(std::string_view name) { return common::Latin1ToUtf8(name); }

nlohmann::json ListJson(const link::DeviceTable& table,
                        const std::vector<link::UnopenedReader>& unopened, std::uint32_t attached,
                        int status) {
    nlohmann::json readers = nlohmann::json::array();
    for (std::uint32_t i = 0; i < table.count && i < link::DeviceTable::kSlots; ++i) {
        const link::DeviceEntry& entry = table.entries[i];
        readers.push_back({
            {"index", i},
            {"name", NameAsUtf8(entry.name)},
            {"nameHex", common::HexBytes(entry.name)},
            {"path", entry.path},
            {"vendorId", entry.vendorId},
            {"productId", entry.productId},
        });
    }
    nlohmann::json unopenedJson = nlohmann::json::array();
    for (const link::UnopenedReader& reader : unopened) {
        nlohmann::json item = {
            {"path", reader.path},
            {"error", OpenErrorName(reader.failure.reason)},
            {"message", reader.failure.detail},
        };
        if (reader.failure.reason == link::FailureReason::AccessDenied) {
            item["hint"] = platform::AccessHint();
        }
        unopenedJson.push_back(std::move(item));
    }
    nlohmann::json document = {{"command", "list"},
                               {"readers", readers},
                               {"unopened", unopenedJson},
                               {"attached", attached},
                               {"exitCode", status}};
    if (readers.empty()) document["error"] = config::kTextNoDevice;
    return document;
}

nlohmann::json CheckJson(const std::string& path, const config::ScriptCheck& check, int status) {
    nlohmann::json lines = nlohmann::json::array();
    for (const config::CheckedLine& line : check.lines) {
        nlohmann::json item = {{"line", line.number}, {"kind", KindName(line.kind)}};
        if (line.kind == config::ScriptLineKind::Send) {
            item["data"] = line.data;
            item["request"] =
                Sendable(line) ? nlohmann::json(ScriptWriteHex(line.bytes)) : nlohmann::json();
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
        {"command", "check"},
        {"script", path},
        {"scriptHex", common::HexBytes(path)},
        {"ok", check.ok()},
        {"exitCode", status},
        {"openFailure", check.opened ? nlohmann::json() : nlohmann::json(check.openFailure)},
        {"sendLines", check.sendCount()},
        {"lines", lines},
        {"errors", issues(check.errors)},
        {"warnings", issues(check.warnings)},
    };
}

// An interrupted reader takes the caller's status, because ExitStatusFor knows only 130: after a
// termination request that ended the command with 143, the reader must say 143 too.
nlohmann::json ResultJson(const ReaderResult& result, int interruptedStatus) {
    return {
        {"index", result.index ? nlohmann::json(*result.index) : nlohmann::json()},
        {"name", NameAsUtf8(result.name)},
        {"path", result.path},
        {"outcome", OutcomeName(result.outcome)},
        {"exitCode", result.outcome == config::RunOutcome::Interrupted
                         ? interruptedStatus
                         : ExitStatusFor(result.outcome)},
        {"statuses", result.statuses},
        {"messages", result.messages},
        {"reason", result.reason.empty() ? nlohmann::json() : nlohmann::json(result.reason)},
        {"warnings", result.warnings},
    };
}

nlohmann::json CommandJson(const CommandSummary& summary,
                           const std::vector<ReaderResult>& results) {
    nlohmann::json resultsJson = nlohmann::json::array();
    for (const ReaderResult& result : results) {
        resultsJson.push_back(ResultJson(result, summary.status));
    }
    nlohmann::json document = {{"command", summary.command},
                               {"results", resultsJson},
                               {"exitCode", summary.status},
                               {"interrupted", summary.interrupted}};
    if (std::string(summary.command) == "set-interval") {
        document["interval"] = summary.interval.units();
        return document;
    }
    document["script"] =
        summary.script.empty() ? nlohmann::json(nullptr) : nlohmann::json(summary.script);
    document["scriptHex"] = summary.script.empty()
                                ? nlohmann::json(nullptr)
                                : nlohmann::json(common::HexBytes(summary.script));
    nlohmann::json warnings = nlohmann::json::array();
    if (summary.check != nullptr) {
        for (const config::ScriptIssue& issue : summary.check->warnings) {
            warnings.push_back({{"line", issue.line}, {"message", issue.message}});
        }
    }
    document["scriptWarnings"] = warnings;
    return document;
}

nlohmann::json HelpJson(std::optional<Command> command, const std::string& help, int status) {
    return {{"command", command ? nlohmann::json(CommandName(*command)) : nlohmann::json()},
            {"help", help},
            {"exitCode", status}};
}

nlohmann::json VersionJson(std::string_view version, int status) {
    return {{"command", nullptr},
            {"program", "orvane-cli"},
            {"version", version},
            {"exitCode", status}};
}

nlohmann::json FailureJson(const char* command, const std::string& error, int status,
                           const std::string& reason) {
    nlohmann::json document = {
        {"command", command != nullptr ? nlohmann::json(command) : nlohmann::json()},
        {"error", error},
        {"exitCode", status}};
    // Left out when empty, unlike the "reason" of a reader's result, which is then null.
    if (!reason.empty()) document["reason"] = reason;
    return document;
}

nlohmann::ordered_json WatchRecordJson(const WatchRecord& record) {
    const ReaderResult& r = record.result;
    auto optional = [](const std::string& text) {
        return text.empty() ? nlohmann::ordered_json() : nlohmann::ordered_json(text);
    };
    const nlohmann::ordered_json identification =
        record.identification ? nlohmann::ordered_json(*record.identification)
                              : nlohmann::ordered_json();
    return {
        {"time", record.time},
        {"path", r.path},
        {"name", NameAsUtf8(r.name)},
        {"identification", identification},
        {"outcome", OutcomeName(r.outcome)},
        {"exitCode", record.exitCode},
        {"statuses", r.statuses},
        {"messages", r.messages},
        {"reason", optional(r.reason)},
        {"warnings", r.warnings},
    };
}

nlohmann::ordered_json WatchSummaryJson(const WatchSummary& summary) {
    nlohmann::ordered_json counts;
    counts["configured"] = summary.configured;
    counts["failed"] = summary.failed;
    counts["interrupted"] = summary.interrupted;
    // A word a program can test for, where the text summary counts the readers.
    counts["stopped"] = StoppedByCount(summary) ? std::string("count") : StopReason(summary);
    counts["exitCode"] = summary.status;
    nlohmann::ordered_json document;
    document["summary"] = counts;
    return document;
}

nlohmann::ordered_json CardJson(const config::CardReport& card, const TestReadReader& reader,
                                std::chrono::nanoseconds reportedAfter) {
    // A card's line follows its last key at once: its fields go straight into the object, in
    // order, each key once (operator[] would look every key up among those before it).
    using Json = nlohmann::ordered_json;
    Json json = Json::object();
    auto& fields = json.get_ref<Json::object_t&>();
    fields.reserve(20);
    const auto put = [&fields](const char* key, Json value) {
        fields.Container::emplace_back(key, std::move(value));
    };
    const auto spread = [](double min, double median, double max, std::size_t count) {
        Json object = Json::object();
        auto& values = object.get_ref<Json::object_t&>();
        values.reserve(4);
        values.Container::emplace_back("min", Rounded(min));
        values.Container::emplace_back("median", Rounded(median));
        values.Container::emplace_back("max", Rounded(max));
        values.Container::emplace_back("count", count);
        return object;
    };
    put("card", card.number);
    put("name", NameAsUtf8(reader.name));
    put("path", reader.path);
    put("keys", card.positions);
    put("count", card.positions.size());
    put("end", config::CardEndName(card.end));
    put("usText", card.usText);
    put("layout", card.layout);
    put("layoutSource", card.layoutSource);
    put("layoutText", card.layoutText);
    const auto& timing = card.timing;
    put("intervalMs",
        timing ? spread(timing->minMs, timing->medianMs, timing->maxMs, timing->intervals)
               : Json());
    put("keyInterval", timing ? Json(timing->keyInterval.units()) : Json());
    const auto& holds = card.holds;
    put("holdMs",
        holds ? spread(holds->minMs, holds->medianMs, holds->maxMs, holds->keys) : Json());
    put("overlaps", card.overlaps);
    put("capsLock", card.locks.capsLock ? Json(*card.locks.capsLock) : Json());
    put("numLock", card.locks.numLock ? Json(*card.locks.numLock) : Json());
    if (const auto& number = card.asNumber) {
        put("number", {{"decimal", number->decimal},
                       {"hex", number->hex},
                       {"reversedHex", number->reversedHex},
                       {"reversedDecimal", number->reversedDecimal}});
    } else {
        put("number", Json());
    }
    put("warning", card.warning ? Json(*card.warning) : Json());
    put("warnings", card.warnings);
    put("reportedAfterMs",
        Rounded(std::chrono::duration<double, std::milli>(reportedAfter).count()));
    return json;
}

nlohmann::ordered_json TestReadSummaryJson(const TestReadSummary& summary) {
    const auto optional = [](const std::string& text) {
        return text.empty() ? nlohmann::ordered_json() : nlohmann::ordered_json(text);
    };
    nlohmann::ordered_json counts;
    counts["cards"] = summary.cards;
    counts["interrupted"] = summary.interrupted;
    counts["stopped"] = optional(summary.stopped);
    counts["reason"] = optional(summary.reason);
    counts["exitCode"] = summary.status;
    nlohmann::ordered_json document;
    document["summary"] = counts;
    return document;
}

bool PrintsJsonLines(std::optional<Command> command) {
    return command == Command::Watch || command == Command::TestRead;
}

std::string DumpJson(const nlohmann::json& document) {
    // With the replace handler, bytes that are not valid UTF-8, as a path may hold, become U+FFFD;
    // the default handler would throw.
    return document.dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string DumpJsonLine(const nlohmann::json& document) {
    // An indent of -1 puts everything on one line, and line breaks inside strings are escaped. No
    // newline is added at the end.
    return document.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// A separate overload keeps the keys in the order they were inserted; converting to plain json
// would sort them by name.
std::string DumpJsonLine(const nlohmann::ordered_json& document) {
    return document.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace orvane::cli
