// A serial port with no reader behind it: it never opens, so the serial link fails at once
// without sending. For tests, benchmarks and demos where the serial carrier must exist but
// nothing sits on a line. Counts the bytes anyone tried to write, so a test can prove that no
// request leaked onto the serial carrier.
#pragma once

#include <cstddef>
#include <memory>
#include <utility>

#include "platform/serial_port.h"

namespace orvane::emulator {

class AbsentSerialPort : public platform::SerialPort {
public:
    explicit AbsentSerialPort(std::shared_ptr<std::size_t> written = std::make_shared<std::size_t>(0))
        : written_(std::move(written)) {}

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
    std::string lastError() const override { return "no serial port is open"; }

private:
    std::shared_ptr<std::size_t> written_;
};

}  // namespace orvane::emulator
