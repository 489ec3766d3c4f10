// A window scenario's readers and files (window_scenarios.h) for a driver whose window runs in
// this process: the readers on an EmulatedBus, the files in a scratch folder.
#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "emulator/emulated_bus.h"
#include "test_support.h"
#include "window_scenarios.h"

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace orvane::test_support::scenarios {

inline emulator::FaultKind EmulatedFault(FaultKind kind) {
    switch (kind) {
        case FaultKind::RefusedSend: return emulator::FaultKind::RefusedSend;
        case FaultKind::RefusedFetch: return emulator::FaultKind::RefusedFetch;
        case FaultKind::BadChecksum: return emulator::FaultKind::BadChecksum;
        case FaultKind::Unplugged: return emulator::FaultKind::Unplugged;
    }
    return emulator::FaultKind::RefusedSend;
}

// `latency`: what each report waits on the bus's clock (an ExchangeClock counts these waits).
inline emulator::VirtualDeviceConfig DeviceConfig(const ReaderSpec& spec,
                                                  std::chrono::microseconds latency) {
    emulator::VirtualDeviceConfig config;
    config.productString = spec.product;
    config.identification = spec.identification;
    config.path = spec.path;
    for (const FaultAt& fault : spec.faults)
        config.faults.push_back({fault.exchange, EmulatedFault(fault.kind), 1});
    if (!spec.reader) {
        config.isReader = false;
        config.productId = 0x0001;
        config.usagePage = 0xFF01;
    }
    if (spec.attachAtMs) config.attachAt = std::chrono::milliseconds(*spec.attachAtMs);
    if (spec.detachAtMs) config.detachAt = std::chrono::milliseconds(*spec.detachAtMs);
    config.latencyPerReport = latency;
    return config;
}

// The scenario's readers on `bus` (its clock set before): those there at the start added at
// once, the others by Plug.
class EmulatedReaders {
public:
    EmulatedReaders(emulator::EmulatedBus& bus, std::vector<ReaderSpec> specs,
                    std::chrono::microseconds latency)
        : bus_(bus), specs_(std::move(specs)), latency_(latency) {
        for (const ReaderSpec& spec : specs_)
            if (!spec.pluggedLater) bus_.Add(DeviceConfig(spec, latency_));
    }

    void Plug(int reader) {
        bus_.Add(DeviceConfig(specs_.at(static_cast<std::size_t>(reader)), latency_));
    }
    void Unplug(int reader) { bus_.device(static_cast<std::size_t>(reader)).Unplug(); }
    void Replug(int reader) { bus_.device(static_cast<std::size_t>(reader)).Replug(); }

    // What the readers received and hold, and the handles opened on them.
    void Fill(Seen& seen) const {
        std::vector<std::vector<Bytes>> requests;
        std::vector<std::optional<int>> intervals;
        std::vector<std::vector<Bytes>> scripts;
        for (std::size_t i = 0; i < bus_.size(); ++i) {
            const emulator::VirtualReader reader = bus_.device(i).reader();
            requests.push_back(reader.requests());
            const std::optional<std::uint8_t> interval = reader.keyInterval();
            intervals.push_back(interval ? std::optional<int>(*interval) : std::nullopt);
            scripts.push_back(reader.storedScript());
        }
        seen.requestsByReader = std::move(requests);
        seen.intervalsHeld = std::move(intervals);
        seen.scriptsHeld = std::move(scripts);
        seen.opens = bus_.totalOpens();
        seen.openHandles = bus_.openHandles();
    }

private:
    emulator::EmulatedBus& bus_;
    std::vector<ReaderSpec> specs_;
    std::chrono::microseconds latency_;
};

// The scenario's files in a scratch folder; paths UTF-8.
class ScenarioFiles {
public:
    explicit ScenarioFiles(const std::vector<ScriptFile>& files) {
        for (const ScriptFile& file : files) {
            switch (file.kind) {
                case FileKind::Regular: dir_.Write(file.name, file.content); break;
                case FileKind::Missing: break;
                case FileKind::Folder:
                    std::filesystem::create_directories(common::PathFromUtf8(dir_.Path(file.name)));
                    break;
                case FileKind::Fifo:
#ifndef _WIN32
                    ::mkfifo(dir_.Path(file.name).c_str(), 0600);
#endif
                    break;
            }
        }
    }
    std::string PathOf(const std::string& name) const {
        return name.empty() ? std::string() : dir_.Path(name);
    }

private:
    TempDir dir_;
};

}  // namespace orvane::test_support::scenarios
