// The Windows serial backend: a COM port through the Win32 comm API, whose COMMTIMEOUTS model
// is the one the serial link speaks, so reads and writes map one to one. Front ends reach it
// through platform/system.h.
#pragma once

#include <memory>
#include <string>

#include "platform/serial_port.h"

namespace orvane::platform {

std::unique_ptr<SerialPort> CreateWindowsSerialPort();

// The name CreateFile takes for a port: "COMn" (any case) gets the device namespace prefix
// "\\.\", without which ports above COM9 do not open; any other name is used as given.
std::string SerialDeviceName(const std::string& name);

}  // namespace orvane::platform
