// Scripted HID and serial backends for the link tests: devices record every output report and
// answer fetches with a canned input report; the bus records which paths were opened and every
// device counts the handles open on it.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "link/hid_frame.h"
#include "platform/hid_bus.h"
#include "platform/serial_port.h"

namespace orvane::link::testing {

struct FakeDeviceState {
    std::optional<platform::HidAttributes> attributes;
    std::optional<std::u16string> productString;

    // Output reports as handed over, accepted or not.
    std::vector<Report> sent;
    // 0-based index of the send to refuse; nullopt accepts every send.
    std::optional<std::size_t> refuseSend;

    bool fetchAccepted = true;
    // What a refused send or fetch came to, as lastReportFailure() tells it.
    platform::ReportFailure failure = platform::ReportFailure::Refused;
    // What a fetch leaves in the caller's report; default: a valid empty response.
    Report reply = {0x00, 0x00, 0x03, 0x00, 0x03};
    // report[0] as each fetch found it on entry.
    std::vector<std::uint8_t> fetchReportIds;

    int openHandles = 0;
    int opens = 0;
};

class FakeHidDevice : public platform::HidDevice {
public:
    explicit FakeHidDevice(std::shared_ptr<FakeDeviceState> state) : state_(std::move(state)) {
        ++state_->openHandles;
        ++state_->opens;
    }
    ~FakeHidDevice() override { --state_->openHandles; }

    std::optional<platform::HidAttributes> attributes() override { return state_->attributes; }
    std::optional<std::u16string> productString() override { return state_->productString; }
    platform::ReportFailure lastReportFailure() const override { return state_->failure; }

    bool setOutputReport(std::span<const std::uint8_t, platform::kReportSize> report) override {
        Report copy;
        std::copy(report.begin(), report.end(), copy.begin());
        const bool accepted = state_->refuseSend != state_->sent.size();
        state_->sent.push_back(copy);
        return accepted;
    }

    bool getInputReport(std::span<std::uint8_t, platform::kReportSize> report) override {
        state_->fetchReportIds.push_back(report[0]);
        if (!state_->fetchAccepted) {
            // A refused fetch may leave anything behind.
            std::fill(report.begin(), report.end(), std::uint8_t{0xEE});
            return false;
        }
        std::copy(state_->reply.begin(), state_->reply.end(), report.begin());
        return true;
    }

private:
    std::shared_ptr<FakeDeviceState> state_;
};

class FakeHidBus : public platform::HidBus {
public:
    struct Interface {
        platform::HidInterfaceInfo info;
        std::shared_ptr<FakeDeviceState> state;
        platform::OpenErrorKind openError = platform::OpenErrorKind::None;
        std::string openMessage;
    };

    // Appends a device at the end of the enumeration order.
    std::shared_ptr<FakeDeviceState> Add(const std::string& path,
                                         std::optional<std::u16string> productString,
                                         std::uint16_t productId = 0x1009,
                                         std::uint16_t vendorId = 0x1209) {
        auto state = std::make_shared<FakeDeviceState>();
        state->attributes = platform::HidAttributes{vendorId, productId};
        state->productString = std::move(productString);
        interfaces_.push_back(
            {{path, vendorId, productId, 0xFF00, 0x0001, state->productString}, state, {}, {}});
        return state;
    }

    // Makes open(path) fail from now on.
    void FailOpen(const std::string& path, platform::OpenErrorKind error, std::string message) {
        for (Interface& entry : interfaces_) {
            if (entry.info.path == path) {
                entry.openError = error;
                entry.openMessage = message;
            }
        }
    }

    // Unplugs the device at `path`: it is no longer enumerated and cannot be opened.
    void Remove(const std::string& path) {
        for (const Interface& entry : interfaces_) {
            if (entry.info.path == path) {
                removedStates_.push_back(entry.state);
            }
        }
        std::erase_if(interfaces_, [&](const Interface& entry) { return entry.info.path == path; });
    }

    std::vector<platform::HidInterfaceInfo> interfaces() override {
        ++enumerations;
        std::vector<platform::HidInterfaceInfo> list;
        for (const Interface& entry : interfaces_) {
            list.push_back(entry.info);
        }
        return list;
    }

    // Looked up alone, as a bus that can describe one interface does; without its product
    // string when `nameOnlyOnRequest` (as the Linux bus gives most).
    std::optional<platform::HidInterfaceInfo> interfaceAt(const std::string& path) override {
        describedPaths.push_back(path);
        for (const Interface& entry : interfaces_) {
            if (entry.info.path != path) continue;
            platform::HidInterfaceInfo info = entry.info;
            if (nameOnlyOnRequest) info.productString.reset();
            return info;
        }
        return std::nullopt;
    }
    std::optional<std::u16string> productStringAt(const std::string& path) override {
        for (const Interface& entry : interfaces_) {
            if (entry.info.path == path) return entry.info.productString;
        }
        return std::nullopt;
    }
    bool nameOnlyOnRequest = false;
    int enumerations = 0;
    std::vector<std::string> describedPaths;

    // Every lock is granted, except on the paths in busyPaths (someone else holds those).
    platform::LockResult lock(const std::string& path) override {
        lockedPaths.push_back(path);
        platform::LockResult result;
        if (busyPaths.count(path) != 0) {
            result.error = platform::OpenErrorKind::Busy;
            result.holder = "pid 4242 (orvane)";
            return result;
        }
        result.lock = std::make_unique<platform::DeviceLock>();
        result.error = platform::OpenErrorKind::None;
        return result;
    }
    std::set<std::string> busyPaths;
    std::vector<std::string> lockedPaths;

    platform::OpenResult open(const std::string& path) override {
        openedPaths.push_back(path);
        for (const Interface& entry : interfaces_) {
            if (entry.info.path != path) {
                continue;
            }
            if (entry.openError != platform::OpenErrorKind::None) {
                return {nullptr, entry.openError, entry.openMessage};
            }
            return {
                std::make_unique<FakeHidDevice>(entry.state), platform::OpenErrorKind::None, {}};
        }
        return {nullptr, platform::OpenErrorKind::Gone, "no such device"};
    }

    // Handles open right now on any device of the bus, unplugged ones included.
    int OpenHandles() const {
        int open = 0;
        for (const auto& state : everAdded()) {
            open += state->openHandles;
        }
        return open;
    }

    std::vector<std::string> openedPaths;

private:
    std::vector<std::shared_ptr<FakeDeviceState>> everAdded() const {
        std::vector<std::shared_ptr<FakeDeviceState>> states = removedStates_;
        for (const Interface& entry : interfaces_) {
            states.push_back(entry.state);
        }
        return states;
    }

    std::vector<Interface> interfaces_;
    std::vector<std::shared_ptr<FakeDeviceState>> removedStates_;
};

// A serial port that opens on request, records what is written and never receives anything.
class FakeSerialPort : public platform::SerialPort {
public:
    bool open(const std::string&) override {
        open_ = true;
        return true;
    }
    platform::OpenErrorKind openError() const override { return platform::OpenErrorKind::None; }
    bool isOpen() const override { return open_; }
    void close() override { open_ = false; }
    bool setupQueues(std::uint32_t, std::uint32_t) override { return open_; }
    bool getTimeouts(platform::CommTimeouts& out) override {
        if (open_) {
            out = timeouts_;
        }
        return open_;
    }
    bool setTimeouts(const platform::CommTimeouts& timeouts) override {
        if (open_) {
            timeouts_ = timeouts;
        }
        return open_;
    }
    bool purge(std::uint32_t) override { return open_; }
    std::size_t write(std::span<const std::uint8_t> bytes) override {
        if (!open_) {
            return 0;
        }
        written.insert(written.end(), bytes.begin(), bytes.end());
        return bytes.size();
    }
    std::size_t read(std::span<std::uint8_t>) override { return 0; }
    std::string lastError() const override { return {}; }

    std::vector<std::uint8_t> written;

private:
    bool open_ = false;
    platform::CommTimeouts timeouts_{};
};

}  // namespace orvane::link::testing
