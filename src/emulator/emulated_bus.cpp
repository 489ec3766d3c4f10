#include "emulator/emulated_bus.h"

#include <algorithm>
#include <mutex>
#include <unordered_map>
#include <utility>

#include "link/hid_frame.h"

namespace orvane::emulator {

using platform::HidAttributes;
using platform::HidInterfaceInfo;
using platform::kReportSize;
using platform::OpenErrorKind;
using platform::OpenResult;

namespace {
struct BusState;
}  // namespace

// One virtual device's live state. Every member but `config` is guarded by the bus mutex:
// the front ends run commands on a worker thread while the window may enumerate.
struct VirtualDevice::Impl {
    Impl(std::mutex& busMutex, BusState& busState, VirtualDeviceConfig cfg)
        : mutex(busMutex), bus(busState), config(std::move(cfg)), reader(config.identification) {}

    std::mutex& mutex;
    BusState& bus;
    const VirtualDeviceConfig config;
    VirtualReader reader;
    bool plugged = true;
    // Bumped by every unplug: a handle opened before it stays dead after a replug, as an OS
    // handle to a device that went away does.
    std::uint64_t generation = 0;
    std::uint32_t exchanges = 0;
    std::vector<Traffic> traffic;
    bool locked = false;
    // Timeline events still to come.
    bool attachPending = config.attachAt.has_value();
    bool detachPending = config.detachAt.has_value();

    link::RequestAssembler assembler;
    bool frameOpen = false;  // output reports of the current exchange are arriving
    std::uint32_t reportInExchange = 0;
    std::optional<link::Report> answer;  // the input report the next fetch returns
    bool refuseAnswer = false;           // the exchange that produced `answer` has RefusedFetch

    bool HasFault(FaultKind kind, std::uint32_t exchange, std::uint32_t report = 0) const {
        return std::any_of(config.faults.begin(), config.faults.end(), [&](const Fault& f) {
            return f.kind == kind && f.exchange == exchange &&
                   (kind != FaultKind::RefusedSend || f.report == report);
        });
    }

    void DropExchange() {
        assembler.Reset();
        frameOpen = false;
        answer.reset();
        refuseAnswer = false;
    }

    void GoAway() {
        plugged = false;
        ++generation;
        DropExchange();
    }
};

namespace {

// The bus's shared state; handles keep it alive, so they stay safe after the bus is gone.
struct BusState {
    mutable std::mutex mutex;
    std::vector<std::unique_ptr<VirtualDevice>> devices;
    // The devices of each path, so open() stays O(1) for buses of many devices. A path holds
    // more than one device only when a timeline plugs them in there one after another.
    std::unordered_map<std::string, std::vector<VirtualDevice*>> byPath;

    // The device attached at `path` now (else the first one there), or null.
    VirtualDevice* AtPath(const std::string& path) const {
        const auto it = byPath.find(path);
        if (it == byPath.end()) return nullptr;
        for (VirtualDevice* device : it->second) {
            if (device->impl().plugged) return device;
        }
        return it->second.front();
    }
    std::size_t openHandles = 0;
    std::size_t totalOpens = 0;
    common::Clock* clock = &common::SteadyClock();
    common::Clock::TimePoint origin = clock->now();
    std::size_t timelineDevices = 0;    // devices with events still to come
    std::uint64_t changes = 0;          // attachments and removals so far (monitors compare)
    std::vector<std::string> removals;  // the path of every removal so far, in order
    // Every attachment so far (timeline, Add of a plugged device, Replug), in order, with the
    // IDs a hot-plug event carries.
    std::vector<platform::AddedInterface> additions;

    void NoteAttached(const VirtualDeviceConfig& config) {
        additions.push_back({config.path, config.vendorId, config.productId});
    }

    std::chrono::nanoseconds Elapsed() const { return clock->now() - origin; }

    // Plays the timeline up to now. Called under the mutex by everything that looks at
    // whether a device is there.
    void ApplyTimeline() {
        if (timelineDevices == 0) return;
        const std::chrono::nanoseconds now = Elapsed();
        for (const auto& device : devices) {
            auto& d = device->impl();
            if (d.attachPending && *d.config.attachAt <= now) {
                d.attachPending = false;
                d.plugged = true;
                ++changes;
                NoteAttached(d.config);
                if (!d.detachPending) --timelineDevices;
            }
            if (d.detachPending && !d.attachPending && *d.config.detachAt <= now) {
                d.detachPending = false;
                if (d.plugged) {
                    d.GoAway();
                    removals.push_back(d.config.path);
                }
                ++changes;
                --timelineDevices;
            }
        }
    }

    // The earliest event still to come, as time since the origin.
    std::optional<std::chrono::nanoseconds> NextEvent() const {
        std::optional<std::chrono::nanoseconds> next;
        if (timelineDevices == 0) return next;
        for (const auto& device : devices) {
            const auto& d = device->impl();
            std::optional<std::chrono::nanoseconds> at;
            if (d.attachPending)
                at = *d.config.attachAt;
            else if (d.detachPending)
                at = *d.config.detachAt;
            if (at && (!next || *at < *next)) next = at;
        }
        return next;
    }
};

// Watches one emulated bus; shares its state, so it stays safe after the bus is gone.
class EmulatedMonitor final : public platform::HotplugMonitor {
public:
    explicit EmulatedMonitor(std::shared_ptr<BusState> state) : state_(std::move(state)) {
        std::lock_guard lock(state_->mutex);
        state_->ApplyTimeline();
        seen_ = state_->changes;
        removalsSeen_ = state_->removals.size();
        additionsSeen_ = state_->additions.size();
    }

    std::optional<std::vector<platform::AddedInterface>> Added() override {
        std::lock_guard lock(state_->mutex);
        std::vector<platform::AddedInterface> added(
            state_->additions.begin() + static_cast<std::ptrdiff_t>(additionsSeen_),
            state_->additions.end());
        additionsSeen_ = state_->additions.size();
        return added;
    }

    std::vector<std::string> Removed() override {
        std::lock_guard lock(state_->mutex);
        std::vector<std::string> paths(
            state_->removals.begin() + static_cast<std::ptrdiff_t>(removalsSeen_),
            state_->removals.end());
        removalsSeen_ = state_->removals.size();
        return paths;
    }

    bool Wait(std::chrono::milliseconds timeout) override {
        common::Clock* clock = nullptr;
        std::chrono::nanoseconds wait = timeout;
        {
            std::lock_guard lock(state_->mutex);
            if (TakeChange()) return true;
            if (const auto next = state_->NextEvent()) {
                wait = std::min(wait,
                                std::max(*next - state_->Elapsed(), std::chrono::nanoseconds(0)));
            }
            clock = state_->clock;
        }
        // Outside the lock: commands on other threads go on while this one waits.
        if (wait.count() > 0) clock->sleepFor(wait);
        std::lock_guard lock(state_->mutex);
        return TakeChange();
    }

private:
    bool TakeChange() {
        state_->ApplyTimeline();
        if (state_->changes == seen_) return false;
        seen_ = state_->changes;
        return true;
    }

    std::shared_ptr<BusState> state_;
    std::uint64_t seen_ = 0;
    std::size_t removalsSeen_ = 0;
    std::size_t additionsSeen_ = 0;
};

// A handle on a virtual device. It shares the bus state, so it stays safe (and keeps the
// open-handle count right) when it outlives the EmulatedBus.
class EmulatedHandle final : public platform::HidDevice {
public:
    EmulatedHandle(std::shared_ptr<BusState> state, VirtualDevice& device, std::uint64_t generation)
        : state_(std::move(state)), device_(device), generation_(generation) {}

    ~EmulatedHandle() override {
        std::lock_guard lock(state_->mutex);
        --state_->openHandles;
    }

    std::optional<HidAttributes> attributes() override {
        std::lock_guard lock(state_->mutex);
        if (!Alive()) {
            return std::nullopt;
        }
        const auto& c = device_.impl().config;
        return HidAttributes{c.vendorId, c.productId};
    }

    std::optional<std::u16string> productString() override {
        std::lock_guard lock(state_->mutex);
        const auto& c = device_.impl().config;
        if (!Alive() || !c.hasProductString) {
            return std::nullopt;
        }
        return c.productString;
    }

    bool setOutputReport(std::span<const std::uint8_t, kReportSize> report) override {
        Wait();
        std::lock_guard lock(state_->mutex);
        auto& d = device_.impl();
        if (!Alive() || !d.config.isReader) {
            return false;
        }
        if (!d.frameOpen) {
            // A new request frame begins: this is the next exchange. An answer nobody fetched
            // belongs to the previous one and is dropped.
            d.DropExchange();
            ++d.exchanges;
            d.frameOpen = true;
            d.reportInExchange = 0;
            if (d.HasFault(FaultKind::Unplugged, d.exchanges)) {
                d.GoAway();
                ++state_->changes;
                state_->removals.push_back(d.config.path);
                return false;
            }
        }
        ++d.reportInExchange;
        if (d.HasFault(FaultKind::RefusedSend, d.exchanges, d.reportInExchange)) {
            d.DropExchange();
            return false;
        }
        d.traffic.push_back({true, {report.begin(), report.end()}});
        switch (d.assembler.Feed(report)) {
            case link::RequestAssembler::State::NeedMore: return true;
            case link::RequestAssembler::State::Invalid:
                // The OS took the report, but the reader ignores a broken frame: no answer.
                d.frameOpen = false;
                return true;
            case link::RequestAssembler::State::Complete: break;
        }
        d.frameOpen = false;
        std::vector<std::uint8_t> response = d.reader.Handle(d.assembler.payload());
        response.resize(std::min(response.size(), link::kMaxResponsePayload));
        link::Report answer{};
        link::EncodeResponse(response, answer);
        if (d.HasFault(FaultKind::BadChecksum, d.exchanges)) {
            answer[4 + response.size()] ^= 0xFF;
        }
        d.answer = answer;
        d.refuseAnswer = d.HasFault(FaultKind::RefusedFetch, d.exchanges);
        return true;
    }

    bool getInputReport(std::span<std::uint8_t, kReportSize> report) override {
        Wait();
        std::lock_guard lock(state_->mutex);
        auto& d = device_.impl();
        if (!Alive() || !d.config.isReader) {
            return false;
        }
        // A fetch ends the exchange: a request still incomplete is abandoned.
        d.assembler.Reset();
        d.frameOpen = false;
        if (!d.answer) {
            return false;
        }
        const link::Report answer = *d.answer;
        const bool refused = d.refuseAnswer;
        d.answer.reset();
        d.refuseAnswer = false;
        if (refused) {
            return false;
        }
        std::copy(answer.begin(), answer.end(), report.begin());
        d.traffic.push_back({false, {answer.begin(), answer.end()}});
        return true;
    }

    platform::ReportFailure lastReportFailure() const override {
        std::lock_guard lock(state_->mutex);
        return Alive() ? platform::ReportFailure::Refused : platform::ReportFailure::Gone;
    }

private:
    bool Alive() const {
        state_->ApplyTimeline();
        const auto& d = device_.impl();
        return d.plugged && d.generation == generation_;
    }

    // Every report call on a reader takes its latency, whatever its outcome.
    void Wait() {
        const auto& c = device_.impl().config;
        if (!c.isReader || c.latencyPerReport.count() <= 0) {
            return;
        }
        common::Clock* clock = nullptr;
        {
            std::lock_guard lock(state_->mutex);
            clock = state_->clock;
        }
        clock->sleepFor(c.latencyPerReport);
    }

    std::shared_ptr<BusState> state_;
    VirtualDevice& device_;  // owned by state_, so it lives as long as this handle
    std::uint64_t generation_;
};

}  // namespace

// The lock of one virtual device; it shares the bus state, so it may outlive the bus.
class EmulatedLock final : public platform::DeviceLock {
public:
    EmulatedLock(std::shared_ptr<BusState> state, VirtualDevice& device)
        : state_(std::move(state)), device_(device) {}
    ~EmulatedLock() override {
        std::lock_guard lock(state_->mutex);
        device_.impl().locked = false;
    }
    EmulatedLock(const EmulatedLock&) = delete;
    EmulatedLock& operator=(const EmulatedLock&) = delete;

private:
    std::shared_ptr<BusState> state_;
    VirtualDevice& device_;
};

struct EmulatedBus::State : BusState {};

EmulatedBus::EmulatedBus() : state_(std::make_shared<State>()) {}

EmulatedBus::~EmulatedBus() = default;

VirtualDevice& EmulatedBus::Add(VirtualDeviceConfig config) {
    std::lock_guard lock(state_->mutex);
    if (config.path.empty()) {
        // "emu:N" after the device's index, skipping any N an explicit path already took.
        for (std::size_t n = state_->devices.size();; ++n) {
            std::string candidate = "emu:" + std::to_string(n);
            if (state_->byPath.count(candidate) == 0) {
                config.path = std::move(candidate);
                break;
            }
        }
    }
    state_->devices.push_back(std::make_unique<VirtualDevice>(
        std::make_unique<VirtualDevice::Impl>(state_->mutex, *state_, std::move(config))));
    VirtualDevice& added = *state_->devices.back();
    auto& impl = added.impl();
    if (impl.attachPending) impl.plugged = false;
    if (impl.attachPending || impl.detachPending) ++state_->timelineDevices;
    ++state_->changes;
    if (impl.plugged) state_->NoteAttached(impl.config);
    state_->byPath[added.config().path].push_back(&added);
    return added;
}

std::size_t EmulatedBus::size() const {
    std::lock_guard lock(state_->mutex);
    return state_->devices.size();
}

VirtualDevice& EmulatedBus::device(std::size_t index) {
    std::lock_guard lock(state_->mutex);
    return *state_->devices.at(index);
}

void EmulatedBus::SetClock(common::Clock& clock) {
    std::lock_guard lock(state_->mutex);
    state_->clock = &clock;
    state_->origin = clock.now();
}

std::chrono::nanoseconds EmulatedBus::elapsed() const {
    std::lock_guard lock(state_->mutex);
    return state_->Elapsed();
}

std::unique_ptr<platform::HotplugMonitor> EmulatedBus::watch() {
    return std::make_unique<EmulatedMonitor>(state_);
}

std::vector<HidInterfaceInfo> EmulatedBus::interfaces() {
    std::lock_guard lock(state_->mutex);
    state_->ApplyTimeline();
    std::vector<HidInterfaceInfo> list;
    list.reserve(state_->devices.size());
    for (const auto& device : state_->devices) {
        const auto& d = device->impl();
        if (!d.plugged || platform::IsInputCollection(d.config.usagePage, d.config.usage)) {
            continue;
        }
        list.push_back(
            {d.config.path, d.config.vendorId, d.config.productId, d.config.usagePage,
             d.config.usage,
             d.config.hasProductString ? std::optional(d.config.productString) : std::nullopt});
    }
    return list;
}

std::optional<HidInterfaceInfo> EmulatedBus::interfaceAt(const std::string& path) {
    std::lock_guard lock(state_->mutex);
    state_->ApplyTimeline();
    VirtualDevice* device = state_->AtPath(path);
    if (device == nullptr) return std::nullopt;
    const auto& d = device->impl();
    if (!d.plugged || platform::IsInputCollection(d.config.usagePage, d.config.usage)) {
        return std::nullopt;
    }
    return HidInterfaceInfo{
        d.config.path,
        d.config.vendorId,
        d.config.productId,
        d.config.usagePage,
        d.config.usage,
        d.config.hasProductString ? std::optional(d.config.productString) : std::nullopt};
}

OpenResult EmulatedBus::open(const std::string& path) {
    std::lock_guard lock(state_->mutex);
    state_->ApplyTimeline();
    VirtualDevice* device = state_->AtPath(path);
    OpenResult result;
    if (device == nullptr || !device->impl().plugged) {
        result.error = OpenErrorKind::Gone;
        result.message = "no such device: " + path;
        return result;
    }
    auto& d = device->impl();
    switch (d.config.openError) {
        case OpenErrorKind::None: break;
        case OpenErrorKind::Gone:
            result.error = OpenErrorKind::Gone;
            result.message = "no such device: " + path;
            return result;
        case OpenErrorKind::PermissionDenied:
            result.error = OpenErrorKind::PermissionDenied;
            result.message = "permission denied: " + path;
            return result;
        case OpenErrorKind::Busy:
            result.error = OpenErrorKind::Busy;
            result.message = "device busy: " + path;
            return result;
        case OpenErrorKind::Other:
            result.error = OpenErrorKind::Other;
            result.message = "emulated open failure: " + path;
            return result;
    }
    ++state_->openHandles;
    ++state_->totalOpens;
    result.device = std::make_unique<EmulatedHandle>(state_, *device, d.generation);
    return result;
}

platform::LockResult EmulatedBus::lock(const std::string& path) {
    std::lock_guard lock(state_->mutex);
    state_->ApplyTimeline();
    platform::LockResult result;
    VirtualDevice* device = state_->AtPath(path);
    if (device == nullptr || !device->impl().plugged) {
        result.error = OpenErrorKind::Gone;
        result.message = "no such device: " + path;
        return result;
    }
    auto& d = device->impl();
    if (d.locked) {
        result.error = OpenErrorKind::Busy;
        result.holder = "another command of this process";
        return result;
    }
    d.locked = true;
    result.lock = std::make_unique<EmulatedLock>(state_, *device);
    result.error = OpenErrorKind::None;
    return result;
}

std::size_t EmulatedBus::openHandles() const {
    std::lock_guard lock(state_->mutex);
    return state_->openHandles;
}

std::size_t EmulatedBus::totalOpens() const {
    std::lock_guard lock(state_->mutex);
    return state_->totalOpens;
}

VirtualDevice::VirtualDevice(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

VirtualDevice::~VirtualDevice() = default;

const VirtualDeviceConfig& VirtualDevice::config() const { return impl_->config; }

VirtualReader VirtualDevice::reader() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->reader;
}

bool VirtualDevice::plugged() const {
    std::lock_guard lock(impl_->mutex);
    impl_->bus.ApplyTimeline();
    return impl_->plugged;
}

void VirtualDevice::Unplug() {
    std::lock_guard lock(impl_->mutex);
    impl_->bus.ApplyTimeline();
    if (impl_->plugged) {
        impl_->GoAway();
        ++impl_->bus.changes;
        impl_->bus.removals.push_back(impl_->config.path);
    }
}

void VirtualDevice::Replug() {
    std::lock_guard lock(impl_->mutex);
    impl_->bus.ApplyTimeline();
    if (!impl_->plugged) {
        impl_->plugged = true;
        ++impl_->bus.changes;
        impl_->bus.NoteAttached(impl_->config);
    }
}

std::uint32_t VirtualDevice::exchanges() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->exchanges;
}

std::vector<VirtualDevice::Traffic> VirtualDevice::traffic() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->traffic;
}

void VirtualDevice::ClearHistory() {
    std::lock_guard lock(impl_->mutex);
    impl_->traffic.clear();
    impl_->reader.ClearRequests();
}

}  // namespace orvane::emulator
