// Every request position of a configuration run crossed with every fault the emulator injects.
//
// The run: a script of three SEND lines, each long enough (100 data bytes) to need two output
// reports, so a refused send can hit the first or a later report of a write. Exchanges, as the
// emulated reader counts them: 1 ReadIdent, 2 ScriptBegin, 3..5 the writes, 6 ScriptEnd.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "config/configuration_run.h"
#include "emulator/emulated_bus.h"
#include "link/device_table.h"
#include "link/serial_link.h"
#include "platform/null_backends.h"

namespace orvane {
namespace {

using Bytes = std::vector<std::uint8_t>;
using emulator::FaultKind;

constexpr const char* kIdent = "EMU-READER 1.0";
constexpr const char* kDeviceName = "Tolvo Reader";

Bytes WriteData(std::uint8_t seed) {
    Bytes data(100);
    for (std::size_t i = 0; i < data.size(); ++i) {
        data[i] = static_cast<std::uint8_t>(seed + i);
    }
    return data;
}

std::string HexText(const Bytes& data) {
    static const char* digits = "0123456789ABCDEF";
    std::string text;
    for (std::uint8_t b : data) {
        text += digits[b >> 4];
        text += digits[b & 0x0F];
    }
    return text;
}

Bytes Request(std::uint8_t code, const Bytes& rest) {
    Bytes r{code};
    r.insert(r.end(), rest.begin(), rest.end());
    return r;
}

// The requests of the run, in order, by exchange number (1-based).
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

class RecordingReporter : public config::Reporter {
public:
    void SetStatus(const std::string& text) override { statuses.push_back(text); }
    void ShowMessage(const std::string& text) override { messages.push_back(text); }
    std::vector<std::string> statuses;
    std::vector<std::string> messages;
};

enum class Fate {
    Lost,     // the request never reached the reader
    Reached,  // the reader acted on it, but the host saw a failure
};

struct Case {
    const char* name;
    std::uint32_t exchange;  // where the fault strikes
    FaultKind kind;
    std::uint32_t report;    // RefusedSend: which output report
    // Expectations.
    std::vector<std::uint32_t> reached;  // exchange numbers (of a fault-free run) that reached the reader
    std::vector<std::string> statuses;
    std::string message;
};

// What a run shows when it succeeds after a failed ReadIdent: the device-list text stands in for
// the identification text.
const std::string kSuccessNoIdent = std::string(kDeviceName) + "\r\nConfig Success!";
const std::string kSuccess = std::string(kIdent) + "\r\nConfig Success!";

std::vector<Case> Cases() {
    const std::string ok = "Config Success!";
    const std::string fail = "Config Failure!";
    const std::string wfail = "Write script failure!";
    std::vector<Case> cases;
    struct Kind { const char* name; FaultKind kind; std::uint32_t report; Fate fate; };
    const Kind kinds[] = {
        {"refused-send-first", FaultKind::RefusedSend, 1, Fate::Lost},
        {"refused-send-later", FaultKind::RefusedSend, 2, Fate::Lost},
        {"refused-fetch", FaultKind::RefusedFetch, 1, Fate::Reached},
        {"bad-checksum", FaultKind::BadChecksum, 1, Fate::Reached},
        {"unplugged", FaultKind::Unplugged, 1, Fate::Lost},
    };
    for (const Kind& k : kinds) {
        const bool unplug = k.kind == FaultKind::Unplugged;
        const bool hit = k.fate == Fate::Reached;
        for (std::uint32_t ex = 1; ex <= 6; ++ex) {
            const bool multiReport = ex >= 3 && ex <= 5;
            if (k.kind == FaultKind::RefusedSend && k.report == 2 && !multiReport) {
                continue;  // a one-report request has no later report
            }
            Case c{k.name, ex, k.kind, k.report, {}, {}, {}};
            auto upTo = [&](std::uint32_t last) {
                for (std::uint32_t i = 1; i <= last; ++i) c.reached.push_back(i);
            };
            if (ex == 1) {
                // ReadIdent fails: no ScriptBegin; the writes decide.
                if (unplug) {
                    c.statuses = {wfail};
                    c.message = fail;
                } else {
                    if (hit) c.reached.push_back(1);
                    for (std::uint32_t i = 3; i <= 6; ++i) c.reached.push_back(i);
                    c.statuses = {kSuccessNoIdent};
                    c.message = ok;
                }
            } else if (ex == 2) {
                // ScriptBegin fails: the writes are still sent and the last exchange decides.
                if (unplug) {
                    upTo(1);
                    c.statuses = {kIdent, wfail};
                    c.message = fail;
                } else {
                    upTo(hit ? 6 : 1);
                    if (!hit) for (std::uint32_t i = 3; i <= 6; ++i) c.reached.push_back(i);
                    c.statuses = {kIdent, kSuccess};
                    c.message = ok;
                }
            } else if (ex <= 5) {
                // A write fails: no further write, no ScriptEnd.
                upTo(hit ? ex : ex - 1);
                c.statuses = {kIdent, wfail};
                c.message = fail;
            } else {
                // ScriptEnd fails: the status line keeps the identification text.
                upTo(hit ? 6 : 5);
                c.statuses = {kIdent};
                c.message = fail;
            }
            cases.push_back(c);
        }
    }
    return cases;
}

class FaultMatrix : public ::testing::Test {
protected:
    void SetUp() override {
        script_ = std::filesystem::temp_directory_path() /
                  ("orvane-fault-matrix-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + ".cfg");
        std::ofstream out(script_, std::ios::binary);
        out << "// three writes of two reports each\r\n";
        out << "SEND:" << HexText(WriteData(0x10)) << "\r\n";
        out << "SEND:" << HexText(WriteData(0x40)) << "\r\n";
        out << "SEND:" << HexText(WriteData(0x70)) << "\r\n";
    }
    void TearDown() override { std::filesystem::remove(script_); }
    std::filesystem::path script_;
};

TEST_F(FaultMatrix, EveryPositionCrossedWithEveryFault) {
    const std::vector<Bytes> full = FullRun();
    const std::vector<Case> cases = Cases();
    ASSERT_EQ(cases.size(), 27u);  // 5 kinds x 6 positions, less 3 one-report positions for later-report refusals
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " at exchange " + std::to_string(c.exchange));
        emulator::EmulatedBus bus;
        emulator::VirtualDeviceConfig device;
        device.productString = u"Tolvo Reader";
        device.identification = kIdent;
        device.faults = {{c.exchange, c.kind, c.report}};
        emulator::VirtualDevice& reader = bus.Add(device);
        link::CxComm serial(std::make_unique<platform::NoSerialPort>());
        link::DeviceLink deviceLink(bus, serial);
        ASSERT_EQ(deviceLink.RefreshDevices(), std::vector<std::string>{kDeviceName});

        RecordingReporter reporter;
        const config::RunOutcome outcome = config::RunConfiguration(
            deviceLink, config::DeviceSelector::ByName(kDeviceName), script_.string(), reporter);

        std::vector<Bytes> expected;
        for (std::uint32_t i : c.reached) expected.push_back(full[i - 1]);
        EXPECT_EQ(reader.reader().requests(), expected);
        EXPECT_EQ(reporter.statuses, c.statuses);
        EXPECT_EQ(reporter.messages, std::vector<std::string>{c.message});
        EXPECT_EQ(outcome, c.message == "Config Success!" ? config::RunOutcome::Success
                                                          : config::RunOutcome::LinkFailure);
        EXPECT_EQ(bus.openHandles(), 0u);
    }
}

}  // namespace
}  // namespace orvane
