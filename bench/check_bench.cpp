// The whole `orvane-cli check` path, measured: CheckScriptText then the text report
// (FormatCheckText), or the --json document (CheckJson + DumpJson).
//
// The cost must follow the number of lines, not lines times problems: a script whose every
// line is an error must check within 1.5x of one whose every line has a warning, and an
// all-errors script of 64 KiB must cost four times one of 16 KiB, not sixteen times.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "bench_scripts.h"
#include "cli/json_output.h"
#include "cli/text_output.h"
#include "config/script_reader.h"

namespace {

using namespace orvane;

// A script of exactly `size` bytes: `line` repeated, then one comment line filling the rest.
// Both problem lines below are 8 bytes long, so the two problem scripts have the same number
// of lines (8191 at 65535 bytes) and differ only in what is wrong with each line.
std::string RepeatLine(const std::string& line, std::size_t size) {
    std::string text;
    while (text.size() + line.size() + 2 <= size) text += line;
    text += "//";
    text.append(size - text.size(), 'x');
    return text;
}

// "G" is not a hex digit: one warning per line, the line still sendable.
constexpr const char* kWarningLine = "SEND:0G\n";
// An odd number of hex digits: one error per line.
constexpr const char* kErrorLine = "SEND:1\r\n";

enum class Shape { Valid, Warnings, Errors };

std::string MakeCheckScript(Shape shape, std::size_t size) {
    switch (shape) {
        case Shape::Valid: return bench::MakeScript(size);
        case Shape::Warnings: return RepeatLine(kWarningLine, size);
        case Shape::Errors: return RepeatLine(kErrorLine, size);
    }
    return {};
}

void Describe(benchmark::State& state, const std::string& text, const config::ScriptCheck& check) {
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
    state.counters["lines"] = static_cast<double>(check.lines.size());
    state.counters["errors"] = static_cast<double>(check.errors.size());
    state.counters["warnings"] = static_cast<double>(check.warnings.size());
}

// `orvane-cli check FILE` without the file read: check, then the text report.
void BM_CheckText(benchmark::State& state, Shape shape) {
    const std::string text = MakeCheckScript(shape, static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        const config::ScriptCheck check = config::CheckScriptText(text);
        const std::string out = cli::FormatCheckText("bench.cfg", check);
        benchmark::DoNotOptimize(out.data());
    }
    Describe(state, text, config::CheckScriptText(text));
}
BENCHMARK_CAPTURE(BM_CheckText, valid, Shape::Valid)->Arg(65535)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_CheckText, warnings, Shape::Warnings)->Arg(65535)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_CheckText, errors, Shape::Errors)
    ->Arg(16384)
    ->Arg(32768)
    ->Arg(65535)
    ->Unit(benchmark::kMicrosecond);

// `orvane-cli --json check FILE` without the file read: check, the document, its text.
void BM_CheckJson(benchmark::State& state, Shape shape) {
    const std::string text = MakeCheckScript(shape, static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        const config::ScriptCheck check = config::CheckScriptText(text);
        const std::string out = cli::DumpJson(cli::CheckJson("bench.cfg", check, 0));
        benchmark::DoNotOptimize(out.data());
    }
    Describe(state, text, config::CheckScriptText(text));
}
BENCHMARK_CAPTURE(BM_CheckJson, valid, Shape::Valid)->Arg(65535)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_CheckJson, warnings, Shape::Warnings)->Arg(65535)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_CheckJson, errors, Shape::Errors)
    ->Arg(16384)
    ->Arg(65535)
    ->Unit(benchmark::kMicrosecond);

}  // namespace
