// The Linux HID backend, over hidapi's hidraw backend. Front ends reach it through
// platform/system.h; tests of the backend itself include this header.
#pragma once

#include <memory>

#include "platform/hid_bus.h"

namespace orvane::platform {

// A bus over the system's HID devices. Works (with an empty list) where no device exists.
std::unique_ptr<HidBus> CreateHidapiBus();

}  // namespace orvane::platform
