#include "cli/test_read_output.h"

#include "cli/text_output.h"

namespace orvane::cli {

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
    text += "  held      " + config::HoldText(card.holds, card.overlaps) + '\n';
    text += "  locks     " + config::LockKeysText(card.locks) + '\n';
    if (card.asNumber) text += "  number    " + config::CardNumberText(*card.asNumber) + '\n';
    return text;
}

}  // namespace orvane::cli
