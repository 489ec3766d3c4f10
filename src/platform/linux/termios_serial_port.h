// The Linux serial backend: a terminal device in raw mode (termios), reads with poll().
// Front ends reach it through platform/system.h.
#pragma once

#include <memory>

#include "platform/serial_port.h"

namespace orvane::platform {

std::unique_ptr<SerialPort> CreateTermiosSerialPort();

}  // namespace orvane::platform
