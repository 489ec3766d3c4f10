// Decorators that report every report or byte crossing a link, one line per transfer, for
// --trace. The sink is called on the thread that made the transfer. Lines: "> " + output
// bytes, "< " + input bytes, each byte as two upper-case hex digits separated by single spaces.
// A refused transfer is reported too, so a trace shows what was attempted (see the .cpp for
// the exact wording).
#pragma once

#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/hid_bus.h"
#include "platform/serial_port.h"

namespace orvane::platform {

using TraceSink = std::function<void(const std::string& line)>;

// Wraps a bus so that every device it opens traces its output and input reports.
class TracingHidBus : public HidBus {
public:
    TracingHidBus(HidBus& inner, TraceSink sink);
    std::vector<HidInterfaceInfo> interfaces() override;
    // Listing sends no report, so these are the inner bus's own, however it answers them.
    std::vector<HidInterfaceInfo> interfacesWithProductId(std::uint16_t productId) override {
        return inner_.interfacesWithProductId(productId);
    }
    std::optional<HidInterfaceInfo> interfaceAt(const std::string& path) override {
        return inner_.interfaceAt(path);
    }
    std::optional<std::u16string> productStringAt(const std::string& path) override {
        return inner_.productStringAt(path);
    }
    OpenResult open(const std::string& path) override;
    // The inner bus's look, its device traced as open()'s are.
    ListedInterface openListed(const std::string& path, std::uint16_t productId) override;
    LockResult lock(const std::string& path) override;
    // The inner bus's monitor: watching sends no report, so nothing is traced.
    std::unique_ptr<HotplugMonitor> watch() override { return inner_.watch(); }

private:
    HidBus& inner_;
    TraceSink sink_;
};

// Wraps a serial port so that every write and read is traced ("> " written, "< " read). The
// bytes of one burst (reads that follow each other until one returns nothing, or the port is
// written to, purged or closed) make one line, as a report does on HID: the link reads a
// response one byte at a time.
class TracingSerialPort : public SerialPort {
public:
    TracingSerialPort(std::unique_ptr<SerialPort> inner, TraceSink sink);
    ~TracingSerialPort() override;
    bool open(const std::string& name) override;
    OpenErrorKind openError() const override;
    bool isOpen() const override;
    void close() override;
    bool setupQueues(std::uint32_t inputSize, std::uint32_t outputSize) override;
    bool getTimeouts(CommTimeouts& out) override;
    bool setTimeouts(const CommTimeouts& timeouts) override;
    bool purge(std::uint32_t flags) override;
    std::size_t write(std::span<const std::uint8_t> bytes) override;
    std::size_t read(std::span<std::uint8_t> out) override;
    bool readFailed() const override { return inner_->readFailed(); }
    std::string lastError() const override;

private:
    // Ends the burst read so far with its line.
    void FlushReads();

    std::unique_ptr<SerialPort> inner_;
    TraceSink sink_;
    std::vector<std::uint8_t> burst_;
};

}  // namespace orvane::platform
