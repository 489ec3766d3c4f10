#include "cli/test_read_output.h"

#include <cmath>

#include "cli/json_output.h"
#include "cli/text_output.h"

namespace orvane::cli {

namespace {

double Rounded(double value) { return std::round(value * 1000.0) / 1000.0; }

}  // namespace

std::string FormatCardText(const config::CardReport& card) {
    const std::size_t keys = card.positions.size();
    std::string text = "card " + std::to_string(card.number) + ": " + std::to_string(keys) +
                       (keys == 1 ? " key" : " keys") + ", ended by " +
                       config::CardEndName(card.end) + '\n';
    text += "  keys      ";
    for (std::size_t i = 0; i < keys; ++i) text += (i == 0 ? "" : " ") + card.positions[i];
    text += "\n  us        " + config::ShownTypedText(card.usText) + '\n';
    text += "  " + card.layout +
            std::string(card.layout.size() < 8 ? 8 - card.layout.size() : 0, ' ') + "  " +
            config::ShownTypedText(card.layoutText) + "    (layout from " + card.layoutSource +
            ")\n";
    if (const auto& timing = card.timing) {
        text += "  interval  min " + config::MillisecondsText(timing->minMs) + " ms, median " +
                config::MillisecondsText(timing->medianMs) + " ms, max " +
                config::MillisecondsText(timing->maxMs) + " ms over " +
                std::to_string(timing->intervals) + ": " + timing->keyInterval.Text() + '\n';
    } else {
        text += "  interval  one key stroke: nothing to measure\n";
    }
    return text;
}

nlohmann::ordered_json CardJson(const config::CardReport& card, const TestReadReader& reader,
                                std::chrono::nanoseconds reportedAfter) {
    nlohmann::ordered_json json;
    json["card"] = card.number;
    json["reader"] = {{"name", NameAsUtf8(reader.name)}, {"path", reader.path}};
    json["keys"] = card.positions;
    json["count"] = card.positions.size();
    json["end"] = config::CardEndName(card.end);
    json["usText"] = card.usText;
    json["layout"] = card.layout;
    json["layoutSource"] = card.layoutSource;
    json["layoutText"] = card.layoutText;
    if (const auto& timing = card.timing) {
        json["intervalMs"] = {{"min", Rounded(timing->minMs)},
                              {"median", Rounded(timing->medianMs)},
                              {"max", Rounded(timing->maxMs)},
                              {"count", timing->intervals}};
        json["keyInterval"] = timing->keyInterval.units();
    } else {
        json["intervalMs"] = nullptr;
        json["keyInterval"] = nullptr;
    }
    json["warning"] = card.warning ? nlohmann::ordered_json(*card.warning) : nullptr;
    json["reportedAfterMs"] =
        Rounded(std::chrono::duration<double, std::milli>(reportedAfter).count());
    return json;
}

}  // namespace orvane::cli
