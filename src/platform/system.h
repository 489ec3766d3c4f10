// The system's own backends: the one place a front end gets real devices. Each OS implements
// these in its folder under platform/ (linux/, windows/), and CMake builds exactly one of them.
#pragma once

#include <memory>
#include <string>

#include "platform/hid_bus.h"
#include "platform/serial_port.h"

namespace orvane::platform {

// A bus over the system's HID devices. Works (with an empty list) where no device exists.
std::unique_ptr<HidBus> CreateSystemHidBus();

// A serial port of this system, closed.
std::unique_ptr<SerialPort> CreateSystemSerialPort();

// What the operator can do about a reader this user may not open (OpenErrorKind::
// PermissionDenied), in one sentence, e.g. how to install the access rule on Linux.
std::string AccessHint();

enum class StandardStream { Output, Error };
// True when the stream is an interactive terminal (where progress bars make sense).
bool IsTerminal(StandardStream stream);

// Interruptions by the operator (Ctrl-C, SIGINT, SIGTERM, a console being closed). After this
// call the first one is only recorded: InterruptionStatus() tells it, and a command stops at
// its next safe point. A second one ends the process at once with the same status. Also makes
// a write to a closed pipe fail as an error instead of killing the process. Call once, early.
void CatchInterruptions();

// A log file that only grows, for records that must survive a power cut: each line is
// appended whole (the file is opened for appending, so concurrent writers never overwrite
// each other) and is on the storage device before Append returns.
class AppendLog {
public:
    virtual ~AppendLog() = default;
    // Appends `line` and a line end and flushes them to the storage device. false, with
    // `error` saying why, when the line is not known to be stored whole.
    virtual bool Append(const std::string& line, std::string& error) = 0;
};

// Opens `path` for appending, creating it when missing and never truncating it. nullptr,
// with `error` saying why, when it cannot be opened for writing.
std::unique_ptr<AppendLog> OpenAppendLog(const std::string& path, std::string& error);

// 0 while no interruption came; otherwise the exit status it stands for: 130 for Ctrl-C
// (SIGINT), 143 for a termination request (SIGTERM). Safe to call from any thread.
int InterruptionStatus();

}  // namespace orvane::platform
