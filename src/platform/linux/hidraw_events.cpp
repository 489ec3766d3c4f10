#include "platform/linux/hidraw_events.h"

#include "platform/linux/hidraw_sysfs.h"

namespace orvane::platform::hidraw {

namespace {

constexpr std::string_view kSubsystemField{"\0SUBSYSTEM=hidraw\0", 18};

}  // namespace

std::optional<NodeIds> IdsFromDevicePath(std::string_view devpath) {
    const std::size_t glue = devpath.rfind("/hidraw/");
    if (glue == std::string_view::npos) return std::nullopt;
    const std::string_view before = devpath.substr(0, glue);
    const std::optional<HidName> name = ParseHidDeviceName(before.substr(before.rfind('/') + 1));
    if (!name) return std::nullopt;
    return NodeIds{name->vendorId, name->productId};
}

std::optional<NodeEvent> ParseKernelUevent(std::span<const char> message) {
    const std::string_view text(message.data(), message.size());
    // The header ends at the first NUL, which the search for the subsystem field starts on.
    const std::size_t header = text.find('\0');
    if (header == std::string_view::npos ||
        text.find(kSubsystemField, header) == std::string_view::npos) {
        return std::nullopt;
    }
    std::optional<std::string_view> action;
    std::string_view devpath;
    std::string_view devname;
    for (std::size_t pos = header + 1; pos < text.size();) {
        const std::size_t end = std::min(text.find('\0', pos), text.size());
        const std::string_view field = text.substr(pos, end - pos);
        pos = end + 1;
        if (field.starts_with("ACTION=")) action = field.substr(7);
        if (field.starts_with("DEVPATH=")) devpath = field.substr(8);
        if (field.starts_with("DEVNAME=")) devname = field.substr(8);
    }
    if (!action || (*action != "add" && *action != "remove") || devpath.empty() ||
        devname.empty()) {
        return std::nullopt;
    }
    NodeEvent event;
    event.added = *action == "add";
    event.node =
        devname.starts_with("/dev/") ? std::string(devname) : "/dev/" + std::string(devname);
    event.devpath = devpath;
    return event;
}

void WarmUpEvents() {
    static constexpr char kMessage[] =
        "add@/devices/virtual/misc/uhid/0003:1209:1009.0001/hidraw/hidraw0\0ACTION=add\0"
        "DEVPATH=/devices/virtual/misc/uhid/0003:1209:1009.0001/hidraw/hidraw0\0"
        "SUBSYSTEM=hidraw\0MAJOR=241\0MINOR=0\0DEVNAME=hidraw0\0SEQNUM=1\0";
    const std::optional<NodeEvent> event = ParseKernelUevent(std::span(kMessage, sizeof kMessage));
    volatile bool kept = event && IdsFromDevicePath(event->devpath).has_value();
    static_cast<void>(kept);
}

}  // namespace orvane::platform::hidraw
