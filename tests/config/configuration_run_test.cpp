// The configuration run and the key interval command as conversations with an emulated
// reader: each case fixes the faults the reader shows, the script, and what must follow:
// the requests that reached the reader, the texts in the order the operator sees them,
// and no handle left open.
#include "config/configuration_run.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <filesystem>
#include <optional>
#include <utility>
#include <vector>

#include "platform/null_backends.h"
#include "emulator/emulated_bus.h"
#include "link/hid_frame.h"
#include "test_support.h"

namespace orvane::config {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;
using test_support::Bytes;
using test_support::kDefaultWrite;
using test_support::kReadIdent;
using test_support::kScriptBegin;
using test_support::kScriptEnd;
using test_support::RecordingReporter;
using test_support::TempDir;
using emulator::Fault;
using emulator::FaultKind;
using ProgressStep = std::pair<std::size_t, std::size_t>;  // (done, total)

constexpr const char* kName = "Tolvo Reader";  // the emulated reader's device name
constexpr const char* kIdent = "TOLVO-EMU V2.0";   // and its identification text

std::string Status(const std::string& text) { return "status: " + text; }
std::string Box(const std::string& text) { return "box: " + text; }
std::string SuccessStatus(const std::string& ident) { return Status(ident + "\r\nConfig Success!"); }

// Passes every call through to the emulated bus, but takes the closing NUL off a ReadIdent
// answer (the only answer longer than two bytes), as a reader may send it.
class NulDroppingBus : public platform::HidBus {
public:
    explicit NulDroppingBus(platform::HidBus& inner) : inner_(inner) {}
    std::vector<platform::HidInterfaceInfo> interfaces() override { return inner_.interfaces(); }
    platform::OpenResult open(const std::string& path) override {
        platform::OpenResult result = inner_.open(path);
        if (result.device) result.device = std::make_unique<Device>(std::move(result.device));
        return result;
    }
    platform::LockResult lock(const std::string& path) override { return inner_.lock(path); }

private:
    class Device : public platform::HidDevice {
    public:
        explicit Device(std::unique_ptr<platform::HidDevice> inner) : inner_(std::move(inner)) {}
        std::optional<platform::HidAttributes> attributes() override { return inner_->attributes(); }
        std::optional<std::u16string> productString() override { return inner_->productString(); }
        bool setOutputReport(std::span<const std::uint8_t, platform::kReportSize> r) override {
            return inner_->setOutputReport(r);
        }
        bool getInputReport(std::span<std::uint8_t, platform::kReportSize> report) override {
            if (!inner_->getInputReport(report)) return false;
            std::array<std::uint8_t, link::kMaxResponsePayload> payload{};
            const auto decoded = link::DecodeResponse(report, payload);
            if (decoded.status != link::ResponseStatus::Ok || decoded.payloadLength <= 2) return true;
            link::Report rewritten{};
            link::EncodeResponse(std::span(payload.data(), decoded.payloadLength - 1), rewritten);
            std::copy(rewritten.begin(), rewritten.end(), report.begin());
            return true;
        }

    private:
        std::unique_ptr<platform::HidDevice> inner_;
    };
    platform::HidBus& inner_;
};

// A bus, a serial link with a port that never opens, and the device link over both.
struct Rig {
    explicit Rig(bool dropIdentNul = false)
        : link(dropIdentNul ? static_cast<platform::HidBus&>(nulDropping) : bus, serial) {}

    emulator::EmulatedBus bus;
    NulDroppingBus nulDropping{bus};
    std::shared_ptr<std::size_t> serialBytes = std::make_shared<std::size_t>(0);
    link::CxComm serial{std::make_unique<platform::NoSerialPort>(serialBytes)};
    link::DeviceLink link;
};

// Where the run's script comes from.
struct Script {
    enum class Kind { None, Text, Missing, Folder } kind = Kind::None;
    std::string text;

    static Script NoScript() { return {}; }
    static Script Text(std::string t) { return {Kind::Text, std::move(t)}; }
    static Script Missing() { return {Kind::Missing, {}}; }
    static Script Folder() { return {Kind::Folder, {}}; }

    std::string Path(const TempDir& dir) const {
        switch (kind) {
        case Kind::None:
            return {};
        case Kind::Text:
            return dir.Write("script.cfg", text);
        case Kind::Missing:
            return dir.Path("missing.cfg");
        case Kind::Folder: {
            const std::string path = dir.Path("folder.cfg");
            std::filesystem::create_directory(path);
            return path;
        }
        }
        return {};
    }
};

const std::string kThreeWrites = "//three writes\r\nSEND:0102\r\nSEND:A0B0C0\r\nsend=ff\r\n";
const Bytes kWrite1{0xE4, 0x01, 0x02};
const Bytes kWrite2{0xE4, 0xA0, 0xB0, 0xC0};
const Bytes kWrite3{0xE4, 0xFF};
const std::string kCommentsOnly = "//nothing\n// to send\nRECV:00\n";

struct RunCase {
    const char* name;
    Script script;
    std::vector<Fault> faults;            // on the reader, by exchange number
    std::vector<Bytes> requests;          // that reached the reader, in order
    std::vector<std::string> events;      // status texts and boxes, in order
    RunOutcome outcome;
    std::vector<ProgressStep> progress;
    bool attachReader = true;
    std::string deviceListText = kName;
    std::string identification = kIdent;  // what the reader answers to ReadIdent
    bool dropIdentNul = false;            // the ReadIdent answer comes without its closing NUL

    friend void PrintTo(const RunCase& c, std::ostream* os) { *os << c.name; }
};

std::vector<RunCase> RunCases() {
    return {
        // Exchange numbers on the reader: 1 ReadIdent, 2 ScriptBegin, 3.. the writes.
        {"no script, working reader: the default write", Script::NoScript(), {},
         {kReadIdent, kScriptBegin, kDefaultWrite, kScriptEnd},
         {Status(kIdent), Box("Config Success!"), SuccessStatus(kIdent)}, RunOutcome::Success,
         {{0, 1}, {1, 1}}},
        {"no script, ReadIdent failing: the device-list text stands in", Script::NoScript(),
         {{1, FaultKind::BadChecksum}}, {kReadIdent, kDefaultWrite, kScriptEnd},
         {Box("Config Success!"), SuccessStatus(kName)}, RunOutcome::Success, {{0, 1}, {1, 1}}},
        {"no script, ScriptEnd failing", Script::NoScript(), {{4, FaultKind::RefusedFetch}},
         {kReadIdent, kScriptBegin, kDefaultWrite, kScriptEnd}, {Status(kIdent), Box("Config Failure!")},
         RunOutcome::LinkFailure, {{0, 1}, {1, 1}}},
        {"three writes, all working", Script::Text(kThreeWrites), {},
         {kReadIdent, kScriptBegin, kWrite1, kWrite2, kWrite3, kScriptEnd},
         {Status(kIdent), Box("Config Success!"), SuccessStatus(kIdent)}, RunOutcome::Success,
         {{0, 3}, {1, 3}, {2, 3}, {3, 3}}},
        {"second of three writes failing stops the script", Script::Text(kThreeWrites),
         {{4, FaultKind::RefusedFetch}}, {kReadIdent, kScriptBegin, kWrite1, kWrite2},
         {Status(kIdent), Status("Write script failure!"), Box("Config Failure!")}, RunOutcome::LinkFailure,
         {{0, 3}, {1, 3}, {2, 3}}},
        {"a write refused on its way out", Script::Text(kThreeWrites), {{3, FaultKind::RefusedSend}},
         {kReadIdent, kScriptBegin},
         {Status(kIdent), Status("Write script failure!"), Box("Config Failure!")}, RunOutcome::LinkFailure,
         {{0, 3}, {1, 3}}},
        {"comments only, working reader", Script::Text(kCommentsOnly), {},
         {kReadIdent, kScriptBegin, kScriptEnd},
         {Status(kIdent), Box("Config Success!"), SuccessStatus(kIdent)}, RunOutcome::Success, {}},
        {"comments only, ReadIdent failing: nothing else is sent", Script::Text(kCommentsOnly),
         {{1, FaultKind::RefusedFetch}}, {kReadIdent}, {Box("Config Failure!")}, RunOutcome::LinkFailure, {}},
        {"ScriptBegin failing, later exchanges decide", Script::Text(kThreeWrites),
         {{2, FaultKind::RefusedSend}}, {kReadIdent, kWrite1, kWrite2, kWrite3, kScriptEnd},
         {Status(kIdent), Box("Config Success!"), SuccessStatus(kIdent)}, RunOutcome::Success,
         {{0, 3}, {1, 3}, {2, 3}, {3, 3}}},
        {"ReadIdent answer without NUL: the payload only", Script::NoScript(), {},
         {kReadIdent, kScriptBegin, kDefaultWrite, kScriptEnd},
         {Status("V1.0"), Box("Config Success!"), SuccessStatus("V1.0")}, RunOutcome::Success, {{0, 1}, {1, 1}},
         true, kName, "V1.0", true},
        {"longest identification an answer carries", Script::NoScript(), {},
         {kReadIdent, kScriptBegin, kDefaultWrite, kScriptEnd},
         {Status(std::string(58, 'X')), Box("Config Success!"), SuccessStatus(std::string(58, 'X'))},
         RunOutcome::Success, {{0, 1}, {1, 1}}, true, kName, std::string(70, 'X')},
        {"unplugged during the run", Script::Text(kThreeWrites), {{4, FaultKind::Unplugged}},
         {kReadIdent, kScriptBegin, kWrite1},
         {Status(kIdent), Status("Write script failure!"), Box("Config Failure!")}, RunOutcome::LinkFailure,
         {{0, 3}, {1, 3}, {2, 3}}},
        {"no reader attached, with a script", Script::Text(kThreeWrites), {}, {},
         {Status("Write script failure!"), Box("Config Failure!")}, RunOutcome::LinkFailure, {{0, 3}, {1, 3}},
         false},
        {"no reader attached, no script", Script::NoScript(), {}, {}, {Box("Config Failure!")},
         RunOutcome::LinkFailure, {{0, 1}, {1, 1}}, false},
        {"device-list text matching no reader reaches no reader", Script::Text(kThreeWrites), {}, {},
         {Status("Write script failure!"), Box("Config Failure!")}, RunOutcome::LinkFailure, {{0, 3}, {1, 3}},
         true, "Tolvo reader"},
        {"byte-order mark in front of the first line", Script::Text("\xEF\xBB\xBFSEND:0102\r\n"), {},
         {kReadIdent, kScriptBegin, kWrite1, kScriptEnd},
         {Status(kIdent), Box("Config Success!"), SuccessStatus(kIdent)}, RunOutcome::Success,
         {{0, 1}, {1, 1}}},
        // A bad script sends nothing and says what is wrong.
        {"missing script file", Script::Missing(), {}, {},
         {Status("Open file failure!"), Box("Config Failure!")}, RunOutcome::ScriptError, {}},
        {"unreadable script file", Script::Folder(), {}, {},
         {Status("Open file failure!"), Box("Config Failure!")}, RunOutcome::ScriptError, {}},
        {"odd number of hex digits after good lines", Script::Text("SEND:0102\r\nSEND:A0B\r\nSEND:0\r\n"), {}, {},
         {Status("Script line 2: odd number of hex digits"), Box("Config Failure!")}, RunOutcome::ScriptError, {}},
        {"SEND line without data", Script::Text("//x\nSEND:0102\nSEND\n"), {}, {},
         {Status("Script line 3: SEND line has no data"), Box("Config Failure!")}, RunOutcome::ScriptError, {}},
        {"SEND line of 256 bytes", Script::Text("SEND:01\nSEND:" + std::string(512, '0')), {}, {},
         {Status("Script line 2: more than 255 data bytes (256)"), Box("Config Failure!")},
         RunOutcome::ScriptError, {}},
        {"script file of 65536 bytes", Script::Text("SEND:01\n" + std::string(65536 - 8, '\n')), {}, {},
         {Status("Script file is larger than 65535 bytes"), Box("Config Failure!")}, RunOutcome::ScriptError,
         {}},
    };
}

class ConfigurationRunTest : public ::testing::TestWithParam<RunCase> {};

TEST_P(ConfigurationRunTest, Conversation) {
    const RunCase& c = GetParam();
    Rig rig(c.dropIdentNul);
    TempDir dir;
    emulator::VirtualDevice* reader = nullptr;
    if (c.attachReader) {
        emulator::VirtualDeviceConfig config;
        config.identification = c.identification;
        config.faults = c.faults;
        reader = &rig.bus.Add(config);
    }
    rig.link.RefreshDevices();
    const std::size_t opensBefore = rig.bus.totalOpens();

    RecordingReporter reporter;
    const RunOutcome outcome =
        RunConfiguration(rig.link, DeviceSelector::ByName(c.deviceListText), c.script.Path(dir), reporter);

    EXPECT_EQ(outcome, c.outcome);
    EXPECT_THAT(reporter.events, ElementsAreArray(c.events));
    EXPECT_THAT(reporter.progress, ElementsAreArray(c.progress));
    // The identification is reported once, exactly when ReadIdent was answered, as the status
    // line shows it.
    const bool identAnswered =
        !c.requests.empty() && std::none_of(c.faults.begin(), c.faults.end(),
                                            [](const Fault& f) { return f.exchange == 1; });
    if (identAnswered) {
        EXPECT_THAT(reporter.identifications, ElementsAre(reporter.statuses.front()));
    } else {
        EXPECT_THAT(reporter.identifications, ::testing::IsEmpty());
    }
    if (reader != nullptr) {
        EXPECT_THAT(reader->reader().requests(), ElementsAreArray(c.requests));
        if (c.outcome == RunOutcome::Success) {
            // What the reader now holds is exactly the data of the writes sent.
            std::vector<Bytes> writes;
            for (const Bytes& r : c.requests) {
                if (r.front() == 0xE4) writes.emplace_back(r.begin() + 1, r.end());
            }
            EXPECT_THAT(reader->reader().storedScript(), ElementsAreArray(writes));
        }
    }
    if (c.outcome == RunOutcome::ScriptError) {
        EXPECT_EQ(rig.bus.totalOpens(), opensBefore) << "a bad script must not even select the reader";
    }
    EXPECT_EQ(*rig.serialBytes, 0u);
    EXPECT_EQ(rig.bus.openHandles(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Cases, ConfigurationRunTest, ::testing::ValuesIn(RunCases()),
                         [](const auto& info) {
                             std::string name = info.param.name;
                             for (char& ch : name) {
                                 if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             }
                             return std::to_string(info.index) + "_" + name;
                         });

// Selecting by index (the CLI's --path and --all) talks to that entry's reader only, and
// the entry's name stands in for the identification text.
TEST(ConfigurationRunByIndexTest, AddressesTheChosenEntryOnly) {
    Rig rig;
    emulator::VirtualDeviceConfig first;
    first.productString = u"Reader A";
    emulator::VirtualDeviceConfig second;
    second.productString = u"Reader B";
    second.faults = {{1, FaultKind::BadChecksum}};
    auto& a = rig.bus.Add(first);
    auto& b = rig.bus.Add(second);
    rig.link.RefreshDevices();

    RecordingReporter reporter;
    EXPECT_EQ(RunConfiguration(rig.link, DeviceSelector::ByIndex(1), "", reporter), RunOutcome::Success);
    EXPECT_THAT(reporter.events, ElementsAre(Box("Config Success!"), SuccessStatus("Reader B")));
    EXPECT_THAT(a.reader().requests(), IsEmpty());
    EXPECT_THAT(b.reader().requests(), ElementsAre(kReadIdent, kDefaultWrite, kScriptEnd));

    RecordingReporter outOfRange;
    EXPECT_EQ(RunConfiguration(rig.link, DeviceSelector::ByIndex(2), "", outOfRange), RunOutcome::LinkFailure);
    EXPECT_THAT(outOfRange.events, ElementsAre(Box("Config Failure!")));
    EXPECT_EQ(a.reader().requests().size() + b.reader().requests().size(), 3u);
    EXPECT_EQ(rig.bus.openHandles(), 0u);
}

// The script is read anew by every run.
TEST(ConfigurationRunRepeatTest, EachRunReadsTheScriptAgain) {
    Rig rig;
    auto& device = rig.bus.Add({});
    rig.link.RefreshDevices();
    TempDir dir;
    RecordingReporter reporter;

    EXPECT_EQ(RunConfiguration(rig.link, DeviceSelector::ByName(kName), dir.Write("s.cfg", "SEND:01\n"), reporter),
              RunOutcome::Success);
    EXPECT_EQ(RunConfiguration(rig.link, DeviceSelector::ByName(kName), dir.Write("s.cfg", "SEND:0203\n"), reporter),
              RunOutcome::Success);
    EXPECT_THAT(device.reader().storedScript(), ElementsAre(Bytes{0x02, 0x03}));
    EXPECT_EQ(rig.bus.openHandles(), 0u);
}

struct SetTimeCase {
    const char* name;
    std::uint8_t interval;
    bool attachReader;
    std::vector<Fault> faults;
    bool unplugAfterRefresh;
    std::vector<Bytes> requests;
    const char* status;
    RunOutcome outcome;

    friend void PrintTo(const SetTimeCase& c, std::ostream* os) { *os << c.name; }
};

class SetKeyIntervalTest : public ::testing::TestWithParam<SetTimeCase> {};

TEST_P(SetKeyIntervalTest, Conversation) {
    const SetTimeCase& c = GetParam();
    Rig rig;
    emulator::VirtualDevice* device = nullptr;
    if (c.attachReader) {
        emulator::VirtualDeviceConfig config;
        config.faults = c.faults;
        device = &rig.bus.Add(config);
    }
    rig.link.RefreshDevices();
    if (c.unplugAfterRefresh) device->Unplug();

    RecordingReporter reporter;
    EXPECT_EQ(SetKeyIntervalCommand(rig.link, DeviceSelector::ByName(kName),
                                    KeyInterval(c.interval), reporter),
              c.outcome);
    EXPECT_THAT(reporter.events, ElementsAre(Status(c.status)));
    EXPECT_THAT(reporter.progress, IsEmpty());
    if (device != nullptr) {
        EXPECT_THAT(device->reader().requests(), ElementsAreArray(c.requests));
    }
    EXPECT_EQ(*rig.serialBytes, 0u);
    EXPECT_EQ(rig.bus.openHandles(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SetKeyIntervalTest,
    ::testing::Values(
        SetTimeCase{"Interval20", 20, true, {}, false, {{0xE2, 0x14, 0x00, 0x00}}, "Set Time Success!",
                    RunOutcome::Success},
        SetTimeCase{"Interval0", 0, true, {}, false, {{0xE2, 0x00, 0x00, 0x00}}, "Set Time Success!",
                    RunOutcome::Success},
        SetTimeCase{"Interval255", 255, true, {}, false, {{0xE2, 0xFF, 0x00, 0x00}}, "Set Time Success!",
                    RunOutcome::Success},
        SetTimeCase{"BadChecksum", 20, true, {{1, FaultKind::BadChecksum}}, false, {{0xE2, 0x14, 0x00, 0x00}},
                    "Set Time Failure!", RunOutcome::LinkFailure},
        SetTimeCase{"RefusedSend", 20, true, {{1, FaultKind::RefusedSend}}, false, {}, "Set Time Failure!",
                    RunOutcome::LinkFailure},
        SetTimeCase{"NoReader", 20, false, {}, false, {}, "Set Time Failure!", RunOutcome::LinkFailure},
        SetTimeCase{"UnpluggedAfterRefresh", 20, true, {}, true, {}, "Set Time Failure!",
                    RunOutcome::LinkFailure}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SetKeyIntervalWireTest, OneReportPerPressAndNoHandleBetweenPresses) {
    Rig rig;
    auto& device = rig.bus.Add({});
    rig.link.RefreshDevices();
    RecordingReporter reporter;
    for (int press = 1; press <= 3; ++press) {
        SCOPED_TRACE(press);
        EXPECT_EQ(SetKeyIntervalCommand(rig.link, DeviceSelector::ByName(kName), KeyInterval(20),
                                        reporter),
                  RunOutcome::Success);
        EXPECT_EQ(rig.bus.openHandles(), 0u);
        EXPECT_EQ(device.reader().requests().size(), static_cast<std::size_t>(press));
    }
    EXPECT_EQ(device.reader().keyInterval(), 20);

    // On the wire: one output report carrying the frame, then one input report.
    Bytes expected(platform::kReportSize, 0x00);
    const Bytes frame{0x00, 0x00, 0x07, 0x00, 0xE2, 0x14, 0x00, 0x00, 0xF1};
    std::copy(frame.begin(), frame.end(), expected.begin());
    const auto& traffic = device.traffic();
    ASSERT_EQ(traffic.size(), 6u);
    EXPECT_TRUE(traffic[0].output);
    EXPECT_THAT(traffic[0].report, ElementsAreArray(expected));
    EXPECT_FALSE(traffic[1].output);
}

}  // namespace
}  // namespace orvane::config
