// The device link, measured against the emulator (zero latency, so only our own code counts).
//
// - One HID exchange for the smallest request (ReadIdent, one output report) and the largest
//   (a 255-byte script write, five output reports).
// - The frame codec alone: encoding a request and decoding a response.
// - Discovery over N HID interfaces, 1 in 16 of them a reader: it must stay linear in N. The
//   readers come last in the enumeration, the worst case: discovery stops once its 16 slots
//   are full, so readers spread out would let it skip the tail of the larger buses.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/null_backends.h"
#include "emulator/emulated_bus.h"
#include "link/command_buffer.h"
#include "link/device_link.h"
#include "link/hid_exchange.h"
#include "link/hid_frame.h"
#include "link/serial_link.h"
#include "platform/serial_port.h"

namespace {

using namespace orvane;

// The emulator records every report and request; forget them now and then so a long run
// neither grows without bound nor measures that growth.
constexpr std::int64_t kIterationsPerCleanup = 4096;

std::vector<std::uint8_t> MakeRequest(std::size_t length) {
    if (length == 1) {
        return {0xF1};  // ReadIdent
    }
    std::vector<std::uint8_t> request(length);
    request[0] = 0xE4;  // ScriptWrite
    for (std::size_t i = 1; i < length; ++i) {
        request[i] = static_cast<std::uint8_t>(i);
    }
    return request;
}

void BM_HidExchange(benchmark::State& state) {
    emulator::EmulatedBus bus;
    emulator::VirtualDevice& reader = bus.Add({});
    auto device = bus.open(reader.config().path).device;
    if (!device) {
        state.SkipWithError("emulated reader did not open");
        return;
    }
    const auto request = MakeRequest(static_cast<std::size_t>(state.range(0)));
    link::CommandBuffer buffer{};
    std::int64_t sinceCleanup = 0;
    for (auto _ : state) {
        std::copy(request.begin(), request.end(), buffer.begin());
        auto length = static_cast<std::uint32_t>(request.size());
        if (link::HidExchange(device.get(), buffer, length) != link::kExchangeOk) {
            state.SkipWithError("exchange failed");
            break;
        }
        benchmark::DoNotOptimize(buffer.data());
        if (++sinceCleanup == kIterationsPerCleanup) {
            state.PauseTiming();
            // A ScriptBegin drops the pending script writes the reader has piled up.
            link::CommandBuffer begin{0xE3, 0xA5, 0x01};
            std::uint32_t beginLength = 3;
            link::HidExchange(device.get(), begin, beginLength);
            reader.ClearHistory();
            sinceCleanup = 0;
            state.ResumeTiming();
        }
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_HidExchange)->Arg(1)->Arg(256);

void BM_FrameCodec(benchmark::State& state) {
    const auto request = MakeRequest(static_cast<std::size_t>(state.range(0)));
    const std::uint8_t answer[] = {0x00, 'T', 'O', 'L', 'V', 'O', 0x00};
    link::Report response{};
    link::EncodeResponse(answer, response);
    std::uint8_t out[link::kMaxResponsePayload];
    for (auto _ : state) {
        auto reports = link::EncodeRequest(request);
        benchmark::DoNotOptimize(reports.data());
        auto decoded = link::DecodeResponse(response, out);
        benchmark::DoNotOptimize(decoded);
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_FrameCodec)->Arg(1)->Arg(256);


void BM_DiscoverDevices(benchmark::State& state) {
    const auto interfaces = static_cast<std::size_t>(state.range(0));
    emulator::EmulatedBus bus;
    for (std::size_t i = 0; i < interfaces; ++i) {
        emulator::VirtualDeviceConfig config;
        if (i >= interfaces - interfaces / 16) {
            config.productString = u"Tolvo Reader " + std::u16string(1, u'A' + i % 26);
        } else {
            config.productString = u"Other HID device";
            config.productId = 0x2000;
            config.isReader = false;
        }
        bus.Add(std::move(config));
    }
    link::CxComm serial(std::make_unique<platform::NoSerialPort>());
    link::DeviceLink deviceLink(bus, serial);
    for (auto _ : state) {
        auto names = deviceLink.RefreshDevices();
        benchmark::DoNotOptimize(names.data());
    }
    if (bus.openHandles() != 0) {
        state.SkipWithError("discovery left a handle open");
    }
    state.counters["listed"] = static_cast<double>(deviceLink.table().count);
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_DiscoverDevices)->Arg(64)->Arg(128)->Arg(256)->Arg(512)->Complexity(benchmark::oN);

}  // namespace
