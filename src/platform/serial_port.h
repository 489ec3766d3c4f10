// The seam between the serial link (link/serial_link.h) and the OS serial port.
//
// The link's time-out model is the one of a Windows COMM port: a read asks for some bytes
// and returns what arrived within the waits set by setTimeouts(). Backends map it onto their
// own OS (on Linux termios + poll). None of the members throws.
//
// Threads: a port is used by one thread at a time; its owner (CxComm) serialises the calls.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "platform/errors.h"

namespace orvane::platform {

// Read and write time-outs in milliseconds, with the meaning of a Windows COMMTIMEOUTS record.
// Reads: ReadIntervalTimeout = max gap between two bytes (0xFFFFFFFF together with both
// totals 0: return at once with what is there); total wait = multiplier * bytes asked + constant
// (0 and 0: no total limit). With ReadIntervalTimeout 0xFFFFFFFF and a non-zero total, a read
// returns as soon as any byte is there, or after the total wait with none.
struct CommTimeouts {
    std::uint32_t ReadIntervalTimeout = 0;
    std::uint32_t ReadTotalTimeoutMultiplier = 0;
    std::uint32_t ReadTotalTimeoutConstant = 0;
    std::uint32_t WriteTotalTimeoutMultiplier = 0;
    std::uint32_t WriteTotalTimeoutConstant = 0;

    friend bool operator==(const CommTimeouts&, const CommTimeouts&) = default;
};

inline constexpr std::uint32_t kMaxDword = 0xFFFFFFFFu;

// Purge flags, as the Windows PurgeComm values.
inline constexpr std::uint32_t kPurgeTxAbort = 0x01;
inline constexpr std::uint32_t kPurgeRxAbort = 0x02;
inline constexpr std::uint32_t kPurgeTxClear = 0x04;
inline constexpr std::uint32_t kPurgeRxClear = 0x08;
inline constexpr std::uint32_t kPurgeAll = 0x0F;

class SerialPort {
public:
    virtual ~SerialPort() = default;

    // Opens `name` (e.g. /dev/ttyUSB0, COM5) exclusively, in raw 8-bit mode; an open port is
    // closed first. Does not block on the line, nor wait for another holder to let go. false on
    // failure; openError() says which kind and lastError() says why.
    virtual bool open(const std::string& name) = 0;
    // The kind of the latest open failure (Busy: another program holds the port); None after
    // a successful open.
    virtual OpenErrorKind openError() const = 0;
    virtual bool isOpen() const = 0;
    // Closes the port; a closed port is left alone.
    virtual void close() = 0;

    // Queue sizes hint (SetupComm). false on a closed port.
    virtual bool setupQueues(std::uint32_t inputSize, std::uint32_t outputSize) = 0;
    // The time-outs in force. false (and `out` untouched) on a closed port.
    virtual bool getTimeouts(CommTimeouts& out) = 0;
    // Sets the time-outs for later reads and writes. false on a closed port.
    virtual bool setTimeouts(const CommTimeouts& timeouts) = 0;
    // Discards pending input and/or output (kPurge* flags). false on a closed port.
    virtual bool purge(std::uint32_t flags) = 0;

    // Writes the bytes; returns how many were written (0 on a closed port or an error).
    // May block for the write time-outs.
    virtual std::size_t write(std::span<const std::uint8_t> bytes) = 0;
    // Reads up to out.size() bytes under the time-outs in force; returns how many arrived
    // (0 on time-out, a closed port or an error). Blocks at most for the time-outs.
    virtual std::size_t read(std::span<std::uint8_t> out) = 0;
    // True when the latest read ended because the port failed (lastError() says why: an
    // adapter that was unplugged, say) rather than because the time-outs ran out or it got all
    // it asked for. Backends that cannot tell keep the default.
    virtual bool readFailed() const { return false; }

    // The OS's words for the latest failure, for messages.
    virtual std::string lastError() const = 0;
};

}  // namespace orvane::platform
