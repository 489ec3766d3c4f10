// The device table: the readers the latest discovery found, 16 slots, in enumeration order.
// DeviceLink (link/device_link.h) owns the one table of the program and fills it.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "link/command_buffer.h"
#include "link/link_failure.h"
#include "platform/hid_bus.h"

namespace orvane::link {

struct DeviceEntry {
    LinkKind kind = 0;  // kLinkKindHid for a discovered reader; 0 for a slot never filled
    // Open only from a selection to ReleaseLink within one command.
    std::unique_ptr<platform::HidDevice> handle;
    std::string name;  // the device name (device_name.h); may be empty
    // Where discovery found the reader and what it reported: not used by name selection,
    // only by SelectEntry and for listing.
    std::string path;
    std::uint16_t vendorId = 0;
    std::uint16_t productId = 0;
};

struct DeviceTable {
    static constexpr std::uint32_t kSlots = 16;
    std::array<DeviceEntry, kSlots> entries;
    std::uint32_t count = 0;         // entries 0..count-1 are the latest discovery's readers
    std::uint32_t currentIndex = 0;  // changed only by a selection that matched
};

// An interface that looked like a reader (product ID 0x1009 as enumerated) but could not be
// opened, so it is not in the table. Kept so front ends can tell the operator why.
struct UnopenedReader {
    std::string path;
    // The device name made from the product string the enumeration reported, where the OS
    // tells it without opening the device; empty otherwise.
    std::string name;
    LinkFailure failure;  // why it could not be opened, with the OS's words
};

// "20 readers are attached; the first 16 are listed (the device table holds 16)": what every
// front end says when discovery found more readers than the table holds.
std::string BeyondTableText(std::uint32_t attached);

}  // namespace orvane::link
