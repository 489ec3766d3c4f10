/*
 * Builds a session from the bottom up: the bus kind picks the HID bus and keyboard source, tracing
 * optionally wraps bus and port, and the link goes on top. The link is given references to objects
 * the session owns, so it must not be used after the session is gone.
 */
#include "session/session.h"

#include "emulator/description.h"
#include "emulator/emulated_keyboards.h"
#include "platform/null_backends.h"
#include "platform/system.h"

namespace orvane::session {

std::unique_ptr<Session> Session::Open(const SessionOptions& options, std::string& error) {
    // The constructor is private, so std::make_unique cannot call it.
    std::unique_ptr<Session> session(new Session());
    switch (options.bus.kind) {
        case link::BusKind::System:
            session->bus_ = platform::CreateSystemHidBus();
            session->keyboards_ = platform::CreateSystemKeyboardSource();
            break;
        case link::BusKind::Emulator: {
            auto emulated = emulator::MakeEmulatedBus(options.bus.emulatorFile, error);
            if (!emulated) return nullptr;
            // Must come before the move, which leaves `emulated` null; the bus object itself stays
            // put, so a reference to it remains valid.
            session->keyboards_ = std::make_unique<emulator::EmulatedKeyboards>(*emulated);
            session->bus_ = std::move(emulated);
            break;
        }
        case link::BusKind::Serial:
            session->bus_ = std::make_unique<platform::NoHidBus>();
            session->keyboards_ = std::make_unique<platform::NoKeyboardSource>();
            break;
    }
    platform::HidBus* bus = session->bus_.get();
    std::unique_ptr<platform::SerialPort> port = platform::CreateSystemSerialPort();
    if (options.trace) {
        // The bus is wrapped by reference and stays owned by bus_, while the port moves into its
        // wrapper.
        session->tracedBus_ = std::make_unique<platform::TracingHidBus>(*bus, options.trace);
        bus = session->tracedBus_.get();
        port = std::make_unique<platform::TracingSerialPort>(std::move(port), options.trace);
    }
    session->serial_ = std::make_unique<link::CxComm>(std::move(port));
    session->link_ = std::make_unique<link::DeviceLink>(*bus, *session->serial_);
    session->link_->SetBusyWait(options.busyWait);
    if (options.interrupted) session->link_->SetInterruptCheck(options.interrupted);
    return session;
}

Session::~Session() = default;

}  // namespace orvane::session
