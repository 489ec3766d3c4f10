// A HidBus of virtual HID devices, for tests, demos (--simulate) and benchmarks.
//
// Each device has its own product string, IDs and usage; a reader device has a VirtualReader
// behind a strict frame check (length, reserved byte, checksum, zero fill). Faults can be
// injected per exchange; the bus counts open handles so tests can prove none stays open.
//
// Timeline: a device with `attachAt` is absent until that time after the bus was created (or
// its clock set); one with `detachAt` is unplugged then, as Unplug does. The bus's clock
// (SetClock) drives the timeline, the readers' latencies and its monitor's waits, so tests let
// time pass without sleeping. The monitor (watch) reports every change: timeline events, Add,
// Unplug, Replug and an "unplugged" fault; it tells the paths removed and, as Linux's does, the
// paths added with their vendor and product IDs (every device, input collections too).
//
// Threads: unlike the HidBus contract asks, every member of the bus, its devices and its
// handles may be called from any thread at any time: one mutex per bus guards all their state,
// and what a test reads back (reader(), traffic()) comes as a copy taken under it.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/clock.h"
#include "emulator/virtual_reader.h"
#include "platform/hid_bus.h"

namespace orvane::emulator {

enum class FaultKind {
    RefusedSend,   // output report number `report` (1-based) of the exchange is refused
    RefusedFetch,  // the input-report fetch of the exchange is refused
    BadChecksum,   // the response of the exchange carries a wrong checksum
    Unplugged,     // the device is gone from this exchange on: sends, fetches and opens fail
};

struct Fault {
    std::uint32_t exchange = 1;  // 1-based count of exchanges the device has seen (every
                                 // request frame begun on any handle counts)
    FaultKind kind = FaultKind::RefusedSend;
    std::uint32_t report = 1;  // for RefusedSend: which output report of that exchange
};

// A card the reader types: `text` (US key strokes, see emulator/key_typing.h) starting `at`
// after a test read opened the reader's keyboard (or, when the card before is still being
// typed then, one key interval after its last key), one key stroke per key interval the reader
// holds then, its keys held as `hold` and `overlap` say (emulator::TypingStyle).
struct Tap {
    std::chrono::milliseconds at{0};
    std::string text;
    std::optional<std::chrono::microseconds> hold{};
    bool overlap = false;
};

struct VirtualDeviceConfig {
    std::u16string productString = u"Tolvo Reader";
    bool hasProductString = true;  // false: productString() gives nullopt
    std::uint16_t vendorId = 0x1209;
    std::uint16_t productId = 0x1009;
    std::uint16_t usagePage = 0xFF00;
    std::uint16_t usage = 0x0001;
    std::string path{};    // empty: the bus assigns "emu:N"
    bool isReader = true;  // false: a HID device that never answers reports
    std::string identification = "TOLVO-EMU V2.0";
    std::chrono::microseconds latencyPerReport{0};
    std::vector<Fault> faults{};
    platform::OpenErrorKind openError = platform::OpenErrorKind::None;  // e.g. PermissionDenied
    std::optional<std::chrono::milliseconds> attachAt{};  // absent before this time
    std::optional<std::chrono::milliseconds> detachAt{};  // unplugged at this time
    std::vector<Tap> taps{};  // cards its keyboard types (emulator/emulated_keyboards.h)
    // What its keyboard's LEDs say of Caps Lock and Num Lock; nullopt: they cannot be read.
    std::optional<bool> capsLock = false;
    std::optional<bool> numLock = false;
};

class VirtualDevice;

class EmulatedBus : public platform::HidBus {
public:
    EmulatedBus();
    ~EmulatedBus() override;

    // Adds a device at the end of the enumeration order; returns it for inspection.
    VirtualDevice& Add(VirtualDeviceConfig config);
    std::size_t size() const;
    VirtualDevice& device(std::size_t index);

    // Replaces the clock of the timeline, the latencies and the monitors (default: the steady
    // clock); the timeline starts again at the new clock's now (call it before devices with a
    // timeline are looked at). The clock must outlive the bus, its handles and its monitors.
    void SetClock(common::Clock& clock);
    // Time since the timeline started, on the bus's clock.
    std::chrono::nanoseconds elapsed() const;

    std::vector<platform::HidInterfaceInfo> interfaces() override;
    // The device attached at `path` now, looked up by path.
    std::optional<platform::HidInterfaceInfo> interfaceAt(const std::string& path) override;
    platform::OpenResult open(const std::string& path) override;
    // One lock per virtual device, shared by every DeviceLink on this bus, as the system's
    // lock is shared by every process.
    platform::LockResult lock(const std::string& path) override;
    // Wakes at the next timeline event (or the timeout), sleeping on the bus's clock; true
    // when anything changed since its previous Wait.
    std::unique_ptr<platform::HotplugMonitor> watch() override;

    // Handles open right now, and opened since construction.
    std::size_t openHandles() const;
    std::size_t totalOpens() const;

private:
    struct State;
    std::shared_ptr<State> state_;
};

class VirtualDevice {
public:
    const VirtualDeviceConfig& config() const;  // fixed at Add: read without the lock
    // A snapshot of what the reader holds and has handled.
    VirtualReader reader() const;
    bool plugged() const;
    void Unplug();
    void Replug();
    // Exchanges seen so far (request frames begun).
    std::uint32_t exchanges() const;
    // Every output report received and every input report returned, in order (for tests).
    struct Traffic {
        bool output;
        std::vector<std::uint8_t> report;
    };
    std::vector<Traffic> traffic() const;
    // Forgets the recorded traffic and the reader's recorded requests (long runs, e.g.
    // benchmarks); the reader's state and the exchange count stay.
    void ClearHistory();

    // Implementation detail of EmulatedBus; constructed only by it.
    struct Impl;
    explicit VirtualDevice(std::unique_ptr<Impl> impl);
    ~VirtualDevice();
    Impl& impl() { return *impl_; }

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace orvane::emulator
