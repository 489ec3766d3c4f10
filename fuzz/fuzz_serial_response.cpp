// Whatever bytes arrive on the serial line, SerialExchange must stay within its 1024-byte
// receive buffer and the CommandBuffer, send the request as the codec frames it, and succeed
// exactly when the codec reads a whole response from what arrived, with that payload.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "link/serial_frame.h"
#include "link/serial_link.h"

namespace {

class ReplayPort : public orvane::platform::SerialPort {
public:
    ReplayPort(const std::uint8_t* data, std::size_t size) : bytes_(data, data + size) {}
    bool open(const std::string&) override {
        open_ = true;
        return true;
    }
    orvane::platform::OpenErrorKind openError() const override {
        return orvane::platform::OpenErrorKind::None;
    }
    bool isOpen() const override { return open_; }
    void close() override { open_ = false; }
    bool setupQueues(std::uint32_t, std::uint32_t) override { return open_; }
    bool getTimeouts(orvane::platform::CommTimeouts& out) override {
        out = timeouts_;
        return open_;
    }
    bool setTimeouts(const orvane::platform::CommTimeouts& t) override {
        timeouts_ = t;
        return open_;
    }
    bool purge(std::uint32_t) override { return open_; }
    std::size_t write(std::span<const std::uint8_t> bytes) override {
        written_.insert(written_.end(), bytes.begin(), bytes.end());
        return bytes.size();
    }
    std::size_t read(std::span<std::uint8_t> out) override {
        const std::size_t n = std::min(out.size(), bytes_.size() - pos_);
        std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(pos_), n, out.begin());
        pos_ += n;
        return n;
    }
    std::string lastError() const override { return {}; }
    const std::vector<std::uint8_t>& written() const { return written_; }

private:
    std::vector<std::uint8_t> bytes_;
    std::size_t pos_ = 0;
    std::vector<std::uint8_t> written_;
    bool open_ = false;
    orvane::platform::CommTimeouts timeouts_{};
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    namespace link = orvane::link;
    // The first byte picks the request length, the rest is what the line delivers.
    if (size < 1) {
        return 0;
    }
    const std::uint32_t requestLength = data[0] % (link::kMaxSerialRequestPayload + 1);
    auto owned = std::make_unique<ReplayPort>(data + 1, size - 1);
    const ReplayPort& port = *owned;
    link::CxComm comm(std::move(owned));
    comm.SetPortName("fuzz");
    comm.OpenPort();
    link::CommandBuffer buffer{};
    for (std::size_t i = 0; i < buffer.size(); ++i) {
        buffer[i] = static_cast<std::uint8_t>(i * 31 + 7);
    }
    const link::CommandBuffer before = buffer;
    std::uint32_t length = requestLength;
    const int result = link::SerialExchange(comm, buffer, length);

    const link::SerialRequest sent = link::DecodeSerialRequest(port.written());
    if (sent.status != link::SerialRequestStatus::Ok || sent.frameSize != port.written().size() ||
        !std::equal(sent.payload.begin(), sent.payload.end(), before.begin(),
                    before.begin() + requestLength)) {
        __builtin_trap();  // the request went out as the codec frames it
    }

    // The exchange reads until the line falls quiet or its buffer is full.
    const std::size_t arrived = std::min(size - 1, link::kSerialReceiveBufferSize);
    const link::SerialResponse expected =
        link::DecodeSerialResponse(std::span<const std::uint8_t>(data + 1, arrived));
    if (expected.status != link::SerialResponseStatus::Ok) {
        if (result == link::kExchangeOk || length != requestLength || buffer != before) {
            __builtin_trap();  // a failed exchange leaves length and buffer alone
        }
        return 0;
    }
    const auto n = static_cast<std::ptrdiff_t>(expected.payload.size());
    if (result != link::kExchangeOk || length != expected.payload.size() ||
        length > link::kMaxSerialResponsePayload ||
        !std::equal(expected.payload.begin(), expected.payload.end(), buffer.begin()) ||
        !std::equal(buffer.begin() + n, buffer.end(), before.begin() + n)) {
        __builtin_trap();  // the payload, and nothing after it, lands in the buffer
    }
    return 0;
}
