// A test read's loop, for every front end: listens to a reader's keyboard (a
// platform::KeyCapture), cuts what it types into cards and reports each one as it ends, until
// enough cards came, nobody tapped one in time, the operator interrupted it or the keyboard
// went away. Waits only on the capture, in slices of at most kSlice, so an interruption is
// seen within one slice even where the capture cannot notice it itself.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "common/clock.h"
#include "config/key_reading.h"
#include "platform/key_capture.h"
#include "platform/keyboard_layout.h"

namespace orvane::config {

struct TestReadOptions {
    std::uint32_t count = 1;  // cards to read; 0: until stopped
    // How long to wait for a card (from the start, and after each card); nullopt: no limit.
    std::optional<std::chrono::milliseconds> timeout;
};

struct TestReadIo {
    platform::KeyCapture* capture = nullptr;
    // The clock the capture's timestamps are on (the steady clock, or the emulator bus's).
    common::Clock* clock = nullptr;
    const platform::KeyboardLayout* us = nullptr;
    const platform::KeyboardLayout* layout = nullptr;  // the desktop's, or the one asked for
    std::string layoutSource;                          // where `layout` came from
    // The lock keys as the capture read them before listening (KeyCapture::lockKeys): each
    // card's layout text is typed with them, and Caps Lock on is warned of.
    platform::LockKeys locks;
    std::function<bool()> stop;                   // true: stop at once (an interruption)
    std::function<void(const CardReport&)> card;  // each card as it ends
};

enum class TestReadEnd {
    Done,         // `count` cards came
    NoCard,       // the timeout passed with no card under way
    Interrupted,  // stop() said so, or the capture saw an interruption
    Gone,         // the keyboard went away
    Failed,       // the capture failed; `error` says why
};

struct TestReadResult {
    TestReadEnd end = TestReadEnd::Done;
    std::size_t cards = 0;
    std::string error;
};

inline constexpr std::chrono::milliseconds kTestReadSlice{200};

TestReadResult RunTestRead(const TestReadOptions& options, const TestReadIo& io);

}  // namespace orvane::config
