// The seam between the device link and the operating system's HID stack.
//
// Backends: platform/hidapi (real devices, the default) and emulator/ (virtual readers).
// Every member states whether it may block and what it does on failure; none throws.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace orvane::platform {

// Size of every HID report the reader speaks: report ID byte 0 plus 64 data bytes.
inline constexpr std::size_t kReportSize = 65;

struct HidAttributes {
    std::uint16_t vendorId = 0;
    std::uint16_t productId = 0;
    std::uint16_t version = 0;
};

// One present HID interface, as the bus enumerates it. Ids and usage are what the bus
// learnt while enumerating; the device link re-reads the attributes from the open device.
struct HidInterfaceInfo {
    std::string path;  // opaque to the core; what open() takes
    std::uint16_t vendorId = 0;
    std::uint16_t productId = 0;
    std::uint16_t usagePage = 0;
    std::uint16_t usage = 0;
};

enum class OpenErrorKind {
    None,              // opened
    Gone,              // no such device (unplugged since enumeration, or a wrong path)
    PermissionDenied,  // present, but this user may not open it (see res/70-orvane.rules)
    Other,             // any other failure; message holds the OS text
};

class HidDevice;

struct OpenResult {
    std::unique_ptr<HidDevice> device;  // null unless error == None
    OpenErrorKind error = OpenErrorKind::None;
    std::string message;  // human-readable reason when device is null
};

// An open HID device. Destroying it closes the OS handle.
class HidDevice {
public:
    virtual ~HidDevice() = default;

    // Vendor/product ID and version. Does not block on the device for long (a cached
    // descriptor or one control transfer). nullopt when the OS cannot tell them.
    virtual std::optional<HidAttributes> attributes() = 0;

    // The product string as UTF-16 code units, without a terminating zero code unit,
    // untruncated. nullopt when the device has none or it cannot be read.
    virtual std::optional<std::u16string> productString() = 0;

    // Hands one complete 65-byte output report (byte 0 = report ID) to the device.
    // Blocks until the OS has accepted or refused it. true when accepted.
    virtual bool setOutputReport(std::span<const std::uint8_t, kReportSize> report) = 0;

    // Fetches one 65-byte input report. On entry report[0] holds the wanted report ID.
    // Blocks until the device answers or the OS gives up (no time-out of our own).
    // true when the device answered: its report stands in `report`, and any bytes a short
    // answer did not fill are zero. On false `report` may hold anything.
    virtual bool getInputReport(std::span<std::uint8_t, kReportSize> report) = 0;
};

class HidBus {
public:
    virtual ~HidBus() = default;

    // The present HID interfaces, one record per path, in enumeration order. Backends skip
    // interfaces the reader never uses (keyboard, keypad and mouse top-level collections).
    // May block briefly while the OS enumerates; returns an empty list when there are none
    // or the OS cannot enumerate.
    virtual std::vector<HidInterfaceInfo> interfaces() = 0;

    // Opens the device at `path` for sending output and fetching input reports.
    // Never blocks on the device itself. On failure says why.
    virtual OpenResult open(const std::string& path) = 0;
};

}  // namespace orvane::platform
