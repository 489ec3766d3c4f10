// The Linux HID backend. A machine without readers (CI is one) checks what the bus must do
// anyway (explain a missing node) and the pure parts (collection filter, failure wording)
// directly; the VM test drives the real path against a virtual reader in a kernel.
#include "platform/linux/hidapi_bus.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "platform/linux/hidapi_support.h"

namespace orvane::platform {
namespace {

using hidapi::DescribeOpenFailure;
using hidapi::SelectInterfaces;

TEST(HidapiCollections, SelectKeepsTheFirstNonInputRecordPerPathInOrder) {
    const std::vector<HidInterfaceInfo> all = {
        {"/dev/hidraw3", 0x1234, 0x1009, 0x01, 0x06, {}},  // reader's keyboard collection...
        {"/dev/hidraw3", 0x1234, 0x1009, 0xFF00, 0x01, {}},  // ...and its command collection
        {"/dev/hidraw3", 0x1234, 0x1009, 0xFF01, 0x02, {}},  // a second one on the same node
        {"/dev/hidraw0", 0x046D, 0xC077, 0x01, 0x02, {}},    // a mouse, nothing else
        {"/dev/hidraw1", 0x0001, 0x0002, 0x0C, 0x01, {}},    // consumer control
        {"/dev/hidraw2", 0x1234, 0x1009, 0xFF00, 0x01, {}},
    };
    const std::vector<HidInterfaceInfo> kept = SelectInterfaces(all);
    ASSERT_EQ(kept.size(), 3u);
    EXPECT_EQ(kept[0].path, "/dev/hidraw3");
    EXPECT_EQ(kept[0].usagePage, 0xFF00);
    EXPECT_EQ(kept[0].usage, 0x01);
    EXPECT_EQ(kept[1].path, "/dev/hidraw1");
    EXPECT_EQ(kept[2].path, "/dev/hidraw2");
    EXPECT_EQ(kept[2].productId, 0x1009);
}

TEST(HidapiOpenFailure, TheProbedErrorDecidesTheKind) {
    struct Case {
        int probe;
        std::string detail;
        OpenErrorKind kind;
    };
    const Case cases[] = {
        {ENOENT, "", OpenErrorKind::Gone},
        {ENODEV, "", OpenErrorKind::Gone},
        {ENXIO, "", OpenErrorKind::Gone},
        {EACCES, "hidapi says no", OpenErrorKind::PermissionDenied},
        {EPERM, "", OpenErrorKind::PermissionDenied},
        {EBUSY, "Device or resource busy", OpenErrorKind::Other},
        {0, "ioctl failed", OpenErrorKind::Other},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.probe);
        const OpenResult r = DescribeOpenFailure("/dev/hidraw7", c.probe, c.detail);
        EXPECT_EQ(r.error, c.kind);
        EXPECT_EQ(r.device, nullptr);
        EXPECT_NE(r.message.find("/dev/hidraw7"), std::string::npos) << r.message;
        if (c.kind == OpenErrorKind::Other) {
            EXPECT_NE(r.message.find(c.detail), std::string::npos) << r.message;
        }
    }
}

TEST(HidapiBus, ListsEveryNodeOnceAndNoInputCollection) {
    std::error_code ignored;
    bool anyNode = false;
    for (const auto& entry : std::filesystem::directory_iterator("/dev", ignored)) {
        anyNode = anyNode || entry.path().filename().string().rfind("hidraw", 0) == 0;
    }
    if (!anyNode) GTEST_SKIP() << "no /dev/hidraw* node here: nothing to enumerate";
    const auto bus = CreateHidapiBus();
    const std::vector<HidInterfaceInfo> found = bus->interfaces();
    std::set<std::string> paths;
    for (const HidInterfaceInfo& info : found) {
        EXPECT_FALSE(info.path.empty());
        EXPECT_FALSE(IsInputCollection(info.usagePage, info.usage)) << info.path;
        EXPECT_TRUE(paths.insert(info.path).second) << "listed twice: " << info.path;
    }
}

TEST(HidapiBus, OpeningAMissingNodeSaysGone) {
    const auto bus = CreateHidapiBus();
    for (const std::string path : {"/dev/hidraw-orvane-none", ""}) {
        SCOPED_TRACE(path);
        const OpenResult r = bus->open(path);
        EXPECT_EQ(r.device, nullptr);
        EXPECT_EQ(r.error, OpenErrorKind::Gone);
        EXPECT_NE(r.message.find(path), std::string::npos) << r.message;
    }
}

std::size_t OpenDescriptors() {
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        ++n;
    }
    return n;
}

// Watching first runs a reader's path through the backend on stand-ins (/dev/null among them):
// nothing of that may outlive it, neither a descriptor nor the lock it took.
TEST(HidapiBus, WatchingLeavesNoDescriptorOrLockBehind) {
    const std::size_t before = OpenDescriptors();
    {
        const auto bus = CreateHidapiBus();
        const auto monitor = bus->watch();
        ASSERT_NE(monitor, nullptr);
    }
    EXPECT_EQ(OpenDescriptors(), before);
    const int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0) << std::strerror(errno);
    ::close(fd);
}

}  // namespace
}  // namespace orvane::platform
