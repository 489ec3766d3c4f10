#include "link/serial_link.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>

namespace orvane::link {

namespace {

using platform::CommTimeouts;
using platform::kMaxDword;
using platform::kPurgeAll;

constexpr std::uint32_t kQueueSize = 4096;
constexpr std::uint32_t kDefaultReadTotal = 200;
constexpr std::uint32_t kFirstByteWait = 1000;
constexpr std::uint32_t kNextByteWait = 50;

// Every read time-out the link sets has this shape: no multipliers, no write limits.
CommTimeouts ReadTimeouts(std::uint32_t interval, std::uint32_t totalConstant) {
    CommTimeouts t;
    t.ReadIntervalTimeout = interval;
    t.ReadTotalTimeoutConstant = totalConstant;
    return t;
}

}  // namespace

CxComm::CxComm(std::unique_ptr<platform::SerialPort> port) : port_(std::move(port)) {}

CxComm::~CxComm() {
    // Qualified: during destruction the derived part is already gone.
    CxComm::ClosePort();
}

void CxComm::ClosePort() {
    if (!IsOpen()) {
        return;
    }
    port_->purge(kPurgeAll);
    port_->close();
}

int CxComm::OpenPort() {
    if (IsOpen()) {
        ClosePort();
    }
    if (!port_) {
        return 0;
    }
    port_->open(PortName());
    return IsOpen() ? 1 : 0;
}

int CxComm::SetupPort() {
    if (!IsOpen()) {
        return 0;
    }
    if (!port_->setupQueues(kQueueSize, kQueueSize)) {
        return 0;
    }
    if (!port_->getTimeouts(timeouts_)) {
        return 0;
    }
    timeouts_ = ReadTimeouts(kMaxDword, kDefaultReadTotal);
    if (!port_->setTimeouts(timeouts_)) {
        return 0;
    }
    return port_->purge(kPurgeAll) ? 1 : 0;
}

std::size_t CxComm::ReadResponse(std::span<std::uint8_t, kSerialReceiveBufferSize> receive) {
    if (!IsOpen()) {
        return 0;
    }
    // The record carries the two waits in: whoever called us set it up for this response.
    const std::uint32_t firstByteWait = timeouts_.ReadTotalTimeoutConstant;
    const std::uint32_t nextByteWait = timeouts_.ReadIntervalTimeout;

    // Interval "MAXDWORD" with a total: each one-byte read returns as soon as the byte is
    // there, or after the total with nothing.
    if (port_->getTimeouts(timeouts_)) {
        timeouts_ = ReadTimeouts(kMaxDword, firstByteWait);
        port_->setTimeouts(timeouts_);
    }
    if (port_->read(receive.subspan(0, 1)) == 0) {
        return 0;
    }

    SetReadTimeouts(nextByteWait, kMaxDword);
    std::size_t received = 1;
    while (received < receive.size()) {
        if (port_->read(receive.subspan(received, 1)) == 0) {
            break;
        }
        ++received;
    }
    return received;
}

int CxComm::SetReadTimeouts(std::uint32_t totalConstant, std::uint32_t interval) {
    if (!port_ || !port_->getTimeouts(timeouts_)) {
        return 0;
    }
    timeouts_ = ReadTimeouts(interval, totalConstant);
    return port_->setTimeouts(timeouts_) ? 1 : 0;
}

void CxComm::SetPortName(const std::string& name) {
    portName_.fill('\0');
    const std::size_t kept = std::min(name.size(), portName_.size() - 1);
    std::memcpy(portName_.data(), name.data(), kept);
}

std::string CxComm::PortName() const {
    // Up to the first zero: the name is a C string, as the OS takes it.
    return std::string(portName_.data());
}

bool CxComm::IsOpen() const { return port_ && port_->isOpen(); }

namespace {

int Fail(LinkFailure* why, FailureReason reason, std::string detail = {}) {
    if (why != nullptr) *why = LinkFailure{reason, std::move(detail)};
    return kExchangeFailed;
}

}  // namespace

int SerialExchange(CxComm& comm, CommandBuffer& buffer, std::uint32_t& length, LinkFailure* why) {
    const std::uint32_t n = length;
    if (n > kMaxSerialRequestPayload) {
        return Fail(why, FailureReason::SendRefused,
                    "a serial request holds at most " + std::to_string(kMaxSerialRequestPayload) +
                        " bytes, not " + std::to_string(n));
    }
    // A closed port can neither send nor answer: fail before touching the time-outs.
    if (!comm.IsOpen()) {
        return Fail(why, FailureReason::SerialPortError, comm.PortName() + ": not open");
    }

    std::array<std::uint8_t, kSerialReceiveBufferSize> receive{};
    const std::size_t frameSize =
        EncodeSerialRequest(std::span<const std::uint8_t>(buffer.data(), n), receive);

    platform::SerialPort& port = *comm.port_;
    if (port.getTimeouts(comm.timeouts_)) {
        comm.timeouts_ = ReadTimeouts(kNextByteWait, kFirstByteWait);
        port.setTimeouts(comm.timeouts_);
    }
    // A request cut short still gets its chance at an answer, as the reader may have taken
    // it; a port that took nothing at all has failed.
    if (port.write(std::span<const std::uint8_t>(receive.data(), frameSize)) == 0) {
        return Fail(why, FailureReason::SerialPortError, comm.PortName() + ": " + port.lastError());
    }

    const std::size_t received = comm.ReadResponse(receive);
    if (received == 0 && port.readFailed()) {
        // A port that failed (an adapter pulled out) is no silent reader.
        return Fail(why, FailureReason::SerialPortError, comm.PortName() + ": " + port.lastError());
    }
    // A response whose length byte cannot even count itself and the reserved byte, or one that
    // stopped short of it, is not a response: the caller's buffer stays as it was rather than
    // taking bytes that never arrived.
    const SerialResponse response =
        DecodeSerialResponse(std::span<const std::uint8_t>(receive.data(), received));
    switch (response.status) {
        case SerialResponseStatus::Ok: break;
        case SerialResponseStatus::NoBytes:
            return Fail(why, FailureReason::NoAnswer, comm.PortName());
        case SerialResponseStatus::BadLength:
            return Fail(why, FailureReason::BadAnswer,
                        "length byte " + std::to_string(response.frameLength));
        case SerialResponseStatus::CutShort:
            return Fail(why, FailureReason::BadAnswer,
                        "cut short: " + std::to_string(received) + " of " +
                            std::to_string(response.frameLength) + " bytes");
    }
    std::copy(response.payload.begin(), response.payload.end(), buffer.begin());
    length = static_cast<std::uint32_t>(response.payload.size());
    return kExchangeOk;
}

}  // namespace orvane::link
