// A serial port that is never open, as when no reader sits on a serial line: the serial link
// must fail without sending. Counts the bytes anyone tried to write, to prove that.
#pragma once

#include <cstddef>
#include <memory>

#include "platform/serial_port.h"

namespace orvane::config::testing {

class ClosedSerialPort : public platform::SerialPort {
public:
    explicit ClosedSerialPort(std::shared_ptr<std::size_t> written) : written_(std::move(written)) {}

    bool open(const std::string&) override { return false; }
    bool isOpen() const override { return false; }
    void close() override {}
    bool setupQueues(std::uint32_t, std::uint32_t) override { return false; }
    bool getTimeouts(platform::CommTimeouts&) override { return false; }
    bool setTimeouts(const platform::CommTimeouts&) override { return false; }
    bool purge(std::uint32_t) override { return false; }
    std::size_t write(std::span<const std::uint8_t> bytes) override {
        *written_ += bytes.size();
        return 0;
    }
    std::size_t read(std::span<std::uint8_t>) override { return 0; }
    std::string lastError() const override { return "port not open"; }

private:
    std::shared_ptr<std::size_t> written_;
};

}  // namespace orvane::config::testing
