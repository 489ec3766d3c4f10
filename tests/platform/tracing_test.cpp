/*
 * Checks that wrapping a HID bus or a serial port in a tracer logs the traffic as hex lines while
 * results still reach the caller. The HID tests send reports through a TracingHidBus over an
 * emulated bus, and the serial test drives a TracingSerialPort over a port with scripted results.
 * Both tracers hand each finished line to a callback that appends it to a vector, so the tests can
 * check wording, count and order. Lines start with ">" for bytes sent and "<" for bytes received.
 */
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "emulator/emulated_bus.h"
#include "link/hid_frame.h"
#include "platform/tracing.h"
#include "test_support.h"

namespace orvane::platform {
namespace {

using test_support::Bytes;

// " 00" repeated: the zero tail of a 65-byte report line.
std::string Zeros(std::size_t count) {
    std::string text;
    for (std::size_t i = 0; i < count; ++i) {
        text += " 00";
    }
    return text;
}

class TracingHidBusTest : public ::testing::Test {
protected:
    TracingHidBusTest()
        : tracing(bus, [this](const std::string& line) { lines.push_back(line); }) {}

    // Members are initialised in declaration order and destroyed in reverse, so the bus and the
    // line store are declared before the tracer that is built on them.
    emulator::EmulatedBus bus;
    std::vector<std::string> lines;
    TracingHidBus tracing;
};

TEST_F(TracingHidBusTest, TracesBothReportsOfAnExchange) {
    bus.Add({.identification = "AB"});
    ASSERT_EQ(tracing.interfaces().size(), 1u);
    auto device = tracing.open("emu:0").device;
    ASSERT_NE(device, nullptr);

    const Bytes readIdent = {0xF1};
    ASSERT_TRUE(device->setOutputReport(link::EncodeRequest(readIdent)[0]));
    link::Report in{};
    ASSERT_TRUE(device->getInputReport(in));

    // Response payload 00 41 42 00: length 0x0007, checksum 07 ^ 41 ^ 42 = 04.
    ASSERT_EQ(lines.size(), 2u);
    // Six bytes written out plus 59 zeros make the 65-byte report. The length 0x0004 is the
    // one-byte payload plus 3, as the response's 7 is 4 plus 3, and the checksum is 04 ^ F1 = F5.
    EXPECT_EQ(lines[0], "> 00 00 04 00 F1 F5" + Zeros(59));
    EXPECT_EQ(lines[1], "< 00 00 07 00 00 41 42 00 04" + Zeros(56));
    EXPECT_EQ(device->productString(), u"Tolvo Reader") << "other calls pass through";
}

// The device a look at one interface opened is traced as open()'s are; another product's
// interface is not opened at all.
TEST_F(TracingHidBusTest, ADeviceOpenedByALookIsTracedToo) {
    bus.Add({.identification = "AB"});
    bus.Add({.productId = 0x2000});
    // Paths count from zero in the order of Add, so emu:1 is the 0x2000 product, which does not
    // match the 0x1009 asked for.
    EXPECT_FALSE(tracing.openListed("emu:1", 0x1009).info.has_value());
    EXPECT_EQ(bus.totalOpens(), 0u);

    ListedInterface found = tracing.openListed("emu:0", 0x1009);
    ASSERT_TRUE(found.info.has_value());
    EXPECT_EQ(found.info->path, "emu:0");
    ASSERT_NE(found.opened.device, nullptr);
    ASSERT_TRUE(found.opened.device->setOutputReport(link::EncodeRequest(Bytes{0xF1})[0]));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "> 00 00 04 00 F1 F5" + Zeros(59));
}

TEST_F(TracingHidBusTest, RefusedTransfersAreMarked) {
    bus.Add({.isReader = false});
    auto device = tracing.open("emu:0").device;
    ASSERT_NE(device, nullptr);

    link::Report out = link::EncodeRequest(Bytes{0xF1})[0];
    EXPECT_FALSE(device->setOutputReport(out));
    link::Report in{};
    // The filler makes leftovers visible: if the tracer printed the buffer after a failed fetch,
    // EE bytes would appear in the line.
    in.fill(0xEE);
    in[0] = 0x00;
    EXPECT_FALSE(device->getInputReport(in));

    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "> 00 00 04 00 F1 F5" + Zeros(59) + " (refused)");
    // A refused fetch shows the report ID asked for, never the buffer's stale bytes.
    EXPECT_EQ(lines[1], "< 00 (refused)");
}

TEST_F(TracingHidBusTest, FailedOpenPassesThroughUntraced) {
    bus.Add({.openError = OpenErrorKind::PermissionDenied});
    const auto result = tracing.open("emu:0");
    EXPECT_EQ(result.device, nullptr);
    EXPECT_EQ(result.error, OpenErrorKind::PermissionDenied);
    EXPECT_TRUE(lines.empty());
}

// A serial port that writes as many bytes as told and reads from a queue of chunks.
class ScriptedPort : public SerialPort {
public:
    std::deque<std::size_t> writeCounts;
    std::deque<Bytes> reads;

    bool open(const std::string&) override { return true; }
    OpenErrorKind openError() const override { return OpenErrorKind::None; }
    bool isOpen() const override { return true; }
    void close() override {}
    bool setupQueues(std::uint32_t, std::uint32_t) override { return true; }
    bool getTimeouts(CommTimeouts&) override { return true; }
    bool setTimeouts(const CommTimeouts&) override { return true; }
    bool purge(std::uint32_t) override { return true; }
    // Takes the next scripted count as the result, whatever the size of the request; with no
    // counts left, the whole request counts as written.
    std::size_t write(std::span<const std::uint8_t> bytes) override {
        std::size_t n = bytes.size();
        if (!writeCounts.empty()) {
            n = writeCounts.front();
            writeCounts.pop_front();
        }
        return n;
    }
    // An exhausted queue and an empty chunk both read as 0 bytes. A chunk is copied whole, so the
    // caller's span must be at least as long as the chunk.
    std::size_t read(std::span<std::uint8_t> out) override {
        if (reads.empty()) {
            return 0;
        }
        Bytes chunk = reads.front();
        reads.pop_front();
        std::copy(chunk.begin(), chunk.end(), out.begin());
        return chunk.size();
    }
    std::string lastError() const override { return {}; }
};

TEST(TracingSerialPort, TracesWritesAndReadsThatReturnedBytes) {
    auto inner = std::make_unique<ScriptedPort>();
    // Taken before the move below: the tracer then owns the port, but the object stays where it
    // is, so the script can still be changed through this reference.
    ScriptedPort& port = *inner;
    std::vector<std::string> lines;
    TracingSerialPort tracing(std::move(inner), [&](const std::string& l) { lines.push_back(l); });

    const Bytes request = {0x02, 0xF1, 0xF3};
    // One count per write: complete, refused, short, and a last short one for the write that
    // follows the reads.
    port.writeCounts = {3, 0, 1, 1};
    EXPECT_EQ(tracing.write(request), 3u);
    EXPECT_EQ(tracing.write(request), 0u);
    EXPECT_EQ(tracing.write(request), 1u);

    // A response read a byte at a time is one line; the read that returns nothing ends it.
    port.reads = {{0x04}, {0x00}, {0x41}, {0x42}, {}, {}, {0x12, 0x34}, {0x56}};
    std::uint8_t buffer[16] = {};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(tracing.read(std::span(buffer, 1)), 1u);
    EXPECT_EQ(tracing.read(buffer), 0u);
    EXPECT_EQ(tracing.read(buffer), 0u);  // a time-out with nothing read: no line
    // No empty read separates this chunk from the next, so 12 34 and 56 join into one line.
    EXPECT_EQ(tracing.read(std::span(buffer, 2)), 2u);
    EXPECT_EQ(tracing.read(std::span(buffer, 1)), 1u);
    EXPECT_EQ(tracing.write(request), 1u);  // a write ends the burst too

    // A burst is logged when it ends, so "< 12 34 56" comes before the line of the write that
    // ended it. A short write lists just the byte that was accepted.
    const std::vector<std::string> expected = {
        "> 02 F1 F3",    "> 02 F1 F3 (refused)", "> 02 (short: 1 of 3 written)",
        "< 04 00 41 42", "< 12 34 56",           "> 02 (short: 1 of 3 written)",
    };
    EXPECT_EQ(lines, expected);
}

}  // namespace
}  // namespace orvane::platform
