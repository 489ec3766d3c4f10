#include "link/device_table.h"

#include <utility>

#include "link/device_name.h"
#include "link/hid_exchange.h"

namespace orvane::link {

namespace {

bool IsReader(platform::HidDevice& device) {
    const auto attributes = device.attributes();
    return attributes && attributes->productId == kReaderProductId;
}

// Closes every handle in the table, not just the current entry's: nothing may stay open
// between commands, even when a command ended without releasing its link.
void CloseHandles(DeviceTable& table) {
    for (DeviceEntry& entry : table.entries) {
        entry.handle.reset();
    }
}

}  // namespace

DeviceLink::DeviceLink(platform::HidBus& bus, CxComm& serial) : bus_(bus), serial_(serial) {}

DeviceLink::~DeviceLink() = default;

void DeviceLink::DiscoverDevices() {
    if (table_.count == 0) {
        unopened_.clear();
    }
    for (const platform::HidInterfaceInfo& info : bus_.interfaces()) {
        if (table_.count >= DeviceTable::kSlots) {
            break;  // every slot is taken; further readers have nowhere to go
        }
        platform::OpenResult opened = bus_.open(info.path);
        if (!opened.device) {
            if (info.productId == kReaderProductId) {
                const auto error = opened.error == platform::OpenErrorKind::None
                                       ? platform::OpenErrorKind::Other
                                       : opened.error;
                unopened_.push_back({info.path, error, std::move(opened.message)});
            }
            continue;
        }
        // The attributes of the open device decide, not what enumeration reported.
        const auto attributes = opened.device->attributes();
        if (!attributes || attributes->productId != kReaderProductId) {
            continue;
        }
        DeviceEntry& entry = table_.entries[table_.count];
        entry.name = ReadDeviceName(*opened.device);
        entry.kind = kLinkKindHid;
        entry.handle.reset();
        entry.path = info.path;
        entry.vendorId = attributes->vendorId;
        entry.productId = attributes->productId;
        ++table_.count;
        // opened.device closes here: discovery leaves no handle open.
    }
}

std::vector<std::string> DeviceLink::RefreshDevices() {
    table_.count = 0;
    DiscoverDevices();
    std::vector<std::string> names;
    names.reserve(table_.count);
    for (std::uint32_t i = 0; i < table_.count; ++i) {
        names.push_back(table_.entries[i].name);
    }
    return names;
}

void DeviceLink::SelectDevice(const std::string& text) {
    // A handle some earlier command failed to release must not stand in for a fresh open.
    CloseHandles(table_);
    selected_ = false;
    for (std::uint32_t i = 0; i < table_.count; ++i) {
        if (table_.entries[i].name == text) {
            table_.currentIndex = i;
            selected_ = true;
            break;
        }
    }
    if (!selected_) {
        return;
    }
    DeviceEntry& entry = table_.entries[table_.currentIndex];
    if (entry.kind == kLinkKindHid) {
        // The result is not needed here: a reader that was not found shows as failing exchanges.
        OpenDeviceByName(entry.name, entry.handle);
    }
}

void DeviceLink::SelectEntry(std::uint32_t index) {
    CloseHandles(table_);
    selected_ = false;
    if (index >= table_.count) {
        return;
    }
    table_.currentIndex = index;
    selected_ = true;
    DeviceEntry& entry = table_.entries[index];
    if (entry.kind != kLinkKindHid) {
        return;
    }
    // The path may since have gone or been taken by another device.
    platform::OpenResult opened = bus_.open(entry.path);
    if (opened.device && IsReader(*opened.device)) {
        entry.handle = std::move(opened.device);
    }
}

void DeviceLink::UseSerialEntry(const std::string& name) {
    CloseHandles(table_);
    DeviceEntry& entry = table_.entries[0];
    entry.kind = 0;
    entry.handle.reset();
    entry.name = name;
    entry.path.clear();
    entry.vendorId = 0;
    entry.productId = 0;
    table_.count = 1;
}

int DeviceLink::OpenDeviceByName(const std::string& name, std::unique_ptr<platform::HidDevice>& handle) {
    for (const platform::HidInterfaceInfo& info : bus_.interfaces()) {
        platform::OpenResult opened = bus_.open(info.path);
        if (!opened.device) {
            continue;
        }
        // Only readers: another device that happens to carry a reader's name must never
        // receive reader commands.
        if (!IsReader(*opened.device)) {
            continue;
        }
        if (ReadDeviceName(*opened.device) == name) {
            handle = std::move(opened.device);
            return 0;
        }
    }
    return 1;
}

int DeviceLink::Exchange(CommandBuffer& buffer, std::uint32_t& length) {
    // The table is open to front ends; never index past its slots.
    if (!selected_ || table_.currentIndex >= DeviceTable::kSlots) {
        return kExchangeFailed;
    }
    DeviceEntry& entry = table_.entries[table_.currentIndex];
    if (entry.kind == kLinkKindHid) {
        return HidExchange(entry.handle.get(), buffer, length);
    }
    return SerialExchange(serial_, buffer, length);
}

void DeviceLink::ReleaseLink() {
    if (serial_.IsOpen()) {
        serial_.ClosePort();
    }
    CloseHandles(table_);
}

}  // namespace orvane::link
