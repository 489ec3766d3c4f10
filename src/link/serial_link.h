// The serial carrier: CxComm owns the port, SerialExchange carries one transaction over it.
//
// The frames are link/serial_frame.h's; the response is everything read until the line falls
// quiet.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "link/command_buffer.h"
#include "link/link_failure.h"
#include "link/serial_frame.h"
#include "platform/serial_port.h"

namespace orvane::link {

inline constexpr std::size_t kSerialReceiveBufferSize = 1024;

class CxComm {
public:
    // The longest port name the port-name buffer keeps (64 bytes with its terminating zero).
    static constexpr std::size_t kMaxPortName = 63;

    // Takes the backend that will carry the port; the port starts closed with an empty name.
    explicit CxComm(std::unique_ptr<platform::SerialPort> port);
    // Closes the port as ClosePort does.
    virtual ~CxComm();

    CxComm(const CxComm&) = delete;
    CxComm& operator=(const CxComm&) = delete;

    // Purges (all four flags) and closes an open port; a closed port is left alone.
    virtual void ClosePort();
    // Closes an open port first, then opens the port named by SetPortName. 1 when open, else 0.
    virtual int OpenPort();
    // Queues 4096/4096, default read time-outs (interval 0xFFFFFFFF, total constant 200),
    // purge. 1 when every step succeeded, else 0 (stops at the first failing step).
    virtual int SetupPort();

    // Reads one response into `receive`: up to 1000/… ms for the first byte (the time-out
    // record's total constant), then bytes until a gap of the record's interval wait, at most
    // 1024. Returns the number of bytes received, 0 when none came or the port is closed.
    std::size_t ReadResponse(std::span<std::uint8_t, kSerialReceiveBufferSize> receive);
    // Read time-outs: interval and total constant as given, every other field 0. 1 on success.
    int SetReadTimeouts(std::uint32_t totalConstant, std::uint32_t interval);

    // The port name OpenPort uses (at most 63 bytes are kept).
    void SetPortName(const std::string& name);
    std::string PortName() const;
    bool IsOpen() const;
    // The time-out record as the latest Get/SetCommTimeouts left it.
    const platform::CommTimeouts& Timeouts() const { return timeouts_; }
    platform::SerialPort& Port() { return *port_; }

private:
    friend int SerialExchange(CxComm& comm, CommandBuffer& buffer, std::uint32_t& length,
                              LinkFailure* why);

    std::unique_ptr<platform::SerialPort> port_;
    std::array<char, kMaxPortName + 1> portName_{};
    platform::CommTimeouts timeouts_{};
};

// One transaction over the serial link. Returns kExchangeOk with the response payload in
// buffer[0..n-1] and length = n. Returns kExchangeFailed, buffer and length unchanged, when:
// length is above 253 (nothing sent); the port is closed (nothing written, no wait); no byte
// arrives within 1000 ms (or the port fails first: a serial port error); the response's length
// byte is 0 or 1; the response ends before the length byte says it should. On failure `why`,
// when given, says which of these it was.
int SerialExchange(CxComm& comm, CommandBuffer& buffer, std::uint32_t& length,
                   LinkFailure* why = nullptr);

}  // namespace orvane::link
