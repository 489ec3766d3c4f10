// Trace lines, exactly:
//   HID output report accepted:  "> " + the 65 report bytes
//   HID output report refused:   "> " + the 65 report bytes + " (refused)"
//   HID input report fetched:    "< " + the 65 report bytes
//   HID input report refused:    "< " + the wanted report ID (one byte) + " (refused)"
//       A refused fetch returns no report (the buffer may hold anything), so only the
//       request is shown, never bytes that did not come from the device.
//   serial write, all written:   "> " + the bytes
//   serial write, none written:  "> " + the bytes + " (refused)"
//   serial write, cut short:     "> " + the bytes written + " (short: W of N written)"
//   serial read with bytes:      "< " + the bytes read; a read that returned none prints nothing
//       (time-outs would otherwise flood the trace).
// Bytes are two upper-case hex digits each, separated by single spaces.

#include "platform/tracing.h"

#include "common/hex.h"

#include <algorithm>
#include <utility>

namespace orvane::platform {

using common::HexBytes;

namespace {

constexpr const char* kRefused = " (refused)";

class TracingHidDevice final : public HidDevice {
public:
    TracingHidDevice(std::unique_ptr<HidDevice> inner, TraceSink sink)
        : inner_(std::move(inner)), sink_(std::move(sink)) {}

    std::optional<HidAttributes> attributes() override { return inner_->attributes(); }
    std::optional<std::u16string> productString() override { return inner_->productString(); }
    ReportFailure lastReportFailure() const override { return inner_->lastReportFailure(); }

    bool setOutputReport(std::span<const std::uint8_t, kReportSize> report) override {
        const bool accepted = inner_->setOutputReport(report);
        Emit("> " + HexBytes(report) + (accepted ? "" : kRefused));
        return accepted;
    }

    bool getInputReport(std::span<std::uint8_t, kReportSize> report) override {
        const std::uint8_t wanted = report[0];
        const bool fetched = inner_->getInputReport(report);
        if (fetched) {
            Emit("< " + HexBytes(report));
        } else {
            Emit("< " + HexBytes(std::span<const std::uint8_t>(&wanted, 1)) + kRefused);
        }
        return fetched;
    }

private:
    void Emit(const std::string& line) {
        if (sink_) {
            sink_(line);
        }
    }

    std::unique_ptr<HidDevice> inner_;
    TraceSink sink_;
};

}  // namespace

TracingHidBus::TracingHidBus(HidBus& inner, TraceSink sink)
    : inner_(inner), sink_(std::move(sink)) {}

std::vector<HidInterfaceInfo> TracingHidBus::interfaces() { return inner_.interfaces(); }

OpenResult TracingHidBus::open(const std::string& path) {
    OpenResult result = inner_.open(path);
    if (result.device) {
        result.device = std::make_unique<TracingHidDevice>(std::move(result.device), sink_);
    }
    return result;
}

ListedInterface TracingHidBus::openListed(const std::string& path, std::uint16_t productId) {
    ListedInterface found = inner_.openListed(path, productId);
    if (found.opened.device) {
        found.opened.device =
            std::make_unique<TracingHidDevice>(std::move(found.opened.device), sink_);
    }
    return found;
}

LockResult TracingHidBus::lock(const std::string& path) { return inner_.lock(path); }

TracingSerialPort::TracingSerialPort(std::unique_ptr<SerialPort> inner, TraceSink sink)
    : inner_(std::move(inner)), sink_(std::move(sink)) {}

TracingSerialPort::~TracingSerialPort() { FlushReads(); }

void TracingSerialPort::FlushReads() {
    if (burst_.empty()) return;
    if (sink_) sink_("< " + HexBytes(burst_));
    burst_.clear();
}

bool TracingSerialPort::open(const std::string& name) {
    FlushReads();
    return inner_->open(name);
}
OpenErrorKind TracingSerialPort::openError() const { return inner_->openError(); }
bool TracingSerialPort::isOpen() const { return inner_->isOpen(); }
void TracingSerialPort::close() {
    FlushReads();
    inner_->close();
}
bool TracingSerialPort::setupQueues(std::uint32_t inputSize, std::uint32_t outputSize) {
    return inner_->setupQueues(inputSize, outputSize);
}
bool TracingSerialPort::getTimeouts(CommTimeouts& out) { return inner_->getTimeouts(out); }
bool TracingSerialPort::setTimeouts(const CommTimeouts& timeouts) {
    return inner_->setTimeouts(timeouts);
}
bool TracingSerialPort::purge(std::uint32_t flags) {
    FlushReads();
    return inner_->purge(flags);
}

std::size_t TracingSerialPort::write(std::span<const std::uint8_t> bytes) {
    FlushReads();
    const std::size_t written = inner_->write(bytes);
    std::string line = "> ";
    if (written == 0 && !bytes.empty()) {
        line += HexBytes(bytes) + kRefused;
    } else if (written < bytes.size()) {
        line += HexBytes(bytes.first(written)) + " (short: " + std::to_string(written) + " of " +
                std::to_string(bytes.size()) + " written)";
    } else {
        line += HexBytes(bytes);
    }
    if (sink_) {
        sink_(line);
    }
    return written;
}

std::size_t TracingSerialPort::read(std::span<std::uint8_t> out) {
    const std::size_t got = inner_->read(out);
    if (got == 0) {
        FlushReads();
    } else {
        const auto bytes = out.first(std::min(got, out.size()));
        burst_.insert(burst_.end(), bytes.begin(), bytes.end());
    }
    return got;
}

std::string TracingSerialPort::lastError() const { return inner_->lastError(); }

}  // namespace orvane::platform
