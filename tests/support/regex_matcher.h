// A regular-expression matcher that means the same on every system. GoogleTest's MatchesRegex
// takes POSIX extended expressions where the C library has them and a far smaller syntax
// elsewhere (Windows: no [...] and no {n}); this one is std::regex's ECMAScript everywhere.
#pragma once

#include <gmock/gmock.h>

#include <regex>
#include <string>

namespace orvane::test_support {

MATCHER_P(MatchesWholly, pattern, "matches the regular expression " + std::string(pattern)) {
    return std::regex_match(std::string(arg), std::regex(std::string(pattern)));
}

}  // namespace orvane::test_support
