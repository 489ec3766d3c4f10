// The kernel's announcements of hidraw nodes, read from its own uevent messages (what a netlink
// socket of the kernel's group receives where no udev daemon relays them). Pure: no I/O, so
// tests feed it messages of their own.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace orvane::platform::hidraw {

struct NodeEvent {
    bool added = false;   // "add"; otherwise "remove"
    std::string node;     // the device node, "/dev/" + DEVNAME
    std::string devpath;  // DEVPATH: where the node sits in /sys
};

// Vendor and product ID of a hidraw node, from its device path: the kernel names every HID
// device "BBBB:VVVV:PPPP.NNNN" (bus, vendor, product, instance; hex), and a hidraw node sits at
// ".../BBBB:VVVV:PPPP.NNNN/hidraw/hidrawN". nullopt when the path has no such name there.
struct NodeIds {
    std::uint16_t vendorId = 0;
    std::uint16_t productId = 0;
};
std::optional<NodeIds> IdsFromDevicePath(std::string_view devpath);

// One kernel uevent message: "ACTION@DEVPATH", then KEY=value fields, each ended by a NUL.
// Only the hidraw subsystem's "add" and "remove" count: the check for "SUBSYSTEM=hidraw" comes
// before anything else is read, so the other devices' events (a reader's keyboard makes a
// dozen) cost a search each. nullopt for every other message, and for one without DEVPATH or
// DEVNAME.
std::optional<NodeEvent> ParseKernelUevent(std::span<const char> message);

// Reads a made-up "add" message once, so that this code is ready before the first real one.
void WarmUpEvents();

}  // namespace orvane::platform::hidraw
