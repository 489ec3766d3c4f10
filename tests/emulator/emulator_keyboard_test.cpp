// The emulator's readers that type: how a card's characters become a US keyboard's key
// strokes, the descriptions' "taps", and a reader's keyboard typing at the key interval it
// holds, on a ManualClock.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/configuration_run.h"
#include "emulator/description.h"
#include "emulator/emulated_keyboards.h"
#include "emulator/key_typing.h"
#include "link/device_link.h"
#include "platform/null_backends.h"
#include "test_support.h"

namespace orvane::emulator {
namespace {

using platform::KeyEvent;
using std::chrono::milliseconds;

TEST(KeyTypingTest, EachCharacterIsTheKeyOfAUsKeyboard) {
    const struct {
        char character;
        UsKey key;
    } cases[] = {
        {'1', {2, 0x1E, false}},   {'9', {10, 0x26, false}},  {'0', {11, 0x27, false}},
        {'a', {30, 0x04, false}},  {'z', {44, 0x1D, false}},  {'Q', {16, 0x14, true}},
        {'!', {2, 0x1E, true}},    {')', {11, 0x27, true}},   {'-', {12, 0x2D, false}},
        {'_', {12, 0x2D, true}},   {'"', {40, 0x34, true}},   {'?', {53, 0x38, true}},
        {'\n', {28, 0x28, false}}, {'\r', {28, 0x28, false}}, {'\t', {15, 0x2B, false}},
        {' ', {57, 0x2C, false}},  {'~', {41, 0x35, true}},   {'|', {43, 0x31, true}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "character " << static_cast<int>(c.character));
        EXPECT_EQ(UsKeyFor(c.character), c.key);
    }
    for (const char none : {'\0', '\x7F', '\x1B', static_cast<char>(0xC3)}) {
        EXPECT_FALSE(UsKeyFor(none).has_value()) << static_cast<int>(none);
    }
}

TEST(KeyTypingTest, OneKeyStrokePerIntervalShiftAroundTheKey) {
    const common::Clock::TimePoint start(milliseconds(100));
    const auto events = TypeText("a!", start, milliseconds(50));
    const std::vector<KeyEvent> expected = {
        {30, KeyEvent::Action::Press, start},
        {30, KeyEvent::Action::Release, start + milliseconds(5)},
        {kLeftShiftCode, KeyEvent::Action::Press, start + milliseconds(50)},
        {2, KeyEvent::Action::Press, start + milliseconds(50)},
        {2, KeyEvent::Action::Release, start + milliseconds(55)},
        {kLeftShiftCode, KeyEvent::Action::Release, start + milliseconds(55)},
    };
    EXPECT_EQ(events, expected);
    EXPECT_EQ(TypeText("a\x01"
                       "b",
                       start, milliseconds(0))
                  .size(),
              4u)
        << "a character without a key is left out";
}

// How long each key is held and whether the next comes before it is let go, as a description's
// "holdMs" and "overlap" ask: the events of "12" typed 20 ms apart.
TEST(KeyTypingTest, AHoldTimeAndOverlappingPressesAsTheStyleSays) {
    using std::chrono::microseconds;
    const common::Clock::TimePoint t0(milliseconds(0));
    const auto at = [&](int us) { return t0 + microseconds(us); };
    const struct {
        const char* what;
        TypingStyle style;
        std::vector<KeyEvent> events;
    } cases[] = {
        {"default: half the interval, at most 5 ms",
         {},
         {{2, KeyEvent::Action::Press, at(0)},
          {2, KeyEvent::Action::Release, at(5000)},
          {3, KeyEvent::Action::Press, at(20000)},
          {3, KeyEvent::Action::Release, at(25000)}}},
        {"held 1 ms",
         {microseconds(1000), false},
         {{2, KeyEvent::Action::Press, at(0)},
          {2, KeyEvent::Action::Release, at(1000)},
          {3, KeyEvent::Action::Press, at(20000)},
          {3, KeyEvent::Action::Release, at(21000)}}},
        {"held longer than the interval: released after the next press",
         {microseconds(30000), false},
         {{2, KeyEvent::Action::Press, at(0)},
          {3, KeyEvent::Action::Press, at(20000)},
          {2, KeyEvent::Action::Release, at(30000)},
          {3, KeyEvent::Action::Release, at(50000)}}},
        {"overlap: each key let go right after the next one's press, the last after its hold",
         {microseconds(1000), true},
         {{2, KeyEvent::Action::Press, at(0)},
          {3, KeyEvent::Action::Press, at(20000)},
          {2, KeyEvent::Action::Release, at(20000)},
          {3, KeyEvent::Action::Release, at(21000)}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(TypeText("12", t0, milliseconds(20), c.style), c.events);
    }
    // The same key twice: let go before it is pressed again, overlapping or not.
    const std::vector<KeyEvent> twice = {
        {2, KeyEvent::Action::Press, at(0)},
        {2, KeyEvent::Action::Release, at(20000)},
        {2, KeyEvent::Action::Press, at(20000)},
        {2, KeyEvent::Action::Release, at(21000)},
    };
    EXPECT_EQ(TypeText("11", t0, milliseconds(20), {microseconds(1000), true}), twice);
}

// Reads everything the capture gives until `until` on the clock.
std::vector<KeyEvent> ReadUntil(platform::KeyCapture& capture, common::ManualClock& clock,
                                common::Clock::TimePoint until) {
    std::vector<KeyEvent> events;
    while (clock.now() < until) {
        const auto left = std::chrono::ceil<milliseconds>(until - clock.now());
        if (capture.Read(left, events) == platform::CaptureStatus::Gone) break;
    }
    return events;
}

TEST(EmulatedKeyboardsTest, ATapIsTypedAtTheIntervalTheReaderHolds) {
    common::ManualClock clock;
    EmulatedBus bus;
    bus.SetClock(clock);
    VirtualDeviceConfig reader;
    reader.taps = {{milliseconds(300), "12\n"}};
    bus.Add(reader);
    VirtualDeviceConfig other;
    other.isReader = false;
    other.path = "emu:other";
    bus.Add(other);
    EmulatedKeyboards keyboards(bus, clock);

    // SetKeyInterval 5 through the link, as set-interval sends it.
    link::CxComm serial(std::make_unique<platform::NoSerialPort>());
    link::DeviceLink link(bus, serial);
    link.RefreshDevices();
    test_support::RecordingReporter reporter;
    ASSERT_EQ(config::SetKeyIntervalCommand(link, link::DeviceSelector::ByIndex(0),
                                            config::KeyInterval(5), reporter),
              config::RunOutcome::Success);

    auto opened = keyboards.OpenReaderKeyboard("emu:0", true);
    ASSERT_NE(opened.capture, nullptr);
    EXPECT_TRUE(opened.capture->exclusive());
    const auto begin = clock.now();
    const auto events = ReadUntil(*opened.capture, clock, begin + milliseconds(1000));
    std::vector<common::Clock::Duration> presses;
    for (const KeyEvent& event : events) {
        if (event.action == KeyEvent::Action::Press) presses.push_back(event.time - begin);
    }
    EXPECT_EQ(presses, (std::vector<common::Clock::Duration>{milliseconds(300), milliseconds(350),
                                                             milliseconds(400)}));

    EXPECT_EQ(keyboards.OpenReaderKeyboard("emu:other", true).error, platform::OpenErrorKind::Gone)
        << "a device that is not a reader has no keyboard";
    EXPECT_EQ(keyboards.OpenReaderKeyboard("emu:9", true).error, platform::OpenErrorKind::Gone);
}

// A card tapped while the one before is still being typed waits for it: the reader types one
// card after another, never two at once.
TEST(EmulatedKeyboardsTest, ATapWaitsForTheCardBeingTyped) {
    common::ManualClock clock;
    EmulatedBus bus;
    bus.SetClock(clock);
    VirtualDeviceConfig reader;
    // "123\n" takes 80 ms at the default 20 ms; the second tap comes 30 ms in.
    reader.taps = {{milliseconds(0), "123\n"}, {milliseconds(30), "4\n"}};
    reader.capsLock = true;
    reader.numLock = std::nullopt;
    bus.Add(reader);
    EmulatedKeyboards keyboards(bus, clock);
    auto opened = keyboards.OpenReaderKeyboard("emu:0", true);
    ASSERT_NE(opened.capture, nullptr);
    const auto begin = clock.now();
    const auto events = ReadUntil(*opened.capture, clock, begin + milliseconds(1000));
    std::vector<std::pair<std::uint16_t, common::Clock::Duration>> presses;
    for (const KeyEvent& event : events) {
        if (event.action == KeyEvent::Action::Press)
            presses.emplace_back(event.code, event.time - begin);
    }
    // The first card's Enter at 60 ms, the second card one interval after its release.
    const std::vector<std::pair<std::uint16_t, common::Clock::Duration>> expected = {
        {2, milliseconds(0)},   {3, milliseconds(20)}, {4, milliseconds(40)},
        {28, milliseconds(60)}, {5, milliseconds(85)}, {28, milliseconds(105)}};
    EXPECT_EQ(presses, expected);

    const platform::LockKeys locks = opened.capture->lockKeys();
    EXPECT_EQ(locks.capsLock, true);
    EXPECT_EQ(locks.numLock, std::nullopt) << "null in a description: the LED cannot be read";
    EXPECT_FALSE(locks.error.empty());
}

TEST(EmulatedKeyboardsTest, DescriptionTapsAreCheckedStrictly) {
    const test_support::TempDir dir;
    const struct {
        const char* taps;
        const char* error;  // empty: accepted
    } cases[] = {
        {R"([{"atMs": 500, "text": "0013748911\n"}])", ""},
        {R"([{"text": "42\t"}])", ""},
        {R"({"atMs": 1})", "\"taps\": must be an array"},
        {R"([{"atMs": 1}])", "must be an object with \"text\""},
        {R"([{"text": "1", "speed": 3}])", "unknown key \"speed\""},
        {R"([{"atMs": -1, "text": "1"}])", "\"atMs\": must be a whole number of milliseconds"},
        {R"([{"atMs": 86400001, "text": "1"}])", "\"atMs\": must be a whole number"},
        {R"([{"text": ""}])", "\"text\": must hold 1..1024 characters"},
        {R"([{"text": "caf\u00e9"}])", "no key of a US keyboard types"},
        {R"([{"text": 12}])", "\"text\": must be a string"},
        {R"([{"text": "1", "holdMs": 0.5, "overlap": true}])", ""},
        {R"([{"text": "1", "holdMs": -1}])",
         "\"holdMs\": must be a number of milliseconds 0..1000"},
        {R"([{"text": "1", "holdMs": "1"}])", "\"holdMs\": must be a number"},
        {R"([{"text": "1", "overlap": 1}])", "\"overlap\": must be true or false"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.taps);
        const std::string path =
            dir.Write("taps.json", std::string(R"({"devices": [{"taps": )") + c.taps + "}]}");
        std::string error;
        const auto devices = LoadEmulatorDescription(path, error);
        if (std::string(c.error).empty()) {
            ASSERT_TRUE(devices.has_value()) << error;
            EXPECT_FALSE(devices->front().taps.empty());
        } else {
            EXPECT_FALSE(devices.has_value());
            EXPECT_NE(error.find("device 0, \"taps\""), std::string::npos) << error;
            EXPECT_NE(error.find(c.error), std::string::npos) << error;
        }
    }
}

TEST(EmulatedKeyboardsTest, DescriptionLockKeysAreTrueFalseOrNull) {
    const test_support::TempDir dir;
    const struct {
        const char* keys;
        std::optional<bool> caps, num;
        const char* error;  // empty: accepted
    } cases[] = {
        {"", false, false, ""},
        {R"(, "capsLock": true, "numLock": false)", true, false, ""},
        {R"(, "capsLock": null)", std::nullopt, false, ""},
        {R"(, "numLock": "on")", false, false, "\"numLock\": must be true, false or null"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keys);
        const std::string path = dir.Write(
            "locks.json", std::string(R"({"devices": [{"product": "R")") + c.keys + "}]}");
        std::string error;
        const auto devices = LoadEmulatorDescription(path, error);
        if (std::string(c.error).empty()) {
            ASSERT_TRUE(devices.has_value()) << error;
            EXPECT_EQ(devices->front().capsLock, c.caps);
            EXPECT_EQ(devices->front().numLock, c.num);
        } else {
            EXPECT_FALSE(devices.has_value());
            EXPECT_NE(error.find(c.error), std::string::npos) << error;
        }
    }
}

}  // namespace
}  // namespace orvane::emulator
