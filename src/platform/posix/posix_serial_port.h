// The real serial backend: a POSIX terminal device in raw mode (termios), reads with poll().
#pragma once

#include <memory>

#include "platform/serial_port.h"

namespace orvane::platform {

std::unique_ptr<SerialPort> CreatePosixSerialPort();

}  // namespace orvane::platform
