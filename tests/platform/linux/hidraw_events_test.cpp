// The kernel's uevent messages as the Linux monitor reads them, and the monitor itself fed
// through a socket pair standing in for the kernel's netlink socket.
#include "platform/linux/hidraw_events.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "platform/linux/udev_monitor.h"

namespace orvane::platform::hidraw {
namespace {

using namespace std::chrono_literals;

const std::string kReaderPath = "/devices/virtual/misc/uhid/0003:1209:1009.0001/hidraw/hidraw0";

// "ACTION@DEVPATH", then the fields, each ended by a NUL, as the kernel sends them.
std::string Message(const std::string& action, const std::string& devpath,
                    const std::vector<std::string>& fields) {
    // The NUL is added as a char, which std::string stores and counts. A "\0" string literal would
    // add nothing, because appending a C string stops at the first NUL. The result for a HID
    // device looks like "add@/devices/x", NUL, "ACTION=add", NUL, "DEVPATH=/devices/x", NUL,
    // "SUBSYSTEM=hid", NUL.
    std::string message = action + "@" + devpath + '\0';
    message += "ACTION=" + action + '\0';
    message += "DEVPATH=" + devpath + '\0';
    for (const std::string& field : fields) message += field + '\0';
    return message;
}

// The device and sequence numbers are the same for every node built here; tests tell nodes apart
// by devpath and devname alone.
std::string NodeMessage(const std::string& action, const std::string& devpath,
                        const std::string& devname) {
    return Message(action, devpath,
                   {"SUBSYSTEM=hidraw", "MAJOR=241", "MINOR=0", "DEVNAME=" + devname, "SEQNUM=7"});
}

// The refused rows pin down the matching. A key counts only at the start of a field, so
// HID_NAME=SUBSYSTEM=hidraw does not make a hidraw event, and the value must match whole, so
// hidraw2 fails. For accepted events, hidraw0 and /dev/hidraw0 both give /dev/hidraw0, without
// doubling the directory.
TEST(HidrawEvents, OnlyTheHidrawSubsystemsAddsAndRemovesCount) {
    struct Case {
        const char* what;
        std::string message;
        std::optional<NodeEvent> event;
    };
    const Case cases[] = {
        {"a node added", NodeMessage("add", kReaderPath, "hidraw0"),
         NodeEvent{true, "/dev/hidraw0", kReaderPath}},
        {"a node removed", NodeMessage("remove", kReaderPath, "hidraw0"),
         NodeEvent{false, "/dev/hidraw0", kReaderPath}},
        {"a node named with its directory", NodeMessage("add", kReaderPath, "/dev/hidraw0"),
         NodeEvent{true, "/dev/hidraw0", kReaderPath}},
        {"a change", NodeMessage("change", kReaderPath, "hidraw0"), std::nullopt},
        {"the HID device itself",
         Message("add", "/devices/virtual/misc/uhid/0003:1209:1009.0001",
                 {"SUBSYSTEM=hid", "HID_NAME=SUBSYSTEM=hidraw"}),
         std::nullopt},
        {"its keyboard's input node",
         Message("add", "/devices/virtual/misc/uhid/0003:1209:100A.0002/input/input3/event3",
                 {"SUBSYSTEM=input", "DEVNAME=input/event3"}),
         std::nullopt},
        {"a subsystem that only begins like hidraw",
         Message("add", kReaderPath, {"SUBSYSTEM=hidraw2", "DEVNAME=hidraw0"}), std::nullopt},
        {"no DEVNAME", Message("add", kReaderPath, {"SUBSYSTEM=hidraw"}), std::nullopt},
        {"no NUL at all", "add@" + kReaderPath, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::optional<NodeEvent> event = ParseKernelUevent(c.message);
        // Once this holds, both optionals are filled or both are empty, so testing one of them is
        // enough before reading the two.
        ASSERT_EQ(event.has_value(), c.event.has_value());
        if (!event) continue;
        EXPECT_EQ(event->added, c.event->added);
        EXPECT_EQ(event->node, c.event->node);
        EXPECT_EQ(event->devpath, c.event->devpath);
    }
}

// The ids are the second and third hex groups of the directory that holds hidraw/hidrawN:
// 0003:046D:C52B.000A gives 0x046D and 0xC52B. The last row has such a directory but no node below
// it, and yields nothing.
TEST(HidrawEvents, TheDevicePathTellsTheIds) {
    struct Case {
        std::string devpath;
        std::optional<std::pair<std::uint16_t, std::uint16_t>> ids;
    };
    const Case cases[] = {
        {kReaderPath, std::pair<std::uint16_t, std::uint16_t>{0x1209, 0x1009}},
        {"/devices/pci0000:00/0000:00:14.0/usb1/1-1/1-1:1.0/0003:046D:C52B.000A/hidraw/hidraw3",
         std::pair<std::uint16_t, std::uint16_t>{0x046D, 0xC52B}},
        {"/devices/virtual/misc/uhid/hidraw/hidraw0", std::nullopt},
        {"/devices/virtual/misc/uhid/0003:1209:1009.0001", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.devpath);
        const std::optional<NodeIds> ids = IdsFromDevicePath(c.devpath);
        ASSERT_EQ(ids.has_value(), c.ids.has_value());
        if (!ids) continue;
        EXPECT_EQ(ids->vendorId, c.ids->first);
        EXPECT_EQ(ids->productId, c.ids->second);
    }
}

// The monitor over one end of a datagram socket pair; the test is the kernel at the other.
class KernelMonitorTest : public ::testing::Test {
protected:
    void SetUp() override {
        int ends[2] = {-1, -1};
        // A datagram socket keeps each Send one separate message, as netlink does. A stream socket
        // could hand several events over in one read.
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0, ends), 0);
        kernel_ = ends[0];
        // ends[1] goes to the monitor and is not closed by the fixture, which keeps and closes
        // only the kernel's end.
        monitor_ = CreateKernelMonitorOn(ends[1]);
        ASSERT_NE(monitor_, nullptr);
    }
    // This runs before monitor_ is destroyed, so the monitor briefly outlives its peer. It also
    // runs when SetUp failed; close(-1) then just returns an error.
    void TearDown() override { ::close(kernel_); }

    // Data and size are passed because the messages contain NULs. A failed ASSERT leaves only this
    // helper, not the calling test.
    void Send(const std::string& message) {
        ASSERT_EQ(::send(kernel_, message.data(), message.size(), 0),
                  static_cast<ssize_t>(message.size()));
    }

    int kernel_ = -1;
    std::unique_ptr<HotplugMonitor> monitor_;
};

// All five messages are queued before the first Wait. The first Wait passes over the HID device
// and stops at hidraw0, the second passes over "bind" and stops at hidraw1, and the third reaches
// the removal. A zero timeout suffices since nothing is still to arrive.
TEST_F(KernelMonitorTest, TellsTheNodesAddedWithTheirIdsAndThoseRemoved) {
    const std::string keyboard = "/devices/virtual/misc/uhid/0003:1209:100A.0002/hidraw/hidraw1";
    Send(Message("add", "/devices/virtual/misc/uhid/0003:1209:1009.0001", {"SUBSYSTEM=hid"}));
    Send(NodeMessage("add", kReaderPath, "hidraw0"));
    Send(NodeMessage("bind", kReaderPath, "hidraw0"));
    Send(NodeMessage("add", keyboard, "hidraw1"));
    Send(NodeMessage("remove", kReaderPath, "hidraw0"));

    // Each node added wakes the waiter as soon as it is read; what follows stays queued.
    EXPECT_TRUE(monitor_->Wait(0ms));
    std::optional<std::vector<AddedInterface>> added = monitor_->Added();
    ASSERT_TRUE(added.has_value());
    ASSERT_EQ(added->size(), 1u);
    EXPECT_EQ((*added)[0].path, "/dev/hidraw0");
    EXPECT_EQ((*added)[0].vendorId, 0x1209);
    EXPECT_EQ((*added)[0].productId, 0x1009);
    // hidraw0's removal is already sent, but it sits behind hidraw1's addition, which has not been
    // read yet.
    EXPECT_TRUE(monitor_->Removed().empty());

    EXPECT_TRUE(monitor_->Wait(0ms));
    added = monitor_->Added();
    ASSERT_TRUE(added.has_value());
    ASSERT_EQ(added->size(), 1u);
    EXPECT_EQ((*added)[0].path, "/dev/hidraw1");
    EXPECT_EQ((*added)[0].productId, 0x100A);
    EXPECT_TRUE(monitor_->Removed().empty());

    // Removals are read to the end of the queue.
    EXPECT_TRUE(monitor_->Wait(0ms));
    // A removal on its own also makes Wait return true, though no node was added.
    EXPECT_EQ(monitor_->Removed(), std::vector<std::string>{"/dev/hidraw0"});

    // Told once: nothing new since.
    EXPECT_FALSE(monitor_->Wait(0ms));
    // An empty list inside the optional means nothing was added. It must not be confused with
    // nullopt, which asks the caller to enumerate.
    EXPECT_EQ(monitor_->Added(),
              std::optional<std::vector<AddedInterface>>(std::vector<AddedInterface>{}));
    EXPECT_TRUE(monitor_->Removed().empty());
}

// Both messages are there to be read, yet Wait returns false: it reports relevant node events, not
// mere activity on the socket.
TEST_F(KernelMonitorTest, OtherDevicesEventsWakeNobody) {
    Send(Message("add", "/devices/virtual/input/input9", {"SUBSYSTEM=input"}));
    Send(NodeMessage("change", kReaderPath, "hidraw0"));
    EXPECT_FALSE(monitor_->Wait(0ms));
    EXPECT_EQ(monitor_->Added(),
              std::optional<std::vector<AddedInterface>>(std::vector<AddedInterface>{}));
}

// A node whose device path tells no IDs cannot be passed over or taken: only an enumeration
// sorts it out, once.
TEST_F(KernelMonitorTest, AnAdditionWithoutIdsAsksForAnEnumeration) {
    // The directory above hidraw/hidraw5 is "virtual", which has no bus:vendor:product form to
    // take ids from.
    Send(NodeMessage("add", "/devices/virtual/hidraw/hidraw5", "hidraw5"));
    EXPECT_TRUE(monitor_->Wait(0ms));
    EXPECT_EQ(monitor_->Added(), std::nullopt);
    // The first call used up the request, so the second reports an ordinary empty list. Otherwise
    // a caller would enumerate again on every round.
    EXPECT_EQ(monitor_->Added(),
              std::optional<std::vector<AddedInterface>>(std::vector<AddedInterface>{}));
}

}  // namespace
}  // namespace orvane::platform::hidraw
