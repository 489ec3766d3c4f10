// The operations that discover, select and address readers, over the one device table.
//
// One DeviceLink lives for the whole program (main creates it and passes it down); commands
// run one at a time on it: Select (SelectDevice or SelectEntry), one Exchange per request,
// ReleaseLink.
//
// Threads: a DeviceLink is not locked. Every call on it, and on the bus and serial link it
// uses, comes from one thread at a time: the front end runs a refresh or a command, never
// both at once (the window refreshes only while no command runs on its worker thread).
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/clock.h"
#include "link/command_buffer.h"
#include "link/device_table.h"
#include "link/link_failure.h"
#include "link/reader_query.h"
#include "link/serial_link.h"
#include "platform/hid_bus.h"

namespace orvane::link {

class DeviceLink {
public:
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
    // order, until the 16 slots are full. Opens only interfaces enumerated with the reader's
    // product ID (other devices are never touched), and leaves no handle open: when count is
    // 0 on entry it closes every handle in the table, one DiscoverPath kept included. Readers
    // that could not be opened are remembered in unopened(), and readers beyond the 16th in
    // pathsBeyondTable() (both cleared when count is 0 on entry).
    void DiscoverDevices();
    // Discovery of the one interface at `path` (one a hot-plug event announced), looking at no
    // other: the table becomes that reader alone when the bus lists a reader there (product ID
    // 0x1009, HidBus::interfaceAt), and is empty otherwise. The reader is opened once, and its
    // handle stays in the entry for the command that follows: SelectEntry(0) uses it instead
    // of opening the reader again. The command's ReleaseLink, the next selection of any other
    // kind or the next discovery closes it, so no handle outlives that command. A reader that
    // could not be opened is remembered in unopened(); pathsBeyondTable() is empty.
    void DiscoverPath(const std::string& path);
    // count = 0, then DiscoverDevices; currentIndex is left alone. Returns the listed names.
    std::vector<std::string> RefreshDevices();
    // Paths of the readers enumerated after the 16 slots were full (by the product ID the bus
    // reported, without opening them), in the latest discovery.
    const std::vector<std::string>& pathsBeyondTable() const { return beyondTable_; }
    std::uint32_t readersBeyondTable() const {
        return static_cast<std::uint32_t>(beyondTable_.size());
    }
    const std::vector<UnopenedReader>& unopened() const { return unopened_; }

    // Makes the entry `selector` names current: SelectDevice for a name, SelectEntry for an
    // index.
    void Select(const DeviceSelector& selector);
    // Makes the first listed entry whose name equals `text` (exact bytes) current and, for a
    // HID entry, opens its device by name and takes its lock (waiting for a busy reader, see
    // SetBusyWait). When no listed entry matches, the command addresses no device: every
    // Exchange fails until the next selection. lastFailure() tells why a selection left
    // nothing open.
    void SelectDevice(const std::string& text);
    // Makes listed entry `index` current and opens the device at the path discovery found,
    // provided it is still a reader, and takes its lock as SelectDevice does; the entry a
    // DiscoverPath just opened is not opened again. An index at or above count addresses no
    // device.
    void SelectEntry(std::uint32_t index);
    // Opens and sets up the serial port `port` and makes it the table's one entry (kind 0,
    // named by the port), which ReaderQuery::SerialPort(port) then addresses. The port is
    // opened exclusively, which is its lock: a port another program holds is waited for as a
    // busy reader is. The failure, if any (also in lastFailure()); the table is left alone then.
    LinkFailure UseSerialReader(const std::string& port);
    // The entry half of UseSerialReader: slot 0 gets kind 0 and `name`, count becomes 1.
    void UseSerialEntry(const std::string& name);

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
    // The clock the busy wait reads and sleeps on (default: the steady clock). Must outlive
    // the link.
    void SetClock(common::Clock& clock) { clock_ = &clock; }

private:
    // Takes the lock of the device at `path`, retrying while it is busy within the busy wait.
    LinkFailure AcquireLock(const std::string& path);
    // One pause before asking a busy reader (or port) again; false once the busy wait since
    // `start` is spent.
    bool PauseWhileBusy(common::Clock::TimePoint start);
    // Opens and sets up the serial port, waiting while another program holds it.
    LinkFailure OpenSerialPort(const std::string& port);
    // Why the reader listed at `path` could not be opened by name.
    LinkFailure ExplainUnopened(const DeviceEntry& entry);
    // Opens the current HID entry's device (by name, or at its path) and takes its lock;
    // records the failure.
    void OpenCurrent(DeviceEntry& entry, bool byName);
    // Adds the reader enumerated as `info` and `opened` at `count`, or to unopened() when it
    // could not be opened; the open handle stays in its entry when `keepOpen`.
    void AddDiscovered(const platform::HidInterfaceInfo& info, platform::OpenResult opened,
                       bool keepOpen);
    // Closes every handle in the table and forgets the one DiscoverPath kept.
    void CloseAll();

    platform::HidBus& bus_;
    CxComm& serial_;
    DeviceTable table_;
    std::vector<UnopenedReader> unopened_;
    std::vector<std::string> beyondTable_;
    bool selected_ = false;
    // Entry 0's handle was opened by DiscoverPath for the command that follows.
    bool discoveredOpen_ = false;
    std::unique_ptr<platform::DeviceLock> lock_;
    LinkFailure selectionFailure_;
    LinkFailure lastFailure_;
    std::chrono::milliseconds busyWait_ = kDefaultBusyWait;
    std::function<bool()> interrupted_;
    common::Clock* clock_ = &common::SteadyClock();
};

}  // namespace orvane::link
