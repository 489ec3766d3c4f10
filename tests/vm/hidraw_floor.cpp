// orvane-hidraw-floor: the least a program can do to reach a reader, the yardstick the VM test
// measures orvane-cli against. No library, no checks beyond what the measurement needs.
//
//   orvane-hidraw-floor attach COUNT
//     Waits for COUNT readers: for each hidraw "add" event of a device with product ID 0x1009
//     on the kernel's uevent socket it opens the node the event names, writes one
//     SetKeyInterval(5) request report (what `orvane-cli watch --set-interval 5` sends first)
//     and closes it, then prints "attached NODE".
//   orvane-hidraw-floor exchange NODE COUNT
//     COUNT exchanges on NODE as bare as they come: a one-report script write (8 data bytes,
//     as the VM test's scripts hold) and the answer fetched with HIDIOCGINPUT. Prints
//     "exchanged COUNT" (or where it stopped).
#include <fcntl.h>
#include <linux/hidraw.h>
#include <linux/netlink.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

namespace {

constexpr std::size_t kReport = 65;
using Report = std::array<unsigned char, kReport>;

// Report ID 0, then the frame: length (payload + 3, two bytes), reserved 0, payload, XOR of
// the frame bytes before it.
Report Frame(std::string_view payload) {
    Report report{};
    const std::size_t length = payload.size() + 3;
    report[1] = static_cast<unsigned char>(length >> 8);
    report[2] = static_cast<unsigned char>(length & 0xFF);
    unsigned char check = report[1] ^ report[2];
    for (std::size_t i = 0; i < payload.size(); ++i) {
        report[4 + i] = static_cast<unsigned char>(payload[i]);
        check ^= report[4 + i];
    }
    report[4 + payload.size()] = check;
    return report;
}

// The field KEY=value of a uevent message, or empty.
std::string_view Field(std::string_view message, std::string_view key) {
    for (std::size_t pos = message.find('\0'); pos < message.size();) {
        const std::size_t end = message.find('\0', pos + 1);
        const std::string_view field = message.substr(pos + 1, end - pos - 1);
        if (field.size() > key.size() && field.substr(0, key.size()) == key &&
            field[key.size()] == '=') {
            return field.substr(key.size() + 1);
        }
        pos = end;
    }
    return {};
}

int Attach(long count) {
    const int fd = ::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_KOBJECT_UEVENT);
    sockaddr_nl address{};
    address.nl_family = AF_NETLINK;
    address.nl_groups = 1;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        std::perror("orvane-hidraw-floor: uevent socket");
        return 1;
    }
    const Report request = Frame(std::string_view("\xE2\x05\x00\x00", 4));
    static char buffer[8192];
    for (long done = 0; done < count;) {
        pollfd wait{fd, POLLIN, 0};
        if (::poll(&wait, 1, -1) < 0) continue;
        const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
        if (got <= 0) continue;
        const std::string_view message(buffer, static_cast<std::size_t>(got));
        if (Field(message, "SUBSYSTEM") != "hidraw" || Field(message, "ACTION") != "add") continue;
        // DEVPATH .../BBBB:VVVV:PPPP.NNNN/hidraw/hidrawN
        const std::string_view devpath = Field(message, "DEVPATH");
        const std::size_t glue = devpath.rfind("/hidraw/");
        if (glue == std::string_view::npos || glue < 9 || devpath.substr(glue - 9, 4) != "1009") {
            continue;
        }
        const std::string node = "/dev/" + std::string(Field(message, "DEVNAME"));
        const int dev = ::open(node.c_str(), O_RDWR | O_CLOEXEC);
        if (dev < 0) {
            std::perror(node.c_str());
            continue;
        }
        const bool sent = ::write(dev, request.data(), request.size()) == kReport;
        ::close(dev);
        std::printf("%s %s\n", sent ? "attached" : "refused", node.c_str());
        std::fflush(stdout);
        ++done;
    }
    ::close(fd);
    return 0;
}

int Exchange(const char* node, long count) {
    const int dev = ::open(node, O_RDWR | O_CLOEXEC);
    if (dev < 0) {
        std::perror(node);
        return 1;
    }
    const Report write = Frame(std::string_view("\xE4\x10\x11\x12\x13\x14\x15\x16\x17", 9));
    long done = 0;
    for (; done < count; ++done) {
        Report answer{};
        if (::write(dev, write.data(), write.size()) != kReport ||
            ::ioctl(dev, HIDIOCGINPUT(kReport), answer.data()) <= 0) {
            break;
        }
    }
    ::close(dev);
    std::printf("exchanged %ld\n", done);
    return done == count ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string_view mode = argc > 1 ? argv[1] : "";
    if (mode == "attach" && argc == 3) return Attach(std::strtol(argv[2], nullptr, 10));
    if (mode == "exchange" && argc == 4)
        return Exchange(argv[2], std::strtol(argv[3], nullptr, 10));
    std::fputs("usage: orvane-hidraw-floor attach COUNT | exchange NODE COUNT\n", stderr);
    return 2;
}
