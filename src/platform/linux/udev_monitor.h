// Hot-plug on Linux: libudev's monitor on the hidraw subsystem.
#pragma once

#include <memory>

#include "platform/hotplug.h"

namespace orvane::platform {

// A monitor of hidraw nodes coming and going. With a udev daemon running it listens to udev's
// events (sent once the rules, permissions included, are applied); without one (containers,
// minimal systems) to the kernel's own. nullptr when neither can be listened to.
std::unique_ptr<HotplugMonitor> CreateUdevMonitor();

}  // namespace orvane::platform
