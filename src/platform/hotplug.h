// How a front end learns that HID interfaces came or went, without enumerating all the time.
//
// A bus hands out monitors (HidBus::watch). A monitor says "look again", and where the OS's
// events name what came and went it says that too: the caller then looks at the added
// interfaces alone (DeviceLink::DiscoverPath); elsewhere it enumerates
// (DeviceLink::RefreshDevices) and compares paths with what it saw before. Buses that cannot
// tell fall back to PollingMonitor, which says "look again" at a fixed period.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/clock.h"

namespace orvane::platform {

// An interface the OS announced, with the IDs its event carries (on Linux the kernel's name of
// the HID device, "BBBB:VVVV:PPPP.NNNN"), so a caller can pass over other vendors' devices
// without opening or describing them.
struct AddedInterface {
    std::string path;  // what HidBus::open and HidBus::interfaceAt take
    std::uint16_t vendorId = 0;
    std::uint16_t productId = 0;

    friend bool operator==(const AddedInterface&, const AddedInterface&) = default;
};

class HotplugMonitor {
public:
    virtual ~HotplugMonitor() = default;

    // Blocks until interfaces may have come or gone, `timeout` has passed, or an interruption
    // (platform::InterruptionStatus) came where the backend can notice one at once. True when
    // the caller should enumerate again; false when nothing changed (or, on an interruption,
    // when nothing is known to have changed). A zero timeout never blocks: it tells whether
    // anything happened since the previous Wait, for callers that poll it from a timer.
    // One thread at a time; a monitor may be used on another thread than its bus.
    virtual bool Wait(std::chrono::milliseconds timeout) = 0;

    // Paths of interfaces removed, as far as the Waits so far have seen, since the previous
    // call; empty where the backend cannot tell. A node the OS gives the next device again
    // (Linux reuses hidraw numbers) may be removed and re-created between two enumerations:
    // only this tells that it is a new attachment.
    virtual std::vector<std::string> Removed() { return {}; }

    // Interfaces added, as far as the Waits so far have seen, since the previous call, in the
    // order the OS announced them; each is a new attachment, even on a path seen before.
    // nullopt where the backend cannot tell (PollingMonitor, Windows) or lost events on the
    // way (a queue that overflowed): then only an enumeration tells what is attached. An
    // announced interface may already be gone again, or be one no enumeration lists (an input
    // collection): the caller looks at it (HidBus::interfaceAt) before using it.
    virtual std::optional<std::vector<AddedInterface>> Added() { return std::nullopt; }
};

// For buses that cannot report changes: "look again" once every `period`, on `clock` (which
// must outlive the monitor). A Wait shorter than what is left of the period sleeps it and
// returns false.
class PollingMonitor final : public HotplugMonitor {
public:
    static constexpr std::chrono::milliseconds kDefaultPeriod{500};

    explicit PollingMonitor(std::chrono::milliseconds period = kDefaultPeriod,
                            common::Clock& clock = common::SteadyClock())
        : clock_(clock), period_(period), due_(clock.now() + period) {}

    bool Wait(std::chrono::milliseconds timeout) override {
        const auto wakeAt = std::min(due_, clock_.now() + timeout);
        clock_.sleepUntil(wakeAt);
        if (clock_.now() < due_) return false;
        due_ = clock_.now() + period_;
        return true;
    }

private:
    common::Clock& clock_;
    std::chrono::milliseconds period_;
    common::Clock::TimePoint due_;
};

}  // namespace orvane::platform
