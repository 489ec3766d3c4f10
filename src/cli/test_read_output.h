// orvane-cli test-read's text output: a card as lines. Its JSON is cli/json_output.h's.
#pragma once

#include <string>

#include "config/key_reading.h"

namespace orvane::cli {

// The card's lines, each ending in '\n': a head line ("card 1: 10 keys, ended by Enter"), then
// the key positions, the US text, the layout's text with where the layout came from, the
// timing, how the keys were held, the lock keys, and what the text means as a number when it
// is one. The warnings are not among them (they go to stderr).
std::string FormatCardText(const config::CardReport& card);

}  // namespace orvane::cli
