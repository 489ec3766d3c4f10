// Which input event device is a reader's keyboard, and how failing to open one is worded: the
// pure parts of the evdev key capture, with no I/O, so tests reach them without devices.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/key_capture.h"

namespace orvane::platform::evdev {

// What sysfs tells of a HID interface (the reader's hidraw node, or an input event device).
struct InterfaceIdentity {
    std::string node;  // /dev/hidraw3, /dev/input/event5
    std::uint16_t vendorId = 0;
    std::uint16_t productId = 0;
    // The HID device's physical path ("usb-0000:00:14.0-1/input1"); empty when none.
    std::string phys;
    // The sysfs path of the USB device above it; empty when it sits on no USB device (uhid).
    std::string usbDevice;
};

// "0003:00001209:00001009" (bus:vendor:product, a HID device's HID_ID) -> vendor, product.
std::optional<std::pair<std::uint16_t, std::uint16_t>> ParseHidId(std::string_view id);

// The device a physical path names: without its last "/inputN" (the interface), so two
// interfaces of one USB device give the same text.
std::string_view PhysDevice(std::string_view phys);

// True when `candidate` is an interface of the same device as `reader`: the same vendor and
// product ID and the same USB device, or (where neither sits on a USB device) the same device
// in their physical paths. Never true for another device, whatever its IDs.
bool SameDevice(const InterfaceIdentity& reader, const InterfaceIdentity& candidate);

// The candidates that are the reader's, in the given order.
std::vector<InterfaceIdentity> ReaderInterfaces(const InterfaceIdentity& reader,
                                                const std::vector<InterfaceIdentity>& candidates);

// Why the reader's keyboard at `node` could not be opened, from errno.
CaptureOpen DescribeKeyboardOpenFailure(const std::string& node, int error);

}  // namespace orvane::platform::evdev
