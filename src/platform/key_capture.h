// Key capture: the key strokes a reader types, read from its own keyboard interface (the
// key-typing interface of the same USB device), with the OS's timestamps. For a test read only:
// a capture takes the reader's keyboard and never any other, and holds it exclusively (where the
// OS allows) only while it lives.
//
// Backends: the system's (platform/linux: evdev; platform/windows: Raw Input), and the
// emulator's readers that type (emulator/). Every member says whether it blocks; none throws.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/clock.h"
#include "platform/errors.h"

namespace orvane::platform {

// One key event. `code` is the key's position as Linux numbers it (input-event-codes.h, KEY_*),
// which for the main block is also the PC's set-1 scan code; an XKB keycode is code + 8. A
// position, not a character: what it types depends on the layout (platform/keyboard_layout.h).
struct KeyEvent {
    enum class Action : std::uint8_t { Release, Press, Repeat };
    std::uint16_t code = 0;
    Action action = Action::Press;
    // When the OS saw it, on the steady clock's time line (the emulator: its bus's clock).
    common::Clock::TimePoint time{};

    bool operator==(const KeyEvent&) const = default;
};

enum class CaptureStatus {
    Events,       // events were appended
    Timeout,      // the timeout passed without any
    Interrupted,  // an interruption came (platform::InterruptionStatus)
    Gone,         // the keyboard went away (the reader was unplugged)
    Failed,       // the OS refused the read; error() says why
};

// The lock keys as a keyboard's LEDs show them, which the OS keeps in step with the other
// keyboards' (Linux: the console and the X server set every keyboard's LEDs; Windows: the
// toggle state is the desktop's). nullopt: this keyboard could not tell.
struct LockKeys {
    std::optional<bool> capsLock;
    std::optional<bool> numLock;
    // Why they could not be read, in the OS's words; empty when both were read.
    std::string error;

    bool operator==(const LockKeys&) const = default;
};

class KeyCapture {
public:
    // The most events one Read appends.
    static constexpr std::size_t kMaxEventsPerRead = 256;

    // Releases the keyboard (the grab ends with the handle).
    virtual ~KeyCapture() = default;

    // Where the key strokes come from, for messages: "/dev/input/event5".
    virtual std::string source() const = 0;
    // True when, while the capture lives, no other program gets the key strokes.
    virtual bool exclusive() const = 0;

    // Blocks until key events came, `timeout` passed or an interruption came (where the
    // backend can notice one at once), then appends at most kMaxEventsPerRead events to
    // `events`, oldest first. Auto-repeats the OS makes up are reported as Repeat.
    virtual CaptureStatus Read(std::chrono::milliseconds timeout,
                               std::vector<KeyEvent>& events) = 0;
    // Why the latest Read gave Failed, in the OS's words.
    virtual std::string error() const { return {}; }

    // The state of Caps Lock and Num Lock: what the desktop types the reader's keys with. The
    // one place every front end (a test read, the doctor) reads it. Never blocks on the device.
    // Read it right after opening: while an exclusive capture holds the keyboard, the OS may
    // stop keeping its LEDs in step (Linux drops the others' LED updates during a grab). A
    // keyboard that cannot tell gives nullopt, and says why.
    virtual LockKeys lockKeys() const { return {std::nullopt, std::nullopt, "not known here"}; }
};

struct CaptureOpen {
    std::unique_ptr<KeyCapture> capture;  // null unless error == None
    OpenErrorKind error = OpenErrorKind::None;
    // Why not, in words an operator can act on (which node, what the OS said).
    std::string message;
};

// Finds and opens readers' keyboards.
class KeyboardSource {
public:
    virtual ~KeyboardSource() = default;

    // Opens the keyboard interface of the reader whose command interface the bus listed at
    // `readerPath`: the key-typing interface of the same device, and no other keyboard. With
    // `exclusive`, takes it for this capture alone where the OS allows (Linux: EVIOCGRAB), so
    // a tapped card is not typed into the focused window. Never blocks on the device. Gone
    // when the reader has no keyboard interface this system can find.
    virtual CaptureOpen OpenReaderKeyboard(const std::string& readerPath, bool exclusive) = 0;
    // Whether OpenReaderKeyboard can keep key strokes from the focused window at all.
    virtual bool CanTakeExclusively() const { return true; }
};

// The system's readers' keyboards.
std::unique_ptr<KeyboardSource> CreateSystemKeyboardSource();
// Whether the system's KeyboardSource can take a reader's keyboard for itself
// (CanTakeExclusively()), for help texts written before any is made: --no-grab means nothing
// where it cannot.
bool SystemTakesKeyboards();

// A source without keyboards, for buses that have none (a serial reader).
class NoKeyboardSource final : public KeyboardSource {
public:
    CaptureOpen OpenReaderKeyboard(const std::string& readerPath, bool /*exclusive*/) override {
        return {nullptr, OpenErrorKind::Gone, "no keyboard interface for " + readerPath};
    }
};

}  // namespace orvane::platform
