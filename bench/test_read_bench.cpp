// A test read's own part of the time from a card's last key event to its line: the events fed
// to the card assembler, the card described on a US and a French layout compiled by
// libxkbcommon, and its text and JSON lines made. The kernel's delivery of the event is
// measured in the VM test (test-read-latency); this is what the program adds on a desk.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

#include "cli/json_output.h"
#include "cli/test_read_output.h"
#include "config/key_reading.h"
#include "emulator/key_typing.h"
#include "platform/keyboard_layout.h"

namespace {

using namespace orvane;

void BM_TestReadCardToLine(benchmark::State& state) {
    const auto us = platform::LoadKeyboardLayout(platform::UsLayout()).layout;
    const auto fr = platform::LoadKeyboardLayout({"fr", ""}).layout;
    if (!us || !fr) {
        state.SkipWithError("no XKB data");
        return;
    }
    const std::vector<platform::KeyEvent> events = emulator::TypeText(
        "0013748911\n", common::Clock::TimePoint{}, std::chrono::milliseconds(50));
    const cli::TestReadReader reader{"Tolvo Reader", "/dev/hidraw0"};
    std::size_t bytes = 0;
    for (auto _ : state) {
        config::CardAssembler assembler;
        const std::vector<config::Card> cards = assembler.Feed(events);
        const config::CardReport report = config::DescribeCard(cards.front(), 1, *us, *fr, "bench");
        const std::string text = cli::FormatCardText(report);
        const std::string json =
            cli::DumpJsonLine(cli::CardJson(report, reader, std::chrono::nanoseconds(0)));
        bytes += text.size() + json.size();
        benchmark::DoNotOptimize(bytes);
    }
}
BENCHMARK(BM_TestReadCardToLine)->Unit(benchmark::kMicrosecond);

}  // namespace
