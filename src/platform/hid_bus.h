// The seam between the device link and the operating system's HID stack.
//
// Backends: the system's (platform/system.h: hidapi on Linux), the emulator's virtual readers
// (emulator/) and the null bus (platform/null_backends.h). Every member states whether it may
// block and what it does on failure; none throws.
//
// Threads: a bus, and every device it opened, is used by one thread at a time; its owner
// serialises the calls (the window runs a command on a worker thread and refreshes only while
// no command runs). A device may be used on another thread than the one that opened it, and
// separate buses may be used at the same time. Backends that give more say so.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "platform/errors.h"
#include "platform/hotplug.h"

namespace orvane::platform {

// Size of every HID report the reader speaks: report ID byte 0 plus 64 data bytes.
inline constexpr std::size_t kReportSize = 65;

struct HidAttributes {
    std::uint16_t vendorId = 0;
    std::uint16_t productId = 0;
};

// Generic Desktop keyboard, keypad and mouse top-level collections. The OS keeps them for its
// input stack (Windows will not open them for writing), so no bus lists them: a reader that
// types key strokes lists once, by its command collection, on every platform.
constexpr bool IsInputCollection(std::uint16_t usagePage, std::uint16_t usage) {
    constexpr std::uint16_t kGenericDesktopPage = 0x01;
    constexpr std::uint16_t kMouse = 0x02;
    constexpr std::uint16_t kKeyboard = 0x06;
    constexpr std::uint16_t kKeypad = 0x07;
    return usagePage == kGenericDesktopPage &&
           (usage == kKeyboard || usage == kKeypad || usage == kMouse);
}

// One present HID interface, as the bus enumerates it. Ids and usage are what the bus
// learnt while enumerating; the device link re-reads the attributes from the open device.
struct HidInterfaceInfo {
    std::string path;  // opaque to the core; what open() takes
    std::uint16_t vendorId = 0;
    std::uint16_t productId = 0;
    std::uint16_t usagePage = 0;
    std::uint16_t usage = 0;
    // The product string, where the OS tells it without opening the device (hidapi reads it
    // from the kernel's device record); nullopt elsewhere. For naming a device that cannot be
    // opened; the device list names readers by what the open device reports.
    std::optional<std::u16string> productString;
};

class HidDevice;

// Held while it lives: the exclusive right to send requests to one device (HidBus::lock).
// Destroying it releases the lock.
class DeviceLock {
public:
    virtual ~DeviceLock() = default;
};

struct LockResult {
    std::unique_ptr<DeviceLock> lock;  // null unless the lock was taken
    // None when taken; Busy when someone else holds it (`holder` may say who); otherwise what
    // failed, with `message` saying why.
    OpenErrorKind error = OpenErrorKind::Other;
    std::string holder;  // who holds it, where the OS can tell, e.g. "pid 1234 (orvane-cli)"
    std::string message;
};

struct OpenResult {
    std::unique_ptr<HidDevice> device;  // null unless error == None
    OpenErrorKind error = OpenErrorKind::None;
    std::string message;  // human-readable reason when device is null
};

// What a look at one interface found (HidBus::openListed).
struct ListedInterface {
    // The record interfaces() would give (its product string may be left out, as interfaceAt
    // may); nullopt when interfaces() would not list the interface or it has another product ID.
    std::optional<HidInterfaceInfo> info;
    // With `info`: the interface opened, or why it could not be.
    OpenResult opened;
};

// An open HID device. Destroying it closes the OS handle.
class HidDevice {
public:
    virtual ~HidDevice() = default;

    // Why the latest setOutputReport or getInputReport returned false. Backends that cannot
    // tell keep the default.
    virtual ReportFailure lastReportFailure() const { return ReportFailure::Refused; }

    // Vendor and product ID. Does not block on the device for long (a cached
    // descriptor or one control transfer). nullopt when the OS cannot tell them.
    virtual std::optional<HidAttributes> attributes() = 0;

    // The product string as UTF-16 code units, without a terminating zero code unit,
    // untruncated. nullopt when the device has none or it cannot be read.
    virtual std::optional<std::u16string> productString() = 0;

    // Hands one complete 65-byte output report (byte 0 = report ID) to the device.
    // Blocks until the OS has accepted or refused it, or the backend's bound ran out (Windows:
    // 1 s, then the transfer is cancelled; hidapi: none of its own). true when accepted.
    virtual bool setOutputReport(std::span<const std::uint8_t, kReportSize> report) = 0;

    // Fetches one 65-byte input report. On entry report[0] holds the wanted report ID.
    // Blocks until the device answers, the OS gives up or the backend's bound runs out (as
    // setOutputReport).
    // true when the device answered: its report stands in `report`, and any bytes a short
    // answer did not fill are zero. On false `report` may hold anything.
    virtual bool getInputReport(std::span<std::uint8_t, kReportSize> report) = 0;
};

class HidBus {
public:
    virtual ~HidBus() = default;

    // The present HID interfaces, one record per path, in enumeration order, without input
    // collections (IsInputCollection): the reader never uses them.
    // May block briefly while the OS enumerates; returns an empty list when there are none
    // or the OS cannot enumerate.
    virtual std::vector<HidInterfaceInfo> interfaces() = 0;

    // interfaces() cut to those whose enumerated product ID is `productId`, in the same order.
    // Backends that can tell a device's product ID cheaply learn nothing more about the others
    // (hidapi: no walk through the device's parents for them).
    virtual std::vector<HidInterfaceInfo> interfacesWithProductId(std::uint16_t productId) {
        std::vector<HidInterfaceInfo> all = interfaces();
        std::erase_if(all, [&](const HidInterfaceInfo& i) { return i.productId != productId; });
        return all;
    }

    // The record interfaces() would give for `path`, learnt without enumerating the other
    // interfaces: what a hot-plug event announced is looked at alone. nullopt when interfaces()
    // would not list it (gone, no HID device, input collections only). Its product string may
    // be left out where the OS tells it only through a reading of its own (Linux: the HID
    // device's record, while the kernel is still busy setting up a device just plugged in):
    // productStringAt tells it then. Never opens the device; may block briefly as
    // interfaces() does.
    virtual std::optional<HidInterfaceInfo> interfaceAt(const std::string& path) {
        for (HidInterfaceInfo& info : interfaces()) {
            if (info.path == path) return std::move(info);
        }
        return std::nullopt;
    }

    // The product string interfaces() would give for `path` (HidInterfaceInfo::productString):
    // for naming a device that cannot be opened. Never opens the device.
    virtual std::optional<std::u16string> productStringAt(const std::string& path) {
        std::optional<HidInterfaceInfo> info = interfaceAt(path);
        return info ? std::move(info->productString) : std::nullopt;
    }

    // interfaceAt(path) and, for an interface listed with product ID `productId`, open(path):
    // how an interface a hot-plug event announced is looked at alone. An interface of another
    // product ID is never opened. Backends that learn an interface's record more cheaply from
    // the open device than from the OS's device records (Linux: the hidraw ioctls) open it
    // first, and close it again when it is not listed (an input collection alone).
    virtual ListedInterface openListed(const std::string& path, std::uint16_t productId) {
        ListedInterface found;
        found.info = interfaceAt(path);
        if (found.info && found.info->productId != productId) found.info.reset();
        if (found.info) found.opened = open(path);
        return found;
    }

    // Opens the device at `path` for sending output and fetching input reports.
    // Never blocks on the device itself. On failure says why.
    virtual OpenResult open(const std::string& path) = 0;

    // Takes the exclusive lock on the device at `path`: a command holds it from selection to
    // release, so two commands never interleave their reports on one reader. Every Orvane
    // process honours it, whatever user runs it, and the OS frees it when the holder dies.
    // It is separate from open handles (listing opens devices without it). Never waits: a lock
    // someone holds gives busy at once; the caller decides how long to retry.
    virtual LockResult lock(const std::string& path) = 0;

    // A monitor that says when interfaces may have come or gone (platform/hotplug.h). Each
    // call makes a new one, independent of the others; it must not outlive the bus. Buses
    // that cannot tell give a PollingMonitor.
    virtual std::unique_ptr<HotplugMonitor> watch() { return std::make_unique<PollingMonitor>(); }
};

}  // namespace orvane::platform
