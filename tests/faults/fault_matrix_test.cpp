// Every request position of a configuration run crossed with every fault the emulator injects.
//
// The run: a script of three SEND lines, each long enough (100 data bytes) to need two output
// reports, so a refused send can hit the first or a later report of a write. Exchanges, as the
// emulated reader counts them: 1 ReadIdent, 2 ScriptBegin, 3..5 the writes, 6 ScriptEnd.
//
// The expected outcomes are written out row by row, not computed. How to read them:
// - a refused send or an unplugged reader: the request never reached the reader; a refused
//   fetch or a bad checksum: the reader acted on it, but the host saw a failure;
// - a failed ReadIdent or ScriptBegin does not stop the run: the writes still go and the last
//   exchange decides (with ReadIdent failed, the device name stands in for the identification);
// - a failed write stops the run with "Write script failure!" (no later write, no ScriptEnd);
// - a failed ScriptEnd leaves the status line at the identification text;
// - an unplugged reader fails every later exchange.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "config/configuration_run.h"
#include "emulator/emulated_bus.h"
#include "link/device_link.h"
#include "link/serial_link.h"
#include "platform/null_backends.h"
#include "test_support.h"

namespace orvane {
namespace {

using config::RunOutcome;
using emulator::FaultKind;
using test_support::Bytes;

constexpr const char* kIdent = "EMU-READER 1.0";
constexpr const char* kDeviceName = "Tolvo Reader";

Bytes WriteData(std::uint8_t seed) {
    Bytes data(100);
    for (std::size_t i = 0; i < data.size(); ++i) {
        data[i] = static_cast<std::uint8_t>(seed + i);
    }
    return data;
}

Bytes Request(std::uint8_t code, const Bytes& rest) {
    Bytes r{code};
    r.insert(r.end(), rest.begin(), rest.end());
    return r;
}

// The requests of a fault-free run, in order, by exchange number (1-based).
std::vector<Bytes> FullRun() {
    return {
        {0xF1},
        {0xE3, 0xA5, 0x01},
        Request(0xE4, WriteData(0x10)),
        Request(0xE4, WriteData(0x40)),
        Request(0xE4, WriteData(0x70)),
        {0xE5, 0xA5, 0x01},
    };
}

struct Row {
    FaultKind kind;
    std::uint32_t exchange;              // where the fault strikes
    std::uint32_t report;                // RefusedSend: which output report of the request
    std::vector<std::uint32_t> reached;  // exchanges (of a fault-free run) that reached the reader
    std::vector<std::string> statuses;   // status-line texts, in order
    std::string message;                 // the one message box
    RunOutcome outcome;
};

constexpr auto RefusedSend = FaultKind::RefusedSend;
constexpr auto RefusedFetch = FaultKind::RefusedFetch;
constexpr auto BadChecksum = FaultKind::BadChecksum;
constexpr auto Unplugged = FaultKind::Unplugged;
constexpr auto Success = RunOutcome::Success;
constexpr auto LinkFailure = RunOutcome::LinkFailure;

// 5 kinds x 6 exchanges, less the 3 one-report exchanges for a refusal of a later report.
const Row kRows[] = {
    // Refused send of the first report: the request never reaches the reader.
    {RefusedSend, 1, 1, {3, 4, 5, 6}, {"Tolvo Reader\r\nConfig Success!"}, "Config Success!", Success},
    {RefusedSend, 2, 1, {1, 3, 4, 5, 6}, {"EMU-READER 1.0", "EMU-READER 1.0\r\nConfig Success!"},
     "Config Success!", Success},
    {RefusedSend, 3, 1, {1, 2}, {"EMU-READER 1.0", "Write script failure!"}, "Config Failure!", LinkFailure},
    {RefusedSend, 4, 1, {1, 2, 3}, {"EMU-READER 1.0", "Write script failure!"}, "Config Failure!", LinkFailure},
    {RefusedSend, 5, 1, {1, 2, 3, 4}, {"EMU-READER 1.0", "Write script failure!"}, "Config Failure!",
     LinkFailure},
    {RefusedSend, 6, 1, {1, 2, 3, 4, 5}, {"EMU-READER 1.0"}, "Config Failure!", LinkFailure},

    // Refused send of the second report of a write: the write never reaches the reader.
    {RefusedSend, 3, 2, {1, 2}, {"EMU-READER 1.0", "Write script failure!"}, "Config Failure!", LinkFailure},
    {RefusedSend, 4, 2, {1, 2, 3}, {"EMU-READER 1.0", "Write script failure!"}, "Config Failure!", LinkFailure},
    {RefusedSend, 5, 2, {1, 2, 3, 4}, {"EMU-READER 1.0", "Write script failure!"}, "Config Failure!",
     LinkFailure},

    // Refused fetch: the reader acted on the request, the host never saw the answer.
    {RefusedFetch, 1, 1, {1, 3, 4, 5, 6}, {"Tolvo Reader\r\nConfig Success!"}, "Config Success!", Success},
    {RefusedFetch, 2, 1, {1, 2, 3, 4, 5, 6}, {"EMU-READER 1.0", "EMU-READER 1.0\r\nConfig Success!"},
     "Config Success!", Success},
    {RefusedFetch, 3, 1, {1, 2, 3}, {"EMU-READER 1.0", "Write script failure!"}, "Config Failure!",
     LinkFailure},
    {RefusedFetch, 4, 1, {1, 2, 3, 4}, {"EMU-READER 1.0", "Write script failure!"}, "Config Failure!",
     LinkFailure},
    {RefusedFetch, 5, 1, {1, 2, 3, 4, 5}, {"EMU-READER 1.0", "Write script failure!"}, "Config Failure!",
     LinkFailure},
    {RefusedFetch, 6, 1, {1, 2, 3, 4, 5, 6}, {"EMU-READER 1.0"}, "Config Failure!", LinkFailure},

    // Bad checksum: the reader acted on the request, the host refused the answer.
    {BadChecksum, 1, 1, {1, 3, 4, 5, 6}, {"Tolvo Reader\r\nConfig Success!"}, "Config Success!", Success},
    {BadChecksum, 2, 1, {1, 2, 3, 4, 5, 6}, {"EMU-READER 1.0", "EMU-READER 1.0\r\nConfig Success!"},
     "Config Success!", Success},
    {BadChecksum, 3, 1, {1, 2, 3}, {"EMU-READER 1.0", "Write script failure!"}, "Config Failure!",
     LinkFailure},
    {BadChecksum, 4, 1, {1, 2, 3, 4}, {"EMU-READER 1.0", "Write script failure!"}, "Config Failure!",
     LinkFailure},
    {BadChecksum, 5, 1, {1, 2, 3, 4, 5}, {"EMU-READER 1.0", "Write script failure!"}, "Config Failure!",
     LinkFailure},
    {BadChecksum, 6, 1, {1, 2, 3, 4, 5, 6}, {"EMU-READER 1.0"}, "Config Failure!", LinkFailure},

    // Unplugged: this request and every later one never reach the reader.
    {Unplugged, 1, 1, {}, {"Write script failure!"}, "Config Failure!", LinkFailure},
    {Unplugged, 2, 1, {1}, {"EMU-READER 1.0", "Write script failure!"}, "Config Failure!", LinkFailure},
    {Unplugged, 3, 1, {1, 2}, {"EMU-READER 1.0", "Write script failure!"}, "Config Failure!", LinkFailure},
    {Unplugged, 4, 1, {1, 2, 3}, {"EMU-READER 1.0", "Write script failure!"}, "Config Failure!", LinkFailure},
    {Unplugged, 5, 1, {1, 2, 3, 4}, {"EMU-READER 1.0", "Write script failure!"}, "Config Failure!",
     LinkFailure},
    {Unplugged, 6, 1, {1, 2, 3, 4, 5}, {"EMU-READER 1.0"}, "Config Failure!", LinkFailure},
};

const char* KindName(FaultKind kind) {
    switch (kind) {
    case FaultKind::RefusedSend:
        return "refused send";
    case FaultKind::RefusedFetch:
        return "refused fetch";
    case FaultKind::BadChecksum:
        return "bad checksum";
    case FaultKind::Unplugged:
        return "unplugged";
    }
    return "other fault";
}

TEST(FaultMatrix, EveryPositionCrossedWithEveryFault) {
    test_support::TempDir dir;
    const std::string script =
        dir.Write("three-writes.cfg", "// three writes of two reports each\r\n" +
                                          test_support::SendLine(WriteData(0x10)) + "\r\n" +
                                          test_support::SendLine(WriteData(0x40)) + "\r\n" +
                                          test_support::SendLine(WriteData(0x70)) + "\r\n");
    const std::vector<Bytes> full = FullRun();
    ASSERT_EQ(std::size(kRows), 27u);
    for (const Row& row : kRows) {
        SCOPED_TRACE(std::string(KindName(row.kind)) + " at exchange " + std::to_string(row.exchange) +
                     ", report " + std::to_string(row.report));
        emulator::EmulatedBus bus;
        emulator::VirtualDeviceConfig device;
        device.productString = u"Tolvo Reader";
        device.identification = kIdent;
        device.faults = {{row.exchange, row.kind, row.report}};
        emulator::VirtualDevice& reader = bus.Add(device);
        link::CxComm serial(std::make_unique<platform::NoSerialPort>());
        link::DeviceLink deviceLink(bus, serial);
        ASSERT_EQ(deviceLink.RefreshDevices(), std::vector<std::string>{kDeviceName});

        test_support::RecordingReporter reporter;
        const RunOutcome outcome =
            config::RunConfiguration(deviceLink, config::DeviceSelector::ByName(kDeviceName), script, reporter);

        std::vector<Bytes> expected;
        for (std::uint32_t i : row.reached) expected.push_back(full[i - 1]);
        EXPECT_EQ(reader.reader().requests(), expected);
        EXPECT_EQ(reporter.statuses, row.statuses);
        EXPECT_EQ(reporter.messages, std::vector<std::string>{row.message});
        EXPECT_EQ(outcome, row.outcome);
        EXPECT_EQ(bus.openHandles(), 0u);
    }
}

}  // namespace
}  // namespace orvane
