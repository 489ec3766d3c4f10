// The Windows HID backend: SetupAPI enumerates the HID device interfaces, hid.dll reads their
// attributes, strings and capabilities and carries the reports. Front ends reach it through
// platform/system.h; tests of the backend itself include this header.
#pragma once

#include <memory>
#include <string>

#include "platform/hid_bus.h"

namespace orvane::platform {

// A bus over the system's HID devices. Works (with an empty list) where no device exists.
std::unique_ptr<HidBus> CreateWindowsHidBus();

// Takes the per-reader lock (HidBus::lock) for the reader at `path` without waiting.
LockResult LockReader(const std::string& path);

}  // namespace orvane::platform
