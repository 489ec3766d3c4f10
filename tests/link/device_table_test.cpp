/*
 * Exercises the device link against fake HID and serial backends: discovery fills a table of
 * readers, a selection by name or index picks one entry and opens its device, Exchange sends a
 * command to it, and ReleaseLink closes what was opened. The tests share a fixture with one bus,
 * one serial port and one link, though those with a table of cases build a fresh bus and link for
 * each case. They judge the outcome by what the fakes recorded: reports sent, paths opened,
 * handles still open and bytes written to the port. Order matters, since a selection finds only
 * what discovery has listed.
 */
#include "link/device_link.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "fake_hid.h"

namespace orvane::link {
namespace {

using testing::FakeDeviceState;
using testing::FakeHidBus;
using testing::FakeHidDevice;
using testing::FakeSerialPort;

// The link works on the bus and the serial object, so both are declared before it and are
// destroyed after it. Keep that order when adding members.
class DeviceLinkTest : public ::testing::Test {
protected:
    // ReadIdent through the link; the fake readers answer with an empty payload.
    int SendReadIdent() {
        CommandBuffer buffer{};
        buffer[0] = 0xF1;
        std::uint32_t length = 1;
        return link.Exchange(buffer, length);
    }

    // An ASSERT macro returns from the function it stands in, so this helper must be void, and a
    // failure here leaves the helper without stopping the test that called it.
    void OpenSerialPort() {
        serial.SetPortName("/dev/ttyS7");
        ASSERT_EQ(serial.OpenPort(), 1);
    }

    FakeHidBus bus;
    // Owned by the serial object through the unique_ptr below. The raw pointer stays only so that
    // tests can read what was written, and must not be deleted.
    FakeSerialPort* port = new FakeSerialPort;
    CxComm serial{std::unique_ptr<platform::SerialPort>(port)};
    DeviceLink link{bus, serial};
};

std::string Bytes(std::initializer_list<std::uint8_t> bytes) {
    return std::string(bytes.begin(), bytes.end());
}

// The same name must come out of listing and be found again by selection.
TEST_F(DeviceLinkTest, NamesListAndSelectAlike) {
    struct Case {
        const char* what;
        std::optional<std::u16string> productString;
        std::string name;
    };
    const Case cases[] = {
        {"ASCII", u"AB-12", Bytes({0x41, 0x42, 0x2D, 0x31, 0x32})},
        {"empty", u"", ""},
        {"letter then U+0100", u"A\u0100", "A"},
        {"U+00CC first", u"\u00CC", Bytes({0xCC})},
        {"U+4E2D", u"\u4E2D", Bytes({0x2D, 0x4E})},
        {"32 or more units", u"A product string longer than thirty-two units",
         "A product string longer than thi"},
        {"no product string", std::nullopt, std::string(64, '\xCC')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The reader under test sits between two others, so index 1 and the empty sent lists of
        // its neighbours show that the name decided the match, not the position.
        FakeHidBus caseBus;
        DeviceLink caseLink(caseBus, serial);
        auto before = caseBus.Add("hid:0", u"Decoy");
        auto reader = caseBus.Add("hid:1", c.productString);
        auto after = caseBus.Add("hid:2", u"Zed");

        EXPECT_EQ(caseLink.RefreshDevices(), (std::vector<std::string>{"Decoy", c.name, "Zed"}));
        // An empty name counts as a name: the reader with the empty product string is selected by
        // "" like the others by theirs.
        caseLink.SelectDevice(c.name);
        ASSERT_TRUE(caseLink.HasSelection());
        EXPECT_EQ(caseLink.table().currentIndex, 1u);

        CommandBuffer buffer{};
        buffer[0] = 0xF1;
        std::uint32_t length = 1;
        // The single report must reach the reader that supplied the listed name, which ties the
        // name in the table to the device that is opened.
        EXPECT_EQ(caseLink.Exchange(buffer, length), kExchangeOk);
        EXPECT_EQ(reader->sent.size(), 1u);
        EXPECT_TRUE(before->sent.empty());
        EXPECT_TRUE(after->sent.empty());
        caseLink.ReleaseLink();
        EXPECT_EQ(caseBus.OpenHandles(), 0);
    }
}

TEST_F(DeviceLinkTest, DiscoveryListsReadersInEnumerationOrderAndClosesEverything) {
    bus.Add("hid:kbd", u"Keyboard", 0x2000);
    bus.Add("hid:r1", u"Reader One", 0x1009, 0x1209);
    // The enumeration record still carries the reader's product ID, so this device is opened and
    // shows up in openedPaths. It drops out only when the open handle gives no attributes.
    auto mute = bus.Add("hid:mute", u"Reader Mute");
    mute->attributes.reset();  // attributes cannot be read: skipped
    // The two listed readers differ in vendor ID, so the vendor does not decide what counts as a
    // reader.
    bus.Add("hid:r2", u"Reader Two", 0x1009, 0x0483);

    EXPECT_EQ(link.RefreshDevices(), (std::vector<std::string>{"Reader One", "Reader Two"}));
    const DeviceTable& table = link.table();
    ASSERT_EQ(table.count, 2u);
    EXPECT_EQ(table.entries[0].kind, kLinkKindHid);
    EXPECT_EQ(table.entries[0].path, "hid:r1");
    EXPECT_EQ(table.entries[0].vendorId, 0x1209);
    EXPECT_EQ(table.entries[0].productId, 0x1009);
    EXPECT_EQ(table.entries[1].path, "hid:r2");
    EXPECT_EQ(table.entries[1].vendorId, 0x0483);
    // Walks the slots above count as well, so a handle left in an unused slot would show too.
    for (const DeviceEntry& entry : table.entries) {
        EXPECT_EQ(entry.handle, nullptr);
    }
    EXPECT_EQ(bus.OpenHandles(), 0);
    // The keyboard's product ID is not the reader's: it is never opened.
    EXPECT_EQ(bus.openedPaths, (std::vector<std::string>{"hid:r1", "hid:mute", "hid:r2"}));
    EXPECT_FALSE(link.HasSelection()) << "a refresh selects nothing";
}

TEST_F(DeviceLinkTest, DiscoveryAppendsFromCount) {
    bus.Add("hid:r1", u"R");
    // Discovery alone does not clear the table. The one reader is entered twice, at slots 0 and 1,
    // and only the refresh further down starts again from an empty table.
    link.DiscoverDevices();
    link.DiscoverDevices();
    EXPECT_EQ(link.table().count, 2u);
    EXPECT_EQ(link.RefreshDevices(), (std::vector<std::string>{"R"}));
}

TEST_F(DeviceLinkTest, ReadersThatCannotBeOpenedAreRemembered) {
    bus.Add("hid:locked", u"Locked");
    bus.Add("hid:other", u"Other", 0x2000);
    bus.Add("hid:ok", u"Fine");
    // Both opens are set to fail, but the second device has product ID 0x2000, so it must not turn
    // up among the unopened readers.
    bus.FailOpen("hid:locked", platform::OpenErrorKind::PermissionDenied, "Permission denied");
    bus.FailOpen("hid:other", platform::OpenErrorKind::Other, "busy");

    EXPECT_EQ(link.RefreshDevices(), (std::vector<std::string>{"Fine"}));
    ASSERT_EQ(link.unopened().size(), 1u) << "only interfaces enumerated as readers";
    EXPECT_EQ(link.unopened()[0].path, "hid:locked");
    EXPECT_EQ(link.unopened()[0].failure.reason, FailureReason::AccessDenied);
    EXPECT_EQ(link.unopened()[0].failure.detail, "Permission denied");

    // Setting the error to None makes the path open again. The next refresh must then list the
    // reader and drop the earlier failure, so the unopened list is rebuilt each time and does not
    // pile up.
    bus.FailOpen("hid:locked", platform::OpenErrorKind::None, "");
    EXPECT_EQ(link.RefreshDevices(), (std::vector<std::string>{"Locked", "Fine"}));
    EXPECT_TRUE(link.unopened().empty());
}

TEST_F(DeviceLinkTest, MoreThanSixteenReadersFillTheSixteenSlots) {
    std::vector<std::shared_ptr<FakeDeviceState>> readers;
    for (int i = 0; i < 18; ++i) {
        // The digits are ASCII, so widening each char to a UTF-16 unit gives the same text, and
        // the names run from R0 to R17.
        const std::string n = std::to_string(i);
        readers.push_back(
            bus.Add("hid:" + n, std::u16string(u"R") + std::u16string(n.begin(), n.end())));
    }
    const auto names = link.RefreshDevices();
    ASSERT_EQ(names.size(), DeviceTable::kSlots);
    for (std::uint32_t i = 0; i < DeviceTable::kSlots; ++i) {
        EXPECT_EQ(names[i], "R" + std::to_string(i));
    }
    link.DiscoverDevices();  // table full: nothing appended
    EXPECT_EQ(link.table().count, DeviceTable::kSlots);
    EXPECT_EQ(link.table().entries[0].name, "R0");

    link.SelectDevice("R16");
    EXPECT_FALSE(link.HasSelection()) << "a reader beyond the table is not listed";
    // R15 is the last of the 16 slots. R16 and R17 were on the bus but found no room.
    link.SelectDevice("R15");
    EXPECT_EQ(SendReadIdent(), kExchangeOk);
    EXPECT_EQ(readers[15]->sent.size(), 1u);
    link.ReleaseLink();
    EXPECT_EQ(bus.OpenHandles(), 0);
}

TEST_F(DeviceLinkTest, DuplicateNamesSelectTheFirstEntryAndTheFirstMatchingInterface) {
    auto first = bus.Add("hid:a", u"Twin");
    auto second = bus.Add("hid:b", u"Twin");
    EXPECT_EQ(link.RefreshDevices(), (std::vector<std::string>{"Twin", "Twin"}));

    // With equal names the earlier one wins both in the table and on the bus, so the second twin
    // cannot be reached by name.
    link.SelectDevice("Twin");
    EXPECT_EQ(link.table().currentIndex, 0u);
    EXPECT_EQ(SendReadIdent(), kExchangeOk);
    EXPECT_EQ(first->sent.size(), 1u);
    EXPECT_TRUE(second->sent.empty());
    link.ReleaseLink();

    // By index, the second twin is reachable at its own path.
    link.SelectEntry(1);
    EXPECT_EQ(link.table().currentIndex, 1u);
    EXPECT_EQ(SendReadIdent(), kExchangeOk);
    EXPECT_EQ(second->sent.size(), 1u);
    link.ReleaseLink();
}

TEST_F(DeviceLinkTest, AnotherDeviceWithAReadersNameIsNeverOpenedForTheReader) {
    auto impostor = bus.Add("hid:0", u"Reader", 0x2000);
    auto reader = bus.Add("hid:1", u"Reader");
    EXPECT_EQ(link.RefreshDevices(), (std::vector<std::string>{"Reader"}));

    link.SelectDevice("Reader");
    EXPECT_EQ(impostor->opens, 0) << "not even opened to be looked at";
    EXPECT_EQ(reader->openHandles, 1);
    EXPECT_EQ(SendReadIdent(), kExchangeOk);
    EXPECT_TRUE(impostor->sent.empty());
    EXPECT_EQ(reader->sent.size(), 1u);
    link.ReleaseLink();

    std::unique_ptr<platform::HidDevice> handle;
    // Only the other product with the same name is left now. The lookup must report no match with
    // 1 and leave the handle null rather than settle for it.
    bus.Remove("hid:1");
    EXPECT_EQ(link.OpenDeviceByName("Reader", handle), 1);
    EXPECT_EQ(handle, nullptr);
    EXPECT_EQ(impostor->openHandles, 0);
}

TEST_F(DeviceLinkTest, OpenDeviceByNameLeavesTheHandleAloneWhenNothingMatches) {
    bus.Add("hid:0", u"Reader");
    // This state belongs to no device on the bus, so the handle made from it is not counted by
    // bus.OpenHandles().
    auto held = std::make_shared<FakeDeviceState>();
    std::unique_ptr<platform::HidDevice> handle = std::make_unique<FakeHidDevice>(held);
    platform::HidDevice* const before = handle.get();

    // The caller's handle is replaced only on a match. After a miss it is still the same object,
    // and nothing opened during the search stays open.
    EXPECT_EQ(link.OpenDeviceByName("Absent", handle), 1);
    EXPECT_EQ(handle.get(), before);
    EXPECT_EQ(bus.OpenHandles(), 0);

    std::unique_ptr<platform::HidDevice> found;
    EXPECT_EQ(link.OpenDeviceByName("Reader", found), 0);
    EXPECT_NE(found, nullptr);
}

// A text that names no listed entry addresses no device: neither the HID reader of the stale
// current slot nor the serial link sees anything.
TEST_F(DeviceLinkTest, UnmatchedTextReachesNoDevice) {
    bus.Add("hid:a", u"A");
    bus.Add("hid:b", u"B");
    auto c = bus.Add("hid:c", u"C");
    link.RefreshDevices();
    // Moves the current index to 2, so that the smaller table built below leaves it pointing above
    // count.
    link.SelectDevice("C");
    ASSERT_EQ(link.table().currentIndex, 2u);
    link.ReleaseLink();

    // Fewer readers now: slot 2 keeps "C" from the earlier discovery, above count.
    bus.Remove("hid:a");
    bus.Remove("hid:b");
    // The refresh writes slot 0 and resets count but does not wipe the slots behind it, so "B" and
    // the old "C" can still be read there. A name search therefore has to stop at count.
    EXPECT_EQ(link.RefreshDevices(), (std::vector<std::string>{"C"}));
    EXPECT_EQ(link.table().count, 1u);
    EXPECT_EQ(link.table().entries[1].name, "B");
    EXPECT_EQ(link.table().entries[1].kind, kLinkKindHid);
    EXPECT_EQ(link.table().entries[2].name, "C");
    EXPECT_EQ(link.table().currentIndex, 2u) << "a refresh leaves the current index alone";

    // The port is open on purpose: a command that fell through to the serial link would succeed in
    // writing and be caught by the check on port->written.
    OpenSerialPort();
    c->sent.clear();
    // "B" is the sharp case, because that text still stands in slot 1, above count. None of the
    // three may move the current index or fall back on the entry it points to.
    for (const char* text : {"nothing like it", "B", ""}) {
        SCOPED_TRACE(text);
        link.SelectDevice(text);
        EXPECT_FALSE(link.HasSelection());
        EXPECT_EQ(link.table().currentIndex, 2u);
        EXPECT_EQ(SendReadIdent(), kExchangeFailed);
        // Sent twice to show that a failed exchange does not bring the old entry back for the next
        // one.
        EXPECT_EQ(SendReadIdent(), kExchangeFailed);
        EXPECT_EQ(bus.OpenHandles(), 0);
    }
    EXPECT_TRUE(c->sent.empty());
    EXPECT_TRUE(port->written.empty());

    // The next selection that matches works again.
    link.SelectDevice("C");
    EXPECT_EQ(link.table().currentIndex, 0u);
    EXPECT_EQ(SendReadIdent(), kExchangeOk);
    EXPECT_EQ(c->sent.size(), 1u);
    link.ReleaseLink();
}

TEST_F(DeviceLinkTest, NoSelectionYetReachesNoDevice) {
    // Without an open port the check on written bytes would pass for the wrong reason, since the
    // fake records nothing while closed.
    OpenSerialPort();
    EXPECT_EQ(SendReadIdent(), kExchangeFailed);
    link.SelectDevice("");  // nothing listed: no entry matches, not even slot 0
    EXPECT_EQ(SendReadIdent(), kExchangeFailed);
    EXPECT_TRUE(port->written.empty());
}

TEST_F(DeviceLinkTest, ReaderGoneSinceListingMakesExchangesFail) {
    struct Case {
        const char* what;
        // A plain function pointer is enough because the lambdas below capture nothing and get the
        // bus as an argument.
        void (*unplug)(FakeHidBus&);
        bool byIndex;
    };
    // In the last case the path exists again and can be opened, and even the name is the same, but
    // the product ID is 0x2000. Finding the stored path is therefore not enough for a selection by
    // index.
    const Case cases[] = {
        {"unplugged, by name", [](FakeHidBus& b) { b.Remove("hid:r"); }, false},
        {"cannot be opened, by name",
         [](FakeHidBus& b) { b.FailOpen("hid:r", platform::OpenErrorKind::Gone, "gone"); }, false},
        {"unplugged, by index", [](FakeHidBus& b) { b.Remove("hid:r"); }, true},
        {"path now holds another device, by index",
         [](FakeHidBus& b) {
             b.Remove("hid:r");
             b.Add("hid:r", u"Reader", 0x2000);
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeHidBus caseBus;
        DeviceLink caseLink(caseBus, serial);
        caseBus.Add("hid:r", u"Reader");
        caseLink.RefreshDevices();
        c.unplug(caseBus);

        if (c.byIndex) {
            caseLink.SelectEntry(0);
        } else {
            caseLink.SelectDevice("Reader");
        }
        // The entry is listed, so it counts as selected even though no device could be opened. The
        // null handle is what makes the exchange fail, so callers cannot take HasSelection() as
        // proof of an open device.
        EXPECT_TRUE(caseLink.HasSelection());
        EXPECT_EQ(caseLink.table().entries[0].handle, nullptr);
        CommandBuffer buffer{};
        buffer[0] = 0xF1;
        std::uint32_t length = 1;
        EXPECT_EQ(caseLink.Exchange(buffer, length), kExchangeFailed);
        // A failed exchange leaves the caller's length as it was.
        EXPECT_EQ(length, 1u);
        EXPECT_EQ(caseBus.OpenHandles(), 0);
        caseLink.ReleaseLink();
    }
}

TEST_F(DeviceLinkTest, SelectEntryAtOrAboveCountAddressesNoDevice) {
    auto reader = bus.Add("hid:r", u"Reader");
    link.RefreshDevices();
    link.SelectEntry(0);
    EXPECT_EQ(SendReadIdent(), kExchangeOk);
    link.ReleaseLink();

    // The values are count itself, the last slot, the first index past the slots and the largest
    // 32-bit number. Each one must be turned down by comparison with count, not with the size of
    // the table.
    for (std::uint32_t index : {1u, 15u, 16u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(index);
        link.SelectEntry(index);
        EXPECT_FALSE(link.HasSelection());
        // Still 0 from the valid selection above: a refused index is not stored.
        EXPECT_EQ(link.table().currentIndex, 0u);
        EXPECT_EQ(SendReadIdent(), kExchangeFailed);
    }
    EXPECT_EQ(reader->sent.size(), 1u);
}

TEST_F(DeviceLinkTest, SerialEntryGoesToTheSerialLink) {
    auto reader = bus.Add("hid:r", u"Reader");
    link.RefreshDevices();
    // Replaces the whole table: the reader found by the refresh is gone, and slot 0 holds the
    // serial entry with kind 0.
    link.UseSerialEntry("ttyUSB0");
    EXPECT_EQ(link.table().count, 1u);
    EXPECT_EQ(link.table().entries[0].kind, 0);
    EXPECT_EQ(link.table().entries[0].name, "ttyUSB0");

    OpenSerialPort();
    link.SelectDevice("ttyUSB0");
    ASSERT_TRUE(link.HasSelection());
    EXPECT_EQ(bus.OpenHandles(), 0) << "a serial entry opens no HID device";
    EXPECT_EQ(SendReadIdent(), kExchangeFailed) << "the fake port never answers";
    // The middle byte is the command from the buffer; the serial link adds the ones around it.
    // They are recorded even though the exchange fails, because the failure comes from the missing
    // answer and not from the write.
    EXPECT_EQ(port->written, (std::vector<std::uint8_t>{0x02, 0xF1, 0xF3}));
    EXPECT_TRUE(reader->sent.empty());

    // Release covers the serial side too and closes the port that was opened above.
    link.ReleaseLink();
    EXPECT_FALSE(serial.IsOpen());
}

TEST_F(DeviceLinkTest, NoHandleStaysOpenBetweenCommands) {
    auto a = bus.Add("hid:a", u"A");
    auto b = bus.Add("hid:b", u"B");
    link.RefreshDevices();
    EXPECT_EQ(bus.OpenHandles(), 0);

    // Goes back and forth and passes through a name that is not listed, which opens nothing and
    // sends nothing. That leaves two reports each for A and B.
    for (const char* name : {"A", "B", "A", "missing", "B"}) {
        SCOPED_TRACE(name);
        link.SelectDevice(name);
        EXPECT_LE(bus.OpenHandles(), 1);
        SendReadIdent();
        link.ReleaseLink();
        EXPECT_EQ(bus.OpenHandles(), 0);
    }
    EXPECT_EQ(a->sent.size(), 2u);
    EXPECT_EQ(b->sent.size(), 2u);

    // A command that skipped ReleaseLink does not leave its handle behind the next selection.
    link.SelectDevice("A");
    link.SelectDevice("B");
    EXPECT_EQ(a->openHandles, 0);
    EXPECT_EQ(b->openHandles, 1);
    link.ReleaseLink();
    EXPECT_EQ(bus.OpenHandles(), 0);
}

// A reader announced by a hot-plug event: looked at alone, opened once, and its handle is the
// one the command that follows uses.
TEST_F(DeviceLinkTest, DiscoveryOfOnePathOpensItsReaderOnceForTheCommand) {
    bus.Add("hid:other", u"Reader", 0x2000);
    auto reader = bus.Add("hid:r", u"Reader One", 0x1009, 0x1209);
    bus.Add("hid:later", u"Reader Two");

    // Unlike a refresh, this leaves the reader's handle open after listing it, and the selection
    // that follows takes it over, so the command costs one open instead of two.
    link.DiscoverPath("hid:r");
    EXPECT_EQ(bus.enumerations, 0) << "nothing else is enumerated";
    EXPECT_EQ(bus.openedPaths, std::vector<std::string>{"hid:r"});
    ASSERT_EQ(link.table().count, 1u);
    const DeviceEntry& entry = link.table().entries[0];
    EXPECT_EQ(entry.name, "Reader One");
    EXPECT_EQ(entry.path, "hid:r");
    EXPECT_EQ(entry.vendorId, 0x1209);
    EXPECT_EQ(entry.productId, 0x1009);
    EXPECT_EQ(reader->openHandles, 1) << "kept for the command";

    link.SelectEntry(0);
    EXPECT_EQ(reader->opens, 1) << "the selection takes the handle discovery opened";
    // One lock for discovery and selection together: the selection does not lock the path a second
    // time.
    EXPECT_EQ(bus.lockedPaths, std::vector<std::string>{"hid:r"});
    EXPECT_EQ(SendReadIdent(), kExchangeOk);
    EXPECT_EQ(reader->sent.size(), 1u);
    link.ReleaseLink();
    EXPECT_EQ(bus.OpenHandles(), 0);

    // The next command opens afresh.
    link.SelectEntry(0);
    EXPECT_EQ(reader->opens, 2);
    link.ReleaseLink();
}

TEST_F(DeviceLinkTest, DiscoveryOfOnePathTakesOnlyAReader) {
    struct Case {
        const char* what;
        std::string path;
    };
    const Case cases[] = {
        {"another product", "hid:other"},
        {"a path nothing is at", "hid:nowhere"},
        {"a reader that cannot tell its attributes", "hid:mute"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeHidBus caseBus;
        DeviceLink caseLink(caseBus, serial);
        auto other = caseBus.Add("hid:other", u"Reader", 0x2000);
        caseBus.Add("hid:mute", u"Mute")->attributes.reset();
        caseBus.Add("hid:r", u"Reader");
        // Fills the table with one reader first, so that a count of 0 afterwards shows that
        // looking at a single path clears the old list even when it finds nothing.
        caseLink.RefreshDevices();
        ASSERT_EQ(caseLink.table().count, 1u);

        caseLink.DiscoverPath(c.path);
        EXPECT_EQ(caseLink.table().count, 0u);
        // A device that was opened but told no attributes is not an unopened reader, so the mute
        // one is not remembered here either.
        EXPECT_TRUE(caseLink.unopened().empty());
        EXPECT_EQ(other->opens, 0);
        EXPECT_EQ(caseBus.OpenHandles(), 0);
        // Index 0 was valid before the call. With count at 0 it must no longer select anything.
        caseLink.SelectEntry(0);
        EXPECT_FALSE(caseLink.HasSelection());
    }
}

// A reader that cannot be opened is named by its product string even where the bus tells it
// only when asked for it.
TEST_F(DeviceLinkTest, DiscoveryOfOnePathRemembersAReaderThatCannotBeOpened) {
    for (const bool nameOnRequest : {false, true}) {
        SCOPED_TRACE(nameOnRequest ? "name on request" : "name with the record");
        FakeHidBus caseBus;
        // With the flag set, interfaceAt() leaves out the product string and only
        // productStringAt() gives it, so the name expected below has to be asked for separately.
        caseBus.nameOnlyOnRequest = nameOnRequest;
        DeviceLink caseLink(caseBus, serial);
        caseBus.Add("hid:locked", u"Locked Reader");
        caseBus.FailOpen("hid:locked", platform::OpenErrorKind::PermissionDenied, "denied");

        caseLink.DiscoverPath("hid:locked");
        EXPECT_EQ(caseLink.table().count, 0u);
        ASSERT_EQ(caseLink.unopened().size(), 1u);
        EXPECT_EQ(caseLink.unopened()[0].path, "hid:locked");
        EXPECT_EQ(caseLink.unopened()[0].name, "Locked Reader");
        EXPECT_EQ(caseLink.unopened()[0].failure.reason, FailureReason::AccessDenied);
        // A failed open is kept apart from readers that found no room in the table.
        EXPECT_TRUE(caseLink.pathsBeyondTable().empty());
    }
}

// The handle discovery kept serves the one command that follows, never a later one: whatever
// comes first closes it.
TEST_F(DeviceLinkTest, TheHandleDiscoveryKeptIsClosedByWhateverComesNext) {
    struct Case {
        const char* what;
        std::function<void(DeviceLink&)> next;
    };
    const Case cases[] = {
        {"a release", [](DeviceLink& l) { l.ReleaseLink(); }},
        {"a refresh", [](DeviceLink& l) { l.RefreshDevices(); }},
        {"a selection by name", [](DeviceLink& l) { l.SelectDevice("nobody"); }},
        {"a serial entry", [](DeviceLink& l) { l.UseSerialEntry("/dev/ttyS7"); }},
        {"another one-path discovery", [](DeviceLink& l) { l.DiscoverPath("hid:nowhere"); }},
        // A command that selected and then skipped its release: the next selection opens.
        {"a selection left unreleased", [](DeviceLink& l) { l.SelectEntry(0); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeHidBus caseBus;
        DeviceLink caseLink(caseBus, serial);
        auto reader = caseBus.Add("hid:r", u"R");
        caseLink.DiscoverPath("hid:r");
        ASSERT_EQ(reader->openHandles, 1);
        c.next(caseLink);
        // A selection may rightly hold one handle at this point. Without one, the handle kept by
        // discovery must already be closed.
        if (caseLink.HasSelection()) {
            EXPECT_LE(reader->openHandles, 1);
        } else {
            EXPECT_EQ(reader->openHandles, 0);
        }
        // Counted after the step, because some steps open the reader themselves: the refresh does,
        // so its count is 2 here and must be 3 after the selection.
        const int opensBefore = reader->opens;
        caseLink.SelectEntry(0);
        // Two cases skip these checks: after the serial entry, slot 0 is not a HID device, and
        // after the empty path there is no entry to select. For them only the closing of the
        // handle is tested.
        if (caseLink.HasSelection() && caseLink.table().entries[0].kind == kLinkKindHid) {
            EXPECT_EQ(reader->opens, opensBefore + 1) << "opened afresh, not the kept handle";
            EXPECT_EQ(reader->openHandles, 1);
        }
        caseLink.ReleaseLink();
        EXPECT_EQ(caseBus.OpenHandles(), 0);
    }
}

}  // namespace
}  // namespace orvane::link
