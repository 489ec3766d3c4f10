// What a command does when the reader, the operator or another command gets in its way: the
// reason it gives for each failure, the lock that keeps two commands off one reader, an
// interruption at every request position, scripts that are not regular files, and the serial
// carrier's shorter requests.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "config/configuration_run.h"
#include "config/script_reader.h"
#include "emulator/emulated_bus.h"
#include "link/device_link.h"
#include "link/serial_link.h"
#include "platform/null_backends.h"
#include "test_support.h"

namespace orvane {
namespace {

using emulator::FaultKind;
using test_support::Bytes;
using test_support::RecordingReporter;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Runs whole configuration commands through a DeviceLink against emulated readers, and checks
// three things: the outcome returned, what the RecordingReporter was told, and what reached the
// reader. Faults, locks and interruptions are set up on the emulated side or the link before the
// command starts. Readers are added to the bus first and then listed with RefreshDevices, since
// selection by name works on that list. This is the name an emulated reader has when its
// configuration sets none.
constexpr const char* kName = "Tolvo Reader";

// The link is built from the bus and the serial carrier, so it is declared last: members are
// constructed in this order and destroyed in reverse. The serial side has no port behind it.
struct Rig {
    emulator::EmulatedBus bus;
    link::CxComm serial{std::make_unique<platform::NoSerialPort>()};
    link::DeviceLink link{bus, serial};
};

// --- reasons ----------------------------------------------------------------------------

TEST(FailureReasons, EachFaultNamesItsReason) {
    struct Case {
        const char* label;
        std::vector<emulator::Fault> faults;
        platform::OpenErrorKind openError;
        std::string selectName;
        std::string reason;
    };
    // The first number of a fault is the exchange it strikes, here the command's first. The last
    // row has no fault; it fails because no listed reader has the name asked for.
    const Case cases[] = {
        {"refused send", {{1, FaultKind::RefusedSend, 1}}, {}, kName, "send refused"},
        {"refused fetch", {{1, FaultKind::RefusedFetch, 1}}, {}, kName, "no answer"},
        {"bad checksum", {{1, FaultKind::BadChecksum, 1}}, {}, kName,
         "answer malformed (checksum mismatch)"},
        {"unplugged", {{1, FaultKind::Unplugged, 1}}, {}, kName, "reader gone (emu:0)"},
        {"no such name", {}, {}, "Another Reader", "no reader addressed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Rig rig;
        emulator::VirtualDeviceConfig device;
        device.faults = c.faults;
        rig.bus.Add(device);
        rig.link.RefreshDevices();
        RecordingReporter reporter;
        // Outcome and status text are the same in all rows, so the reason is what tells an
        // operator one failure from another.
        EXPECT_EQ(
            config::SetKeyIntervalCommand(rig.link, config::DeviceSelector::ByName(c.selectName),
                                          config::KeyInterval(20), reporter),
            config::RunOutcome::LinkFailure);
        EXPECT_THAT(reporter.statuses, ElementsAre("Set Time Failure!"));
        EXPECT_THAT(reporter.reasons, ElementsAre(c.reason));
    }
}

TEST(FailureReasons, AReaderThatCannotBeOpenedAnyMoreSaysWhy) {
    // Listed while it could be opened, then unplugged: selection by name finds nothing to
    // open and asks the bus why.
    Rig rig;
    // The bus owns the device; the reference lets the test act on it after it was added.
    emulator::VirtualDevice& device = rig.bus.Add({});
    rig.link.RefreshDevices();
    // Must come after RefreshDevices. Unplugged earlier, the reader would not be in the list, and
    // the failure would be that of an unknown name.
    device.Unplug();
    RecordingReporter reporter;
    config::RunConfiguration(rig.link, config::DeviceSelector::ByName(kName), std::string(),
                             reporter);
    // Only the beginning is compared, as the rest is detail about the failed opening.
    ASSERT_THAT(reporter.reasons, ElementsAre(::testing::StartsWith("reader gone")));
    EXPECT_THAT(reporter.messages, ElementsAre("Config Failure!"));
}

TEST(FailureReasons, ASuccessWithoutAcknowledgedScriptBeginCarriesAWarning) {
    Rig rig;
    emulator::VirtualDeviceConfig device;
    // The first exchange is ReadIdent, so number 2 is ScriptBegin. The request itself gets through
    // and just its answer is missing, which lets the script still load.
    device.faults = {{2, FaultKind::RefusedFetch, 1}};  // ScriptBegin's answer is lost
    rig.bus.Add(device);
    rig.link.RefreshDevices();
    RecordingReporter reporter;
    EXPECT_EQ(config::RunConfiguration(rig.link, config::DeviceSelector::ByName(kName),
                                       std::string(), reporter),
              config::RunOutcome::Success);
    EXPECT_THAT(reporter.warnings, ElementsAre(config::kWarningScriptBeginUnacknowledged));

    // The fault was tied to exchange 2, which is past, so a second run over the same link meets
    // none and must carry no warning over from the first.
    RecordingReporter clean;
    config::RunConfiguration(rig.link, config::DeviceSelector::ByName(kName), std::string(), clean);
    EXPECT_THAT(clean.warnings, IsEmpty());
}

// --- the lock ---------------------------------------------------------------------------

// One reader and two links to it, as two programs would have; `a` holds the reader.
struct TwoLinks {
    // The body runs after all members below are built, so the reader is already on the bus. Both
    // links list it before `a` selects it; the selection opens the reader and takes its lock.
    TwoLinks() {
        a.RefreshDevices();
        b.RefreshDevices();
        a.SelectDevice(kName);
    }
    emulator::EmulatedBus bus;
    // Uses the bus declared just above, so the two must keep this order.
    emulator::VirtualDevice& device = bus.Add({});
    link::CxComm serialA{std::make_unique<platform::NoSerialPort>()};
    link::CxComm serialB{std::make_unique<platform::NoSerialPort>()};
    link::DeviceLink a{bus, serialA};
    link::DeviceLink b{bus, serialB};
};

TEST(ReaderLock, ASecondLinkFindsTheReaderBusyAndSendsNothing) {
    TwoLinks links;
    // The names are bound by position, not by name: a member added to or moved in TwoLinks has to
    // be added or moved here and in the other tests too.
    auto& [bus, device, serialA, serialB, a, b] = links;
    // With no time to wait, the first refusal is final and the test needs no clock of its own.
    b.SetBusyWait(std::chrono::milliseconds(0));

    // A baseline instead of zero, so the check below holds whatever `a` exchanged when it selected
    // the reader.
    const std::uint32_t seen = device.exchanges();
    RecordingReporter reporter;
    EXPECT_EQ(config::SetKeyIntervalCommand(b, config::DeviceSelector::ByName(kName),
                                            config::KeyInterval(20), reporter),
              config::RunOutcome::LinkFailure);
    EXPECT_THAT(reporter.reasons, ElementsAre(::testing::StartsWith("reader busy (emu:0")));
    EXPECT_EQ(device.exchanges(), seen);
    // The one handle left is that of `a`. A failed attempt must not keep the reader open, or later
    // commands would find it busy.
    EXPECT_EQ(bus.openHandles(), 1u) << "b let go of what it opened";

    // Shows that the lock was the only obstacle: the same link succeeds once `a` lets go, with no
    // new refresh.
    a.ReleaseLink();
    RecordingReporter after;
    EXPECT_EQ(config::SetKeyIntervalCommand(b, config::DeviceSelector::ByName(kName),
                                            config::KeyInterval(21), after),
              config::RunOutcome::Success);
}

TEST(ReaderLock, ABusyReaderIsWaitedForWithinTheBusyWait) {
    TwoLinks links;
    auto& [bus, device, serialA, serialB, a, b] = links;

    // The first pause of b's wait is when a finishes; b must then get the reader.
    struct ReleasingClock final : common::ManualClock {
        explicit ReleasingClock(link::DeviceLink& holder) : holder(holder) {}
        // Stands in for the moment at which another program finishes: the holder lets go during
        // the wait, so the retry after it finds the reader free. No thread is needed.
        void sleepUntil(TimePoint until) override {
            // Measured before the base class moves the time, after which the difference would be
            // zero.
            pauses.push_back(std::chrono::duration_cast<std::chrono::milliseconds>(until - now()));
            holder.ReleaseLink();
            ManualClock::sleepUntil(until);
        }
        link::DeviceLink& holder;
        std::vector<std::chrono::milliseconds> pauses;
    } clock(a);
    b.SetClock(clock);
    const auto& pauses = clock.pauses;
    RecordingReporter reporter;
    EXPECT_EQ(config::SetKeyIntervalCommand(b, config::DeviceSelector::ByName(kName),
                                            config::KeyInterval(20), reporter),
              config::RunOutcome::Success);
    // Exactly one pause: the link tries first, waits one retry interval and then gets the reader.
    // No busy wait is set here, so the default must allow at least that one retry.
    EXPECT_THAT(pauses, ElementsAre(link::DeviceLink::kBusyRetry));
}

// The holder never lets go. Since waiting only moves the manual clock, the 5 s pass at once: 100
// pauses of 50 ms.
TEST(ReaderLock, AReaderBusyForTheWholeBusyWaitFailsOnceItIsSpent) {
    TwoLinks links;
    auto& [bus, device, serialA, serialB, a, b] = links;
    common::ManualClock clock;
    b.SetClock(clock);
    b.SetBusyWait(std::chrono::seconds(5));

    RecordingReporter reporter;
    EXPECT_EQ(config::SetKeyIntervalCommand(b, config::DeviceSelector::ByName(kName),
                                            config::KeyInterval(20), reporter),
              config::RunOutcome::LinkFailure);
    EXPECT_THAT(reporter.reasons, ElementsAre(::testing::StartsWith("reader busy (emu:0")));
    EXPECT_EQ(clock.elapsed(), std::chrono::seconds(5)) << "asked every 50 ms, never beyond";
}

TEST(ReaderLock, TwoCommandsOnOneReaderNeverInterleave) {
    // Two threads load different scripts into one reader at once, as two processes would. Each
    // must either run whole or wait: the reader ends holding one script whole, and both runs
    // succeed, one after the other.
    test_support::TempDir dir;
    std::string scriptA;
    std::string scriptB;
    // The scripts differ in both length and content: A writes 100 bytes of 0 to 29, B writes 90
    // bytes of 0x80 to 0x9D. Any stored write can thus be traced to its script and its place in
    // it, and a mixture would show.
    for (int i = 0; i < 30; ++i) {
        scriptA += test_support::SendLine(Bytes(100, static_cast<std::uint8_t>(i))) + "\n";
        scriptB += test_support::SendLine(Bytes(90, static_cast<std::uint8_t>(0x80 + i))) + "\n";
    }
    const std::string pathA = dir.Write("a.cfg", scriptA);
    const std::string pathB = dir.Write("b.cfg", scriptB);

    emulator::EmulatedBus bus;
    emulator::VirtualDevice& device = bus.Add({});
    // Each run has its own serial carrier and link, as a separate process would; the bus and its
    // reader are all they share.
    auto run = [&](const std::string& path, config::RunOutcome& outcome) {
        link::CxComm serial{std::make_unique<platform::NoSerialPort>()};
        link::DeviceLink link(bus, serial);
        link.RefreshDevices();
        // Long enough for the run that comes second to outlast the whole of the other one; with a
        // short wait it would fail as busy.
        link.SetBusyWait(std::chrono::seconds(60));
        RecordingReporter reporter;
        outcome = config::RunConfiguration(link, config::DeviceSelector::ByName(kName), path, reporter);
    };
    config::RunOutcome outcomeA{};
    config::RunOutcome outcomeB{};
    std::thread first([&] { run(pathA, outcomeA); });
    std::thread second([&] { run(pathB, outcomeB); });
    // Both threads must have ended before the outcomes and the reader's state are read.
    first.join();
    second.join();

    EXPECT_EQ(outcomeA, config::RunOutcome::Success);
    EXPECT_EQ(outcomeB, config::RunOutcome::Success);
    const auto stored = device.reader().storedScript();
    ASSERT_EQ(stored.size(), 30u);
    // Either run may come last, and its script is the one that stays. The first write's length
    // tells which it was, and the other 29 must then match.
    const bool wholeA = stored.front().size() == 100;
    for (std::size_t i = 0; i < stored.size(); ++i) {
        EXPECT_EQ(stored[i], wholeA ? Bytes(100, static_cast<std::uint8_t>(i))
                                    : Bytes(90, static_cast<std::uint8_t>(0x80 + i)))
            << "write " << i;
    }
    // Every request of one run came before every request of the other.
    const auto requests = device.reader().requests();
    // Counting starts at the second request, so the ReadIdent that opens the first run is not
    // included and two runs give 1.
    std::size_t switches = 0;
    for (std::size_t i = 1; i < requests.size(); ++i) {
        if (requests[i][0] == 0xF1) ++switches;  // ReadIdent starts a run
    }
    EXPECT_EQ(switches, 1u);
    // Each link is destroyed at the end of its run and gives its handle back.
    EXPECT_EQ(bus.openHandles(), 0u);
}

// --- interruptions ------------------------------------------------------------------------

TEST(Interruption, StopsBeforeTheNextExchangeAtEveryPosition) {
    // A three-write script: exchanges 1 ReadIdent, 2 ScriptBegin, 3..5 writes, 6 ScriptEnd.
    // Interrupted after k exchanges, exactly k requests reach the reader and never ScriptEnd.
    struct Case {
        int after;
        std::string status;
    };
    const Case cases[] = {
        {0, "Interrupted before the script began: the reader's script is unchanged."},
        {1, "Interrupted before the script began: the reader's script is unchanged."},
        {2, "Interrupted after write 0 of 3: the reader holds an unfinished script; load it again."},
        {3, "Interrupted after write 1 of 3: the reader holds an unfinished script; load it again."},
        {4, "Interrupted after write 2 of 3: the reader holds an unfinished script; load it again."},
        {5, "Interrupted after write 3 of 3: the reader holds an unfinished script; load it again."},
    };
    test_support::TempDir dir;
    const std::string path = dir.Write("three.cfg", "SEND:01\nSEND:0202\nSEND:030303\n");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.after);
        Rig rig;
        emulator::VirtualDevice& device = rig.bus.Add({});
        rig.link.RefreshDevices();
        // True as soon as the reader has seen `after` exchanges; with 0 that is at the first
        // question. After 4 exchanges ReadIdent, ScriptBegin and two writes are done, hence "write
        // 2 of 3". After 5 all writes are there, but without ScriptEnd the script still counts as
        // unfinished.
        rig.link.SetInterruptCheck(
            [&] { return device.exchanges() >= static_cast<std::uint32_t>(c.after); });
        RecordingReporter reporter;
        EXPECT_EQ(config::RunConfiguration(rig.link, config::DeviceSelector::ByName(kName), path,
                                           reporter),
                  config::RunOutcome::Interrupted);
        EXPECT_EQ(device.reader().requests().size(), static_cast<std::size_t>(c.after));
        ASSERT_FALSE(reporter.statuses.empty());
        // The last status is compared because progress may have been reported before it.
        EXPECT_EQ(reporter.statuses.back(), c.status);
        EXPECT_THAT(reporter.messages, IsEmpty()) << "no verdict for a run that was stopped";
        // The writes received so far do not make a stored script; that takes ScriptEnd.
        EXPECT_TRUE(device.reader().storedScript().empty());
        // Checked while the link still exists, so the run itself must have released the reader.
        EXPECT_EQ(rig.bus.openHandles(), 0u);
    }
}

TEST(Interruption, SetTimeInterruptedSendsNothing) {
    Rig rig;
    emulator::VirtualDevice& device = rig.bus.Add({});
    rig.link.RefreshDevices();
    rig.link.SetInterruptCheck([] { return true; });
    RecordingReporter reporter;
    EXPECT_EQ(config::SetKeyIntervalCommand(rig.link, config::DeviceSelector::ByName(kName),
                                            config::KeyInterval(20), reporter),
              config::RunOutcome::Interrupted);
    // The complete list: nothing else is reported, neither progress nor a failure.
    EXPECT_THAT(reporter.statuses, ElementsAre(config::kTextInterruptedNothingSent));
    EXPECT_EQ(device.exchanges(), 0u);
}

// --- script files -------------------------------------------------------------------------

TEST(ScriptFiles, OnlyRegularFilesAreOpenedAndTheReasonIsKept) {
    test_support::TempDir dir;
    const std::string folder = dir.Path("folder.cfg");
    // A folder with a script's file name, so the kind of file has to be examined and not just its
    // name.
    std::filesystem::create_directory(folder);
    struct Case {
        std::string path;
        const char* reason;
    };
    std::vector<Case> cases = {
        {folder, "not a regular file"},
        {dir.Path("missing.cfg"), "no such file"},
    };
#ifndef _WIN32  // Windows has no FIFOs
    const std::string fifo = dir.Path("fifo.cfg");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    cases.push_back({fifo, "not a regular file"});  // would block in open() until a writer came
#endif
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // CheckScript needs no reader. The run further down must give the same reason, so both
        // report a bad path alike.
        const config::ScriptCheck check = config::CheckScript(c.path);
        EXPECT_FALSE(check.opened);
        EXPECT_EQ(check.openFailure, c.reason);
        ASSERT_EQ(check.errors.size(), 1u);
        EXPECT_EQ(check.errors[0].message, "Open file failure!");

        // A working reader is present, which makes the zero exchanges below meaningful: the file
        // is opened before anything is sent.
        Rig rig;
        emulator::VirtualDevice& device = rig.bus.Add({});
        rig.link.RefreshDevices();
        RecordingReporter reporter;
        EXPECT_EQ(config::RunConfiguration(rig.link, config::DeviceSelector::ByName(kName), c.path,
                                           reporter),
                  config::RunOutcome::ScriptError);
        EXPECT_THAT(reporter.statuses, ElementsAre("Open file failure!"));
        EXPECT_THAT(reporter.reasons, ElementsAre(c.reason));
        EXPECT_EQ(device.exchanges(), 0u);
    }
}

// --- the serial carrier's limit ---------------------------------------------------------

TEST(SerialLimit, ALineTooLongForASerialReaderIsAnErrorBeforeAnythingIsSent) {
    test_support::TempDir dir;
    // The first line is fine, so stopping before it is sent shows that the whole script is checked
    // in advance and a reader is not left with half of it.
    const std::string script = "SEND:01\n" + test_support::SendLine(Bytes(253, 0x11)) + "\n";
    const std::string path = dir.Write("long.cfg", script);

    const config::ScriptCheck check = config::CheckScript(path);
    EXPECT_TRUE(check.ok()) << "fine for a HID reader";
    // The carrier's limit is a separate step on a finished check, because CheckScript does not
    // know how the reader is connected. 253 bytes pass for HID, which takes up to 255, and are one
    // too many for serial.
    const auto issues = config::SerialLimitIssues(check);
    ASSERT_EQ(issues.size(), 1u);
    EXPECT_EQ(issues[0].message,
              "Script line 2: 253 data bytes, too long for a serial reader (at most 252)");

    emulator::EmulatedBus bus;
    // Shared with the port, which the serial carrier takes over, so the count can still be read
    // here afterwards.
    auto written = std::make_shared<std::size_t>(0);
    link::CxComm serial{std::make_unique<platform::NoSerialPort>(written)};
    link::DeviceLink link(bus, serial);
    // The bus has no readers; the serial entry is what the selector's name refers to.
    link.UseSerialEntry("/dev/ttyUSB0");
    RecordingReporter reporter;
    EXPECT_EQ(config::RunConfiguration(link, config::DeviceSelector::ByName("/dev/ttyUSB0"), path,
                                       reporter),
              config::RunOutcome::ScriptError);
    // The operator sees the same sentence that the check produced, with the script line to
    // correct.
    EXPECT_THAT(reporter.statuses, ElementsAre(issues[0].message));
    EXPECT_THAT(reporter.messages, ElementsAre("Config Failure!"));
    EXPECT_EQ(*written, 0u);

    // 252 bytes still go (and fail here only because no port is open).
    const std::string fits = dir.Write("fits.cfg", test_support::SendLine(Bytes(252, 0x22)) + "\n");
    RecordingReporter fitting;
    // LinkFailure instead of ScriptError is the point: at exactly 252 bytes the length check lets
    // the script pass, and the run gets as far as the missing port.
    EXPECT_EQ(config::RunConfiguration(link, config::DeviceSelector::ByName("/dev/ttyUSB0"), fits,
                                       fitting),
              config::RunOutcome::LinkFailure);
}

}  // namespace
}  // namespace orvane
