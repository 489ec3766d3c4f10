// Hot-plug on Linux: the hidraw subsystem's events, with the node each one adds or removes.
#pragma once

#include <memory>

#include "platform/hotplug.h"

namespace orvane::platform {

// A monitor of hidraw nodes coming and going, which tells the nodes added (with the vendor and
// product ID their device path carries) and removed. With a udev daemon running it listens to
// udev's events through libudev (sent once the rules, permissions included, are applied);
// without one (containers, minimal systems) to the kernel's own, on a netlink socket of its
// own. nullptr when neither can be listened to.
std::unique_ptr<HotplugMonitor> CreateUdevMonitor();

// The monitor of the kernel's own messages, reading datagrams in the kernel's uevent format
// from `fd`, which it takes over (a test stands in for the kernel with a socket pair).
std::unique_ptr<HotplugMonitor> CreateKernelMonitorOn(int fd);

}  // namespace orvane::platform
