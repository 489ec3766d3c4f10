// Whatever bytes arrive on the serial line, SerialExchange must stay within its 1024-byte
// receive buffer and the CommandBuffer, and only succeed for a response as long as it says.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "link/serial_link.h"

namespace {

class ReplayPort : public orvane::platform::SerialPort {
public:
    ReplayPort(const std::uint8_t* data, std::size_t size) : bytes_(data, data + size) {}
    bool open(const std::string&) override { open_ = true; return true; }
    orvane::platform::OpenErrorKind openError() const override {
        return orvane::platform::OpenErrorKind::None;
    }
    bool isOpen() const override { return open_; }
    void close() override { open_ = false; }
    bool setupQueues(std::uint32_t, std::uint32_t) override { return open_; }
    bool getTimeouts(orvane::platform::CommTimeouts& out) override { out = timeouts_; return open_; }
    bool setTimeouts(const orvane::platform::CommTimeouts& t) override { timeouts_ = t; return open_; }
    bool purge(std::uint32_t) override { return open_; }
    std::size_t write(std::span<const std::uint8_t> bytes) override { return bytes.size(); }
    std::size_t read(std::span<std::uint8_t> out) override {
        const std::size_t n = std::min(out.size(), bytes_.size() - pos_);
        std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(pos_), n, out.begin());
        pos_ += n;
        return n;
    }
    std::string lastError() const override { return {}; }

private:
    std::vector<std::uint8_t> bytes_;
    std::size_t pos_ = 0;
    bool open_ = false;
    orvane::platform::CommTimeouts timeouts_{};
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) {
        return 0;
    }
    const std::uint32_t requestLength = data[0] % 254;
    orvane::link::CxComm comm(std::make_unique<ReplayPort>(data + 1, size - 1));
    comm.SetPortName("fuzz");
    comm.OpenPort();
    orvane::link::CommandBuffer buffer{};
    std::uint32_t length = requestLength;
    const int result = orvane::link::SerialExchange(comm, buffer, length);
    if (result == orvane::link::kExchangeOk && length > 253) {
        __builtin_trap();
    }
    if (result != orvane::link::kExchangeOk && length != requestLength) {
        __builtin_trap();
    }
    return 0;
}
