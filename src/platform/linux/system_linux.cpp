// Linux: HID through hidapi's hidraw backend, serial ports through termios.
#include "platform/linux/hidapi_bus.h"
#include "platform/linux/termios_serial_port.h"
#include "platform/system.h"

namespace orvane::platform {

std::unique_ptr<HidBus> CreateSystemHidBus() { return CreateHidapiBus(); }

std::unique_ptr<SerialPort> CreateSystemSerialPort() { return CreateTermiosSerialPort(); }

std::string AccessHint() {
    return "Orvane's udev rule " ORVANE_UDEV_RULE_PATH
           " lets the logged-in user open readers: install Orvane (or copy res/70-orvane.rules "
           "from its source there), run 'sudo udevadm control --reload' and replug the "
           "reader.";
}

const char* SerialPortExample() { return "/dev/ttyUSB0"; }

}  // namespace orvane::platform
