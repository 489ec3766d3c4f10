// config::KeyInterval: what an operator may type for the setting, the setting a measured pause
// implies, and how a setting is shown.
#include <cmath>
#include <limits>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "config/key_interval.h"

namespace orvane::config {
namespace {

TEST(KeyIntervalTest, ParseAcceptsOnlyDecimalBytes) {
    struct Case {
        const char* text;
        std::optional<std::uint8_t> expected;
    };
    const Case cases[] = {
        {"0", 0},
        {"20", 20},
        {"255", 255},
        {"007", 7},
        {"256", std::nullopt},
        {"1000", std::nullopt},
        {"99999999999999999999999", std::nullopt},  // must not wrap around to a small value
        {"", std::nullopt},
        {"abc", std::nullopt},
        {"-1", std::nullopt},
        {"+1", std::nullopt},
        {" 1", std::nullopt},
        {"1 ", std::nullopt},
        {"0x14", std::nullopt},
        {"1.5", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("text \"") + c.text + "\"");
        const std::optional<KeyInterval> parsed = KeyInterval::Parse(c.text);
        ASSERT_EQ(parsed.has_value(), c.expected.has_value());
        if (parsed) {
            EXPECT_EQ(parsed->units(), *c.expected);
        }
    }
}

// A measured pause becomes the nearest setting; what lies outside the byte's range (a reader
// slower than any setting, a clock that went backwards, no number at all) ends at its edges.
TEST(KeyIntervalTest, NearestSettingOfAPause) {
    struct Case {
        double ms;
        std::uint8_t units;
    };
    const Case cases[] = {
        {0.0, 0},
        {4.9, 0},
        {5.0, 1},
        {49.9, 5},
        {50.0, 5},
        {54.9, 5},
        {55.0, 6},
        {2550.0, 255},
        {2554.9, 255},
        {9000.0, 255},
        {-30.0, 0},
        {std::numeric_limits<double>::infinity(), 255},
        {std::numeric_limits<double>::quiet_NaN(), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.ms) + " ms");
        EXPECT_EQ(KeyInterval::Nearest(c.ms).units(), c.units);
    }
}

TEST(KeyIntervalTest, ClampedToTheByte) {
    EXPECT_EQ(KeyInterval::Clamped(-1).units(), 0);
    EXPECT_EQ(KeyInterval::Clamped(17).units(), 17);
    EXPECT_EQ(KeyInterval::Clamped(256).units(), 255);
    EXPECT_EQ(KeyInterval::Clamped(std::numeric_limits<int>::max()).units(), 255);
}

TEST(KeyIntervalTest, TextAndDuration) {
    EXPECT_EQ(KeyInterval(5).Text(), "key interval 5 (50 ms)");
    EXPECT_EQ(KeyInterval(0).Text(), "key interval 0 (0 ms)");
    EXPECT_EQ(KeyInterval(255).Text(), "key interval 255 (2550 ms)");
    EXPECT_EQ(KeyInterval(25).duration(), std::chrono::milliseconds(250));
    EXPECT_EQ(KeyInterval::UnitText(), "units of 10 ms");
}

}  // namespace
}  // namespace orvane::config
