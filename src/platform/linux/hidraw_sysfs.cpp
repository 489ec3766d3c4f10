#include "platform/linux/hidraw_sysfs.h"

#include <fcntl.h>
#include <linux/input.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>

namespace orvane::platform::hidraw {

namespace {

// A whole sysfs attribute in one read, as sysfs hands it out (at most a page; a report
// descriptor at most 4096 bytes). nullopt when it cannot be read.
std::optional<std::string> ReadAttribute(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    std::array<char, 4096> buffer{};
    ssize_t got = -1;
    do {
        got = ::read(fd, buffer.data(), buffer.size());
    } while (got < 0 && errno == EINTR);
    ::close(fd);
    if (got < 0) return std::nullopt;
    return std::string(buffer.data(), static_cast<std::size_t>(got));
}

// An attribute's value as text: up to its first NUL, without trailing line ends.
std::optional<std::string> ReadText(const std::string& path) {
    std::optional<std::string> text = ReadAttribute(path);
    if (!text) return text;
    if (const std::size_t nul = text->find('\0'); nul != std::string::npos) text->resize(nul);
    while (!text->empty() && (text->back() == '\n' || text->back() == '\r')) text->pop_back();
    return text;
}

std::optional<std::string> ReadLink(const std::string& path) {
    std::array<char, 4096> target{};
    const ssize_t n = ::readlink(path.c_str(), target.data(), target.size());
    if (n <= 0 || static_cast<std::size_t>(n) >= target.size()) return std::nullopt;
    return std::string(target.data(), static_cast<std::size_t>(n));
}

// `target` (a symbolic link's text) taken from the directory `from`, "." and ".." resolved by
// name: sysfs links lead straight into /sys/devices, through no further link.
std::string Resolve(const std::string& from, const std::string& target) {
    std::vector<std::string_view> parts;
    const std::string whole = target.starts_with('/') ? target : from + '/' + target;
    std::string_view rest = whole;
    while (!rest.empty()) {
        const std::size_t slash = rest.find('/');
        const std::string_view part = rest.substr(0, slash);
        rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
        if (part.empty() || part == ".") continue;
        if (part == "..") {
            if (!parts.empty()) parts.pop_back();
            continue;
        }
        parts.push_back(part);
    }
    std::string path;
    for (const std::string_view part : parts) {
        path += '/';
        path += part;
    }
    return path;
}

std::string_view Basename(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::string_view Parent(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? std::string_view() : path.substr(0, slash);
}

// The node a link leads to, and its HID device: a class device sits in a directory named
// after its class inside its parent's ("<parent>/hidraw/hidrawN"), and a hidraw node's parent
// is always the HID device it was made for.
std::optional<NodePlace> PlaceFromLink(const std::string& linkDir, const std::string& link) {
    const std::optional<std::string> target = ReadLink(linkDir + '/' + link);
    if (!target) return std::nullopt;
    NodePlace place;
    place.node = Resolve(linkDir, *target);
    place.name = Basename(place.node);
    const std::string_view glue = Parent(place.node);
    if (Basename(glue) != "hidraw") return std::nullopt;
    place.hidDevice = Parent(glue);
    const std::optional<HidName> hid = ParseHidDeviceName(Basename(place.hidDevice));
    if (!hid) return std::nullopt;
    place.bus = hid->bus;
    place.vendorId = hid->vendorId;
    place.productId = hid->productId;
    return place;
}

bool ParseHex(std::string_view text, std::uint16_t& value) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
    return error == std::errc{} && end == text.data() + text.size();
}

// What the item at `pos` of a report descriptor is: its data size and the size of its
// prefix (1 for a short item; 3 for a long one, whose second byte holds the data size).
struct ItemSize {
    std::size_t data = 0;
    std::size_t prefix = 1;
};

ItemSize SizeOfItem(std::span<const std::uint8_t> d, std::size_t pos) {
    const std::uint8_t key = d[pos];
    if ((key & 0xF0U) == 0xF0U && pos + 1 < d.size()) return {d[pos + 1], 3};
    const unsigned code = key & 0x03U;
    return {code == 3 ? 4U : code, 1};
}

// The item's data as a number; 0 when the data would run past the descriptor's end (the
// enumeration reads such items so, and the pairs must agree with it).
std::uint16_t ItemData(std::span<const std::uint8_t> d, std::size_t pos, std::size_t size) {
    if (size == 0 || pos + size >= d.size()) return 0;
    std::uint32_t value = 0;
    for (std::size_t i = size; i >= 1; --i) value = value * 256 + d[pos + i];
    return static_cast<std::uint16_t>(value);
}

// Finds the next pair from `pos` on; `pair` carries the page and usage over from the last one.
bool NextPair(std::span<const std::uint8_t> d, std::size_t& pos, UsagePair& pair) {
    const bool initial = pos == 0;
    bool usageFound = false;
    while (pos < d.size()) {
        const ItemSize size = SizeOfItem(d, pos);
        bool ready = false;
        switch (d[pos] & 0xFCU) {
            case 0x04:  // Usage Page (global)
                pair.page = ItemData(d, pos, size.data);
                break;
            case 0x08:  // Usage (local)
                pair.usage = ItemData(d, pos, size.data);
                usageFound = true;
                break;
            case 0xA0:  // Collection: a pair when a usage stands before it
                ready = usageFound;
                usageFound = false;
                break;
            case 0x80:  // Input, Output, Feature, End Collection: local items end there
            case 0x90:
            case 0xB0:
            case 0xC0: usageFound = false; break;
            default: break;
        }
        pos += size.data + size.prefix;
        if (ready) return true;
    }
    return initial && usageFound;
}

}  // namespace

std::optional<HidRecord> ParseHidUevent(std::string_view uevent) {
    constexpr std::size_t kRead = 1023;
    uevent = uevent.substr(0, kRead);
    HidRecord record;
    bool id = false;
    bool name = false;
    bool uniq = false;
    while (!uevent.empty()) {
        const std::size_t end = uevent.find('\n');
        const std::string_view line = uevent.substr(0, end);
        uevent = end == std::string_view::npos ? std::string_view() : uevent.substr(end + 1);
        const std::size_t equals = line.find('=');
        if (equals == std::string_view::npos) continue;
        const std::string_view key = line.substr(0, equals);
        const std::string value(line.substr(equals + 1));
        if (key == "HID_ID") {
            // sscanf as the enumeration reads it: hex fields, each cut to its width.
            // NOLINTNEXTLINE(cert-err34-c): the count of fields read is the check
            if (std::sscanf(value.c_str(), "%x:%hx:%hx", &record.bus, &record.vendorId,
                            &record.productId) == 3) {
                id = true;
            }
        } else if (key == "HID_NAME") {
            record.name = value;
            name = true;
        } else if (key == "HID_UNIQ") {
            uniq = true;
        }
    }
    if (!id || !name || !uniq) return std::nullopt;
    return record;
}

std::optional<HidName> ParseHidDeviceName(std::string_view name) {
    if (name.size() < 16 || name[4] != ':' || name[9] != ':' || name[14] != '.') {
        return std::nullopt;
    }
    std::uint16_t bus = 0;
    HidName parsed;
    if (!ParseHex(name.substr(0, 4), bus) || !ParseHex(name.substr(5, 4), parsed.vendorId) ||
        !ParseHex(name.substr(10, 4), parsed.productId)) {
        return std::nullopt;
    }
    parsed.bus = bus;
    return parsed;
}

bool IsDescribedBus(unsigned bus) {
    return bus == BUS_USB || bus == BUS_BLUETOOTH || bus == BUS_I2C || bus == BUS_SPI;
}

std::vector<UsagePair> UsagePairs(std::span<const std::uint8_t> descriptor) {
    std::vector<UsagePair> pairs(1);
    UsagePair pair;
    std::size_t pos = 0;
    if (NextPair(descriptor, pos, pair)) pairs.front() = pair;
    while (NextPair(descriptor, pos, pair)) pairs.push_back(pair);
    return pairs;
}

std::wstring LocaleTextToWide(const std::string& text) {
    const std::size_t length = std::mbstowcs(nullptr, text.c_str(), 0);
    if (length == static_cast<std::size_t>(-1)) return {};
    std::wstring wide(length, L'\0');
    std::mbstowcs(wide.data(), text.c_str(), length);
    return wide;
}

std::optional<NodePlace> PlaceOfNode(const std::string& sysfs, std::string_view name) {
    if (name.empty() || name.find('/') != std::string_view::npos || name == "." || name == "..") {
        return std::nullopt;
    }
    return PlaceFromLink(sysfs + "/class/hidraw", std::string(name));
}

std::optional<NodePlace> PlaceOfNumber(const std::string& sysfs, dev_t device) {
    return PlaceFromLink(sysfs + "/dev/char",
                         std::to_string(major(device)) + ':' + std::to_string(minor(device)));
}

UsbParent UsbParentOf(const std::string& sysfs, const NodePlace& place) {
    // Devices without a parent on a bus live under /sys/devices/virtual (uhid's among them).
    const std::string top = sysfs + "/devices";
    if (!place.hidDevice.starts_with(top + '/') || place.hidDevice.starts_with(top + "/virtual/")) {
        return {};
    }
    for (std::string_view dir = Parent(place.hidDevice); dir.size() > top.size();
         dir = Parent(dir)) {
        const std::optional<std::string> subsystem = ReadLink(std::string(dir) + "/subsystem");
        if (!subsystem || Basename(*subsystem) != "usb") continue;
        // The USB core names interfaces "<device>:<configuration>.<interface>"; a name
        // without ':' is a usb_device.
        if (Basename(dir).find(':') != std::string_view::npos) continue;
        return {true, ReadText(std::string(dir) + "/product")};
    }
    return {};
}

std::optional<std::string> HidNameOf(const NodePlace& place) {
    const std::optional<std::string> uevent = ReadText(place.hidDevice + "/uevent");
    const std::optional<HidRecord> record = uevent ? ParseHidUevent(*uevent) : std::nullopt;
    if (!record) return std::nullopt;
    return record->name;
}

std::vector<UsagePair> UsagesOf(const NodePlace& place) {
    const std::optional<std::string> bytes = ReadAttribute(place.hidDevice + "/report_descriptor");
    if (!bytes) return UsagePairs({});
    return UsagePairs(
        std::span(reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size()));
}

std::optional<NodeDescription> DescribeNode(const std::string& sysfs, std::string_view name) {
    std::optional<NodePlace> place = PlaceOfNode(sysfs, name);
    if (!place || !IsDescribedBus(place->bus)) return std::nullopt;
    NodeDescription description{std::move(*place), {}, {}};
    description.usages = UsagesOf(description.place);
    if (description.place.bus == BUS_USB) {
        UsbParent usb = UsbParentOf(sysfs, description.place);
        if (usb.found) {
            description.product = std::move(usb.product);
            return description;
        }
    }
    description.product = HidNameOf(description.place);
    // A HID device's uevent always names it; one that cannot be read is no device any more.
    if (!description.product) return std::nullopt;
    return description;
}

void WarmUpRecords() {
    // A vendor-defined collection behind a keyboard's, as a reader that types presents them.
    static constexpr std::uint8_t kDescriptor[] = {0x05, 0x01, 0x09, 0x06, 0xA1, 0x01, 0xC0,
                                                   0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01,
                                                   0x75, 0x08, 0x95, 0x40, 0x81, 0x02, 0xC0};
    const std::string node = Resolve(
        "/sys/class/hidraw", "../../devices/virtual/misc/uhid/0003:1209:1009.0001/hidraw/hidraw0");
    volatile std::size_t kept = Basename(Parent(Parent(node))).size();
    kept = kept + UsagePairs(kDescriptor).size();
    kept = kept + (ParseHidDeviceName(Basename(Parent(Parent(node)))) ? 1 : 0);
    kept = kept +
           (ParseHidUevent("HID_ID=0003:00001209:00001009\nHID_NAME=Reader\nHID_UNIQ=\n") ? 1 : 0);
    kept = kept + LocaleTextToWide("Reader").size();
}

}  // namespace orvane::platform::hidraw
