// Windows: HID through SetupAPI and hid.dll, serial ports through the Win32 comm API.
#include <windows.h>

#include "platform/system.h"
#include "platform/windows/hid_bus_windows.h"
#include "platform/windows/serial_port_windows.h"

namespace orvane::platform {

std::unique_ptr<HidBus> CreateSystemHidBus() { return CreateWindowsHidBus(); }

std::unique_ptr<SerialPort> CreateSystemSerialPort() { return CreateWindowsSerialPort(); }

std::string AccessHint() {
    // Windows needs no rule for HID readers: a refusal means something holds the device.
    return "Windows refused access to the reader: close any other program that may hold it "
           "(an older configuration tool, for one), then unplug the reader and plug it in "
           "again.";
}

const char* SerialPortExample() { return "COM5"; }

}  // namespace orvane::platform
