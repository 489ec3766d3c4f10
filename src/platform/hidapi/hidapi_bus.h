// The real HID backend, over hidapi (hidraw on Linux).
#pragma once

#include <memory>

#include "platform/hid_bus.h"

namespace orvane::platform {

// A bus over the system's HID devices. Works (with an empty list) where no device exists.
std::unique_ptr<HidBus> CreateHidapiBus();

}  // namespace orvane::platform
