// Backends with nothing behind them, for the carriers a session does not use: the serial link
// exists beside the HID carrier even when no port is named, and a reader on a serial port
// still needs a DeviceLink, which needs a bus.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <utility>

#include "platform/hid_bus.h"
#include "platform/serial_port.h"

namespace orvane::platform {

// A bus with no devices: lists nothing, opens nothing.
class NoHidBus final : public HidBus {
public:
    std::vector<HidInterfaceInfo> interfaces() override { return {}; }
    OpenResult open(const std::string& path) override {
        return {nullptr, OpenErrorKind::Gone, path + ": no HID devices on this link"};
    }
    LockResult lock(const std::string& path) override {
        return {nullptr, OpenErrorKind::Gone, {}, path + ": no HID devices on this link"};
    }
};

// A serial port with no line behind it: it never opens, so the serial link fails at once
// without sending. Counts the bytes anyone tried to write, so a test can prove that no request
// leaked onto the serial carrier.
class NoSerialPort final : public SerialPort {
public:
    explicit NoSerialPort(std::shared_ptr<std::size_t> written = std::make_shared<std::size_t>(0))
        : written_(std::move(written)) {}

    bool open(const std::string&) override { return false; }
    OpenErrorKind openError() const override { return OpenErrorKind::Gone; }
    bool isOpen() const override { return false; }
    void close() override {}
    bool setupQueues(std::uint32_t, std::uint32_t) override { return false; }
    bool getTimeouts(CommTimeouts&) override { return false; }
    bool setTimeouts(const CommTimeouts&) override { return false; }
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

}  // namespace orvane::platform
