// The device table and the operations that discover, select and address readers.
//
// One DeviceLink lives for the whole program (main creates it and passes it down); commands
// run one at a time on it: SelectDevice (or SelectEntry), one Exchange per request, ReleaseLink.
//
// Threads: a DeviceLink is not locked. Every call on it, and on the bus and serial link it
// uses, comes from one thread at a time: the front end runs a refresh or a command, never
// both at once (the window refreshes only while no command runs on its worker thread).
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "link/command_buffer.h"
#include "link/link_failure.h"
#include "link/serial_link.h"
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
    platform::OpenErrorKind error = platform::OpenErrorKind::Other;
    std::string message;
};

class DeviceLink {
public:
    using Sleeper = std::function<void(std::chrono::milliseconds)>;
    static constexpr std::chrono::milliseconds kDefaultBusyWait{5000};
    // How often a busy reader is asked again.
    static constexpr std::chrono::milliseconds kBusyRetry{50};

    // `bus` and `serial` must outlive the link.
    DeviceLink(platform::HidBus& bus, CxComm& serial);
    ~DeviceLink();

    DeviceLink(const DeviceLink&) = delete;
    DeviceLink& operator=(const DeviceLink&) = delete;

    const DeviceTable& table() const { return table_; }

    // Appends every attached reader (product ID 0x1009) from index `count` on, in enumeration
    // order, until the 16 slots are full. Leaves no handle open. Readers that could not be
    // opened are remembered in unopened() (cleared when count is 0 on entry).
    void DiscoverDevices();
    // count = 0, then DiscoverDevices; currentIndex is left alone. Returns the listed names.
    std::vector<std::string> RefreshDevices();
    // Readers enumerated after the 16 slots were full (by the product ID the bus reported,
    // without opening them), in the latest discovery.
    std::uint32_t readersBeyondTable() const { return beyondTable_; }
    const std::vector<UnopenedReader>& unopened() const { return unopened_; }

    // Makes the first listed entry whose name equals `text` (exact bytes) current and, for a
    // HID entry, opens its device by name and takes its lock (waiting for a busy reader, see
    // SetBusyWait). When no listed entry matches, the command addresses no device: every
    // Exchange fails until the next selection. lastFailure() tells why a selection left
    // nothing open.
    void SelectDevice(const std::string& text);
    // Makes listed entry `index` current and opens the device at the path discovery found,
    // provided it is still a reader, and takes its lock as SelectDevice does. An index at or
    // above count addresses no device.
    void SelectEntry(std::uint32_t index);
    // Makes `name` a serial entry: slot 0 gets kind 0 and the name, count becomes 1. Used when
    // the reader sits on a serial port (opened by OpenSerialPort).
    void UseSerialEntry(const std::string& name);
    // Opens and sets up the serial port `name` for the serial entry. The port is opened
    // exclusively, which is its lock: a port another program holds is waited for as a busy
    // reader is. The failure, if any (also in lastFailure()).
    LinkFailure OpenSerialPort(const std::string& name);

    // Walks the HID interfaces for a reader (product ID 0x1009) whose device name equals
    // `name`; opens the first one found into `handle` and, when asked, tells its path. 0 when
    // found, 1 when none (handle untouched).
    int OpenDeviceByName(const std::string& name, std::unique_ptr<platform::HidDevice>& handle,
                         std::string* foundPath = nullptr);

    // Sends one request to the current entry's link (HidExchange for kind 2, SerialExchange
    // otherwise) and returns its result unchanged; kExchangeFailed at once, sending nothing,
    // when the latest selection left nothing to send to or the command was interrupted.
    int Exchange(CommandBuffer& buffer, std::uint32_t& length);

    // Closes what the command opened: the serial port if open, the current entry's handle,
    // and lets go of the reader's lock.
    void ReleaseLink();

    // True when the latest selection matched an entry.
    bool HasSelection() const { return selected_; }

    // Why the latest selection or exchange failed; reason None after a success.
    const LinkFailure& lastFailure() const { return lastFailure_; }

    // How long a selection waits for a reader another command holds: 0 fails at once.
    void SetBusyWait(std::chrono::milliseconds wait) { busyWait_ = wait; }
    // Asked before every exchange and between retries of a busy reader: true stops the command
    // there, before anything more is sent (never inside an exchange).
    void SetInterruptCheck(std::function<bool()> interrupted) {
        interrupted_ = std::move(interrupted);
    }
    bool Interrupted() const { return interrupted_ && interrupted_(); }
    // How the busy wait waits (tests replace it; default: sleep).
    void SetSleeper(Sleeper sleeper) { sleeper_ = std::move(sleeper); }

private:
    // Takes the lock of the device at `path`, retrying while it is busy within the busy wait.
    LinkFailure AcquireLock(const std::string& path);
    // One pause before asking a busy reader (or port) again; false once the busy wait since
    // `start` is spent.
    bool PauseWhileBusy(std::chrono::steady_clock::time_point start);
    // Why the reader listed at `path` could not be opened by name.
    LinkFailure ExplainUnopened(const DeviceEntry& entry);
    // Opens the current HID entry's device by `open` and takes its lock; records the failure.
    void OpenCurrent(DeviceEntry& entry, bool byName);

    platform::HidBus& bus_;
    CxComm& serial_;
    DeviceTable table_;
    std::vector<UnopenedReader> unopened_;
    std::uint32_t beyondTable_ = 0;
    bool selected_ = false;
    std::unique_ptr<platform::DeviceLock> lock_;
    LinkFailure selectionFailure_;
    LinkFailure lastFailure_;
    std::chrono::milliseconds busyWait_ = kDefaultBusyWait;
    std::function<bool()> interrupted_;
    Sleeper sleeper_;
};

}  // namespace orvane::link
