// What a front end works on: the HID bus (the system's, the emulator's or none), the serial
// link object and the DeviceLink over them, built in one place for the window and the CLI so
// both address readers the same way.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "link/bus_choice.h"
#include "link/device_link.h"
#include "link/serial_link.h"
#include "platform/hid_bus.h"
#include "platform/key_capture.h"
#include "platform/tracing.h"

namespace orvane::session {

// Everything a front end's start-up decides about its session. orvane-cli and both windows fill
// it from their parsed options, which carry the bus choice as it stands here.
struct SessionOptions {
    link::BusChoice bus;
    platform::TraceSink trace;  // set: every report and serial byte run is reported to it
    // How long a command waits for a reader another command is using (DeviceLink::SetBusyWait).
    std::chrono::milliseconds busyWait = link::DeviceLink::kDefaultBusyWait;
    // Set: asked between exchanges whether to stop (DeviceLink::SetInterruptCheck).
    std::function<bool()> interrupted;
};

class Session {
public:
    // nullptr, with `error` saying what is wrong, when the emulator description cannot be used.
    // BusKind::Serial gives a bus without devices: the link reaches its reader through
    // DeviceLink::UseSerialReader.
    static std::unique_ptr<Session> Open(const SessionOptions& options, std::string& error);
    ~Session();

    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    link::DeviceLink& link() { return *link_; }
    link::CxComm& serial() { return *serial_; }
    // The bus the link uses (its monitor, HidBus::watch, tells of readers coming and going).
    platform::HidBus& bus() { return tracedBus_ ? *tracedBus_ : *bus_; }
    // The keyboards of the bus's readers (a test read): the system's, or the emulator's.
    platform::KeyboardSource& keyboards() { return *keyboards_; }

private:
    Session() = default;

    // Declared in the order they are built; destroyed the other way round, so the link goes
    // before the serial object and the buses it uses.
    std::unique_ptr<platform::HidBus> bus_;
    std::unique_ptr<platform::HidBus> tracedBus_;
    std::unique_ptr<link::CxComm> serial_;
    std::unique_ptr<link::DeviceLink> link_;
    std::unique_ptr<platform::KeyboardSource> keyboards_;
};

}  // namespace orvane::session
