// What the kernel tells about a hidraw node through sysfs, read directly: one node at a time,
// without libudev and without opening the node.
//
// The rules are those of hidapi's hidraw backend (0.13), which enumerates the same devices, so
// a node described here has the IDs, usage and product string an enumeration gives it, and a
// reader's name is the same whichever way it was learnt:
// - the node's HID device is its parent; the kernel names it "BBBB:VVVV:PPPP.NNNN" (bus,
//   vendor, product, instance) from the values its uevent gives as HID_ID, and that uevent
//   always carries HID_NAME and HID_UNIQ too;
// - only devices on USB, Bluetooth, I2C and SPI are described;
// - on USB the product string is the "product" attribute of the nearest "usb_device" ancestor
//   (none there: no product string); a USB device without such an ancestor (uhid's virtual
//   devices) and every other bus use HID_NAME;
// - usage pairs come from the HID device's report descriptor (see UsagePairs).
// The sysfs root is a parameter, so tests describe trees of their own.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace orvane::platform::hidraw {

// A HID device's record (the "uevent" attribute of its sysfs directory).
struct HidRecord {
    unsigned bus = 0;
    std::uint16_t vendorId = 0;
    std::uint16_t productId = 0;
    std::string name;  // HID_NAME
};

// nullopt unless HID_ID reads as "bus:vendor:product" (hex) and HID_NAME and HID_UNIQ are
// present. Only the first 1023 bytes count, lines without '=' are skipped, and a key given
// twice takes its last value.
std::optional<HidRecord> ParseHidUevent(std::string_view uevent);

// The kernel's name of a HID device, "BBBB:VVVV:PPPP.NNNN" (four hex digits each for bus,
// vendor and product; the instance after the dot); nullopt for any other name.
struct HidName {
    unsigned bus = 0;
    std::uint16_t vendorId = 0;
    std::uint16_t productId = 0;
};
std::optional<HidName> ParseHidDeviceName(std::string_view name);

// USB, Bluetooth, I2C and SPI: devices on other buses (uinput, BUS_VIRTUAL) are not described.
bool IsDescribedBus(unsigned bus);

struct UsagePair {
    std::uint16_t page = 0;
    std::uint16_t usage = 0;

    friend bool operator==(const UsagePair&, const UsagePair&) = default;
};

// One pair per collection that a Usage item precedes (nested ones too), in descriptor order;
// a descriptor without any collection gives its last usage, if it has one. The usage page and
// usage carry over from one pair to the next. The first pair is {0, 0} when none is found, as
// an enumeration lists such a device once with usage 0.
std::vector<UsagePair> UsagePairs(std::span<const std::uint8_t> descriptor);

// Text from sysfs as the enumeration turns it into wide characters: by the process's locale
// (mbstowcs), and empty when the locale cannot read it.
std::wstring LocaleTextToWide(const std::string& text);

// Where a hidraw node sits in sysfs, and what its HID device's name tells.
struct NodePlace {
    std::string name;       // "hidrawN"; its device node is /dev/hidrawN
    std::string node;       // the node's directory: <hid device>/hidraw/hidrawN
    std::string hidDevice;  // its HID device's directory
    unsigned bus = 0;
    std::uint16_t vendorId = 0;
    std::uint16_t productId = 0;
};

// The node named `name` ("hidraw3"), from the hidraw class's link to it; nullopt when there is
// no such node or its parent is no HID device.
std::optional<NodePlace> PlaceOfNode(const std::string& sysfs, std::string_view name);
// The character device with number `device`, likewise.
std::optional<NodePlace> PlaceOfNumber(const std::string& sysfs, dev_t device);

// The product string's source on USB: the usb_device the HID device hangs off, if it has one.
struct UsbParent {
    bool found = false;
    std::optional<std::string> product;  // its "product" attribute; nullopt when it has none
};
UsbParent UsbParentOf(const std::string& sysfs, const NodePlace& place);

// HID_NAME from the HID device's uevent; nullopt when that cannot be read or lacks it.
std::optional<std::string> HidNameOf(const NodePlace& place);

// The usage pairs of the HID device's report descriptor ({0, 0} alone when it cannot be read).
std::vector<UsagePair> UsagesOf(const NodePlace& place);

struct NodeDescription {
    NodePlace place;
    // The text the device is named by (see above); nullopt for a USB device whose usb_device
    // has no "product" attribute.
    std::optional<std::string> product;
    std::vector<UsagePair> usages;
};

// Everything an enumeration learns about the node `name`, without opening it. nullopt when
// there is no such node or it is not described (see above).
std::optional<NodeDescription> DescribeNode(const std::string& sysfs, std::string_view name);

// Runs this file's reading of records (and the C library's, which it calls) once over a
// made-up node, so that its code is loaded and ready before the first real node comes: a
// program waiting for readers looks at the first one as quickly as at the next.
void WarmUpRecords();

}  // namespace orvane::platform::hidraw
