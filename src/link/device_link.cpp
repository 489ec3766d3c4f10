#include "link/device_link.h"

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

// The name a reader would have, from the product string its enumeration reported.
std::string EnumeratedName(const std::optional<std::u16string>& productString) {
    if (!productString) return {};
    return DeviceNameFromBuffer(FillProductStringBuffer(productString));
}

}  // namespace

std::string BeyondTableText(std::uint32_t attached) {
    const std::string slots = std::to_string(DeviceTable::kSlots);
    return std::to_string(attached) + " readers are attached; the first " + slots +
           " are listed (the device table holds " + slots + ")";
}

DeviceLink::DeviceLink(platform::HidBus& bus, CxComm& serial) : bus_(bus), serial_(serial) {}

DeviceLink::~DeviceLink() = default;

void DeviceLink::CloseAll() {
    CloseHandles(table_);
    discoveredOpen_ = false;
}

void DeviceLink::DiscoverDevices() {
    if (table_.count == 0) {
        CloseAll();
        unopened_.clear();
        beyondTable_.clear();
    }
    for (const platform::HidInterfaceInfo& info : bus_.interfacesWithProductId(kReaderProductId)) {
        if (table_.count >= DeviceTable::kSlots) {
            // Every slot is taken; further readers have nowhere to go, but are remembered so
            // the front ends can say that some were left out.
            beyondTable_.push_back(info.path);
            continue;
        }
        AddDiscovered(info, bus_.open(info.path), false);
    }
}

void DeviceLink::DiscoverPath(const std::string& path) {
    table_.count = 0;
    CloseAll();
    unopened_.clear();
    beyondTable_.clear();
    platform::ListedInterface listed = bus_.openListed(path, kReaderProductId);
    if (!listed.info) return;
    AddDiscovered(*listed.info, std::move(listed.opened), true);
    // A reader that could not be opened is named by its enumerated product string, which a
    // bus may tell only when asked on its own.
    if (!unopened_.empty() && !listed.info->productString) {
        unopened_.front().name = EnumeratedName(bus_.productStringAt(path));
    }
    discoveredOpen_ = table_.count == 1 && table_.entries[0].handle != nullptr;
}

void DeviceLink::AddDiscovered(const platform::HidInterfaceInfo& info, platform::OpenResult opened,
                               bool keepOpen) {
    if (!opened.device) {
        unopened_.push_back({info.path, EnumeratedName(info.productString),
                             FailureFromOpenError(opened.error, std::move(opened.message))});
        return;
    }
    // The attributes of the open device decide, not what enumeration reported.
    const auto attributes = opened.device->attributes();
    if (!attributes || attributes->productId != kReaderProductId) {
        return;
    }
    DeviceEntry& entry = table_.entries[table_.count];
    entry.name = ReadDeviceName(*opened.device);
    entry.kind = kLinkKindHid;
    entry.path = info.path;
    entry.vendorId = attributes->vendorId;
    entry.productId = attributes->productId;
    // Otherwise opened.device closes here: discovery leaves no handle open.
    entry.handle = keepOpen ? std::move(opened.device) : nullptr;
    ++table_.count;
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

void DeviceLink::Select(const DeviceSelector& selector) {
    if (selector.by == DeviceSelector::By::Name) {
        SelectDevice(selector.name);
    } else {
        SelectEntry(selector.index);
    }
}

void DeviceLink::SelectDevice(const std::string& text) {
    // A handle some earlier command failed to release must not stand in for a fresh open.
    CloseAll();
    lock_.reset();
    const std::optional<std::uint32_t> found = FindByName(table_, text);
    selected_ = found.has_value();
    if (!selected_) {
        selectionFailure_ = {FailureReason::NoReaderAddressed, {}};
        lastFailure_ = selectionFailure_;
        return;
    }
    table_.currentIndex = *found;
    DeviceEntry& entry = table_.entries[table_.currentIndex];
    if (entry.kind == kLinkKindHid) {
        OpenCurrent(entry, true);
    }
}

void DeviceLink::SelectEntry(std::uint32_t index) {
    // The handle DiscoverPath opened for this command is the reader's own; any other handle
    // left in the table is a leftover of an earlier command and must not stand in for an open.
    std::unique_ptr<platform::HidDevice> discovered;
    if (discoveredOpen_ && index == 0 && table_.count > 0) {
        discovered = std::move(table_.entries[0].handle);
    }
    CloseAll();
    lock_.reset();
    selected_ = false;
    if (index >= table_.count) {
        selectionFailure_ = {FailureReason::NoReaderAddressed, {}};
        lastFailure_ = selectionFailure_;
        return;
    }
    table_.currentIndex = index;
    selected_ = true;
    DeviceEntry& entry = table_.entries[index];
    if (entry.kind == kLinkKindHid) {
        entry.handle = std::move(discovered);
        OpenCurrent(entry, false);
    }
}

void DeviceLink::OpenCurrent(DeviceEntry& entry, bool byName) {
    selectionFailure_ = {};
    std::string path = entry.path;
    if (byName) {
        // The result alone is not needed here: a reader that was not found shows as failing
        // exchanges, and lastFailure() says why.
        if (OpenDeviceByName(entry.name, entry.handle, &path) != 0) {
            selectionFailure_ = ExplainUnopened(entry);
        }
    } else if (!entry.handle) {
        // The path may since have gone or been taken by another device.
        platform::OpenResult opened = bus_.open(entry.path);
        if (opened.device && IsReader(*opened.device)) {
            entry.handle = std::move(opened.device);
        } else if (opened.device) {
            selectionFailure_ = {FailureReason::ReaderGone, entry.path + ": no longer a reader"};
        } else {
            selectionFailure_ = FailureFromOpenError(opened.error, std::move(opened.message));
        }
    }
    if (entry.handle) {
        selectionFailure_ = AcquireLock(path);
        if (selectionFailure_) entry.handle.reset();
    }
    lastFailure_ = selectionFailure_;
}

LinkFailure DeviceLink::ExplainUnopened(const DeviceEntry& entry) {
    platform::OpenResult opened = bus_.open(entry.path);
    if (!opened.device) return FailureFromOpenError(opened.error, std::move(opened.message));
    return {FailureReason::ReaderGone, entry.path + ": no reader by that name any more"};
}

void DeviceLink::UseSerialEntry(const std::string& name) {
    CloseAll();
    lock_.reset();
    DeviceEntry& entry = table_.entries[0];
    entry.kind = 0;
    entry.handle.reset();
    entry.name = name;
    entry.path.clear();
    entry.vendorId = 0;
    entry.productId = 0;
    table_.count = 1;
}

LinkFailure DeviceLink::UseSerialReader(const std::string& port) {
    LinkFailure failure = OpenSerialPort(port);
    if (!failure) UseSerialEntry(port);
    return failure;
}

int DeviceLink::OpenDeviceByName(const std::string& name,
                                 std::unique_ptr<platform::HidDevice>& handle,
                                 std::string* foundPath) {
    for (const platform::HidInterfaceInfo& info : bus_.interfacesWithProductId(kReaderProductId)) {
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
            if (foundPath != nullptr) *foundPath = info.path;
            return 0;
        }
    }
    return 1;
}

int DeviceLink::Exchange(CommandBuffer& buffer, std::uint32_t& length) {
    if (Interrupted()) {
        lastFailure_ = {FailureReason::Interrupted, {}};
        return kExchangeFailed;
    }
    // The table is open to front ends; never index past its slots.
    if (!selected_ || table_.currentIndex >= DeviceTable::kSlots) {
        lastFailure_ = selectionFailure_ ? selectionFailure_
                                         : LinkFailure{FailureReason::NoReaderAddressed, {}};
        return kExchangeFailed;
    }
    DeviceEntry& entry = table_.entries[table_.currentIndex];
    lastFailure_ = {};
    int result = kExchangeFailed;
    if (entry.kind == kLinkKindHid) {
        if (!entry.handle) {
            lastFailure_ = selectionFailure_ ? selectionFailure_
                                             : LinkFailure{FailureReason::ReaderGone, entry.path};
            return kExchangeFailed;
        }
        result = HidExchange(entry.handle.get(), buffer, length, &lastFailure_);
        if (lastFailure_.reason == FailureReason::ReaderGone && lastFailure_.detail.empty()) {
            lastFailure_.detail = entry.path;
        }
    } else {
        result = SerialExchange(serial_, buffer, length, &lastFailure_);
    }
    if (result == kExchangeOk) lastFailure_ = {};
    return result;
}

void DeviceLink::ReleaseLink() {
    if (serial_.IsOpen()) {
        serial_.ClosePort();
    }
    CloseAll();
    lock_.reset();
}

}  // namespace orvane::link
