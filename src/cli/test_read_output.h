// orvane-cli test-read's output: a card as text lines or as one JSON object.
#pragma once

#include <chrono>
#include <string>

#include <nlohmann/json.hpp>

#include "config/key_reading.h"

namespace orvane::cli {

// The reader a test read listens to.
struct TestReadReader {
    std::string name;  // the device name's bytes
    std::string path;
};

// The card's lines, each ending in '\n': a head line ("card 1: 10 keys, ended by Enter"), then
// the key positions, the US text, the layout's text with where the layout came from, and the
// timing. The warning is not among them (it goes to stderr).
std::string FormatCardText(const config::CardReport& card);

// One card as one JSON object: card, reader, keys, count, end, usText, layout, layoutSource,
// layoutText, intervalMs {min, median, max, count} (null with one key stroke), keyInterval
// (null likewise), warning (null when the texts agree) and reportedAfterMs: from the card's
// last key event to this line, `reportedAfter`.
nlohmann::ordered_json CardJson(const config::CardReport& card, const TestReadReader& reader,
                                std::chrono::nanoseconds reportedAfter);

}  // namespace orvane::cli
