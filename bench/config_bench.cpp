// Script parsing and the configuration run, measured.
//
// Parsing a script must stay linear in its size (a 4 KiB and a 64 KiB script in proportion)
// and well below a millisecond at the 65535-byte limit. The run's own cost per exchange is
// the full run against a zero-latency emulated reader minus the same exchanges sent directly.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "bench_scripts.h"
#include "config/configuration_run.h"
#include "config/device_commands.h"
#include "config/script_reader.h"
#include "platform/null_backends.h"
#include "emulator/emulated_bus.h"
#include "link/device_link.h"
#include "link/serial_link.h"

namespace {

using namespace orvane;

using bench::MakeScript;

void BM_LoadAndSplit(benchmark::State& state) {
    const std::string text = MakeScript(static_cast<std::size_t>(state.range(0)));
    std::size_t lines = 0;
    for (auto _ : state) {
        config::ScriptReader reader;
        reader.LoadText(text);
        config::ScriptLine line;
        lines = 0;
        while (reader.NextLine(line)) {
            benchmark::DoNotOptimize(line.data.data());
            ++lines;
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
    state.counters["lines"] = static_cast<double>(lines);
}
BENCHMARK(BM_LoadAndSplit)->Arg(4096)->Arg(65535)->Unit(benchmark::kMicrosecond);

void BM_CheckScriptText(benchmark::State& state) {
    const std::string text = MakeScript(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        config::ScriptCheck check = config::CheckScriptText(text);
        benchmark::DoNotOptimize(check.lines.data());
        if (!check.ok()) state.SkipWithError("benchmark script does not check");
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_CheckScriptText)->Arg(4096)->Arg(65535)->Unit(benchmark::kMicrosecond);

// The same including the file read (CheckScript), at the size limit.
void BM_CheckScriptFile(benchmark::State& state) {
    const auto path = std::filesystem::temp_directory_path() / "orvane-config-bench-check.cfg";
    const std::string text = MakeScript(config::kMaxScriptFileSize);
    std::ofstream(path, std::ios::binary).write(text.data(), static_cast<std::streamsize>(text.size()));
    for (auto _ : state) {
        config::ScriptCheck check = config::CheckScript(path.string());
        benchmark::DoNotOptimize(check.lines.data());
    }
    std::filesystem::remove(path);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_CheckScriptFile)->Unit(benchmark::kMicrosecond);

class NullReporter : public config::Reporter {
public:
    void SetStatus(const std::string& text) override { benchmark::DoNotOptimize(text.data()); }
    void ShowMessage(const std::string& text) override { benchmark::DoNotOptimize(text.data()); }
};


// A fresh emulated reader per iteration: the emulator records every request and report, so
// reusing one would grow without bound.
struct Rig {
    emulator::EmulatedBus bus;
    link::CxComm serial{std::make_unique<platform::NoSerialPort>()};
    link::DeviceLink link{bus, serial};
    Rig() {
        bus.Add({});
        link.RefreshDevices();
    }
};

struct ScriptFile {
    std::filesystem::path path = std::filesystem::temp_directory_path() / "orvane-config-bench-run.cfg";
    std::string text = MakeScript(config::kMaxScriptFileSize);
    std::size_t writes = config::CheckScriptText(text).sendCount();
    ScriptFile() { std::ofstream(path, std::ios::binary).write(text.data(), static_cast<std::streamsize>(text.size())); }
    ~ScriptFile() { std::filesystem::remove(path); }
};

constexpr const char* kReaderName = "Tolvo Reader";

void ReportPerExchange(benchmark::State& state, std::size_t exchanges) {
    state.counters["exchanges"] = static_cast<double>(exchanges);
    state.counters["per_exchange"] = benchmark::Counter(
        static_cast<double>(exchanges) * static_cast<double>(state.iterations()),
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// The full configuration run of a 65535-byte script: read and check, select, ReadIdent,
// ScriptBegin, one write per SEND line, ScriptEnd, release.
void BM_ConfigurationRun(benchmark::State& state) {
    const ScriptFile script;
    NullReporter reporter;
    for (auto _ : state) {
        state.PauseTiming();
        auto rig = std::make_unique<Rig>();
        state.ResumeTiming();
        const auto outcome =
            config::RunConfiguration(rig->link, config::DeviceSelector::ByName(kReaderName), script.path.string(), reporter);
        if (outcome != config::RunOutcome::Success) state.SkipWithError("run failed");
        state.PauseTiming();
        rig.reset();
        state.ResumeTiming();
    }
    ReportPerExchange(state, script.writes + 3);
}
BENCHMARK(BM_ConfigurationRun)->Unit(benchmark::kMillisecond);

// The baseline: the same requests sent straight through the device link and the emulator,
// with no script reading and no run logic around them.
void BM_ExchangesOnly(benchmark::State& state) {
    const ScriptFile script;
    const config::ScriptCheck check = config::CheckScriptText(script.text);
    std::vector<std::vector<std::uint8_t>> writes;
    for (const auto& line : check.lines) {
        if (line.kind == config::ScriptLineKind::Send) writes.push_back(line.bytes);
    }
    for (auto _ : state) {
        state.PauseTiming();
        auto rig = std::make_unique<Rig>();
        state.ResumeTiming();
        link::CommandBuffer buffer{};
        rig->link.SelectDevice(kReaderName);
        std::uint32_t length = config::BuildReadIdent(buffer);
        rig->link.Exchange(buffer, length);
        length = config::BuildScriptBegin(buffer);
        rig->link.Exchange(buffer, length);
        for (const auto& w : writes) {
            length = config::BuildScriptWrite(buffer, w);
            rig->link.Exchange(buffer, length);
        }
        length = config::BuildScriptEnd(buffer);
        if (rig->link.Exchange(buffer, length) != link::kExchangeOk) state.SkipWithError("exchange failed");
        rig->link.ReleaseLink();
        state.PauseTiming();
        rig.reset();
        state.ResumeTiming();
    }
    ReportPerExchange(state, writes.size() + 3);
}
BENCHMARK(BM_ExchangesOnly)->Unit(benchmark::kMillisecond);

}  // namespace
