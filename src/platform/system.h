// The system's own backends: the one place a front end gets real devices. Each OS implements
// these in its folder under platform/ (linux/, windows/), and CMake builds exactly one of them.
// The OS's other duties have headers of their own: platform/process.h (terminals,
// interruptions) and platform/append_log.h (a log that survives a power cut).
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

// A serial port name as this system spells one, for help texts: "/dev/ttyUSB0", "COM5".
const char* SerialPortExample();

}  // namespace orvane::platform
