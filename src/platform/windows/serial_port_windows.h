// The Windows serial backend: a COM port through the Win32 comm API, whose COMMTIMEOUTS model
// is the one the serial link speaks, so reads and writes map one to one. Front ends reach it
// through platform/system.h.
#pragma once

#include <windows.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/serial_port.h"

namespace orvane::platform {

std::unique_ptr<SerialPort> CreateWindowsSerialPort();

// For tests: a port over `handle`, already open (a pipe stands in for a line), named `name`;
// `present` tells whether a port of that name is still there after a failure.
std::unique_ptr<SerialPort> WrapWindowsSerialHandle(
    HANDLE handle, const std::string& name, std::function<bool(const std::string&)> present);

// The name CreateFile takes for a port: a COM port (windows::ComPortName) as "\\.\COMn", the
// device namespace, without which ports above COM9 do not open; any other name as given.
std::string SerialDeviceName(const std::string& name);

// Whether the port `name` names is there now: for COM ports, whether Windows has the device
// name (a USB adapter's goes when it is unplugged); any other name counts as there.
bool SerialPortPresent(const std::string& name);

namespace windows {

// The COM port a name means, "COM" and a number, in any case: "COM3", "com3:" (as the
// mode command and old programs write it) and "\\.\COM3" all mean "COM3". nullopt for any
// other name.
std::optional<std::string> ComPortName(const std::string& name);

// The write time-outs in force: the link sets none (0 and 0, "no limit"), with which WriteFile
// waits for ever on an adapter that stops taking data. No limit becomes 1 s plus 10 ms a byte
// (a byte takes 8.3 ms at 1200 baud); limits someone set are kept, and so are the read ones.
CommTimeouts BoundedWrites(const CommTimeouts& asked);

// The words for a failed read or write: a port that is no longer there (`present` false, or
// an error only a removed device gives) says "port gone", with the system's words.
std::string SerialFailureText(std::uint32_t error, const std::string& systemText, bool present);

}  // namespace windows

}  // namespace orvane::platform
