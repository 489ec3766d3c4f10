// The Windows HID backend: SetupAPI enumerates the HID device interfaces, hid.dll reads their
// attributes and capabilities, and the product string and the reports go as HID class requests
// on an overlapped handle, each waited for at most a second (hid_io_windows.h). Front ends reach it
// through platform/system.h; tests of the backend itself include this header.
#pragma once

#include <memory>
#include <string>

#include "platform/hid_bus.h"

namespace orvane::platform {

namespace windows {
class HidIo;
class NotificationApi;
}  // namespace windows

// A bus over the system's HID devices. Works (with an empty list) where no device exists.
// Its monitors (watch) follow the system's device-interface notifications.
std::unique_ptr<HidBus> CreateWindowsHidBus();
// The same over `io`'s and `notifications`' calls (windows/hid_io_windows.h,
// windows/hotplug_windows.h): how tests play the devices and events wine cannot. Enumeration
// stays the system's.
std::unique_ptr<HidBus> CreateWindowsHidBus(
    std::shared_ptr<windows::HidIo> io, std::shared_ptr<windows::NotificationApi> notifications);

// Takes the per-reader lock (HidBus::lock) for the reader at `path` without waiting.
LockResult LockReader(const std::string& path);

}  // namespace orvane::platform
