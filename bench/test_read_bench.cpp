// A test read's own part of the time from a card's last key event to its line: the events fed
// to the card assembler, the card described on a US and a French layout compiled by
// libxkbcommon (dead keys composed with the locale's Compose table, the lock keys applied), and
// its text and JSON lines made. The kernel's delivery of the event is measured in the VM test
// (test-read-latency); this is what the program adds on a desk. BM_TestReadCardToLineBefore is
// the same card through the path as it was before holds, lock keys, composition and the card's
// number (test_read_before.h), measured in the same run: the ratio of the two is the figure.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

#include "cli/json_output.h"
#include "cli/test_read_output.h"
#include "config/key_reading.h"
#include "emulator/key_typing.h"
#include "platform/keyboard_layout.h"
#include "test_read_before.h"

namespace {

using namespace orvane;

std::vector<platform::KeyEvent> TypedCard() {
    return emulator::TypeText("0013748911\n", common::Clock::TimePoint{},
                              std::chrono::milliseconds(50));
}

void BM_TestReadCardToLine(benchmark::State& state) {
    // The locale given, so the figure does not depend on the machine's.
    const auto us = platform::LoadKeyboardLayout(platform::UsLayout(), "en_US.UTF-8").layout;
    const auto fr = platform::LoadKeyboardLayout({"fr", ""}, "en_US.UTF-8").layout;
    if (!us || !fr || !fr->note().empty()) {
        state.SkipWithError("no XKB data or no Compose table");
        return;
    }
    const std::vector<platform::KeyEvent> events = TypedCard();
    const cli::TestReadReader reader{"Tolvo Reader", "/dev/hidraw0"};
    const platform::LockKeys locks{false, true, {}};
    std::size_t bytes = 0;
    for (auto _ : state) {
        config::CardAssembler assembler;
        const std::vector<config::Card> cards = assembler.Feed(events);
        const config::CardReport report =
            config::DescribeCard(cards.front(), 1, *us, *fr, "bench", locks);
        const std::string text = cli::FormatCardText(report);
        const std::string json =
            cli::DumpJsonLine(cli::CardJson(report, reader, std::chrono::nanoseconds(0)));
        bytes += text.size() + json.size();
        benchmark::DoNotOptimize(bytes);
    }
}
BENCHMARK(BM_TestReadCardToLine)->Unit(benchmark::kMicrosecond);

void BM_TestReadCardToLineBefore(benchmark::State& state) {
    const bench_before::XkbKeymap us("us");
    const bench_before::XkbKeymap fr("fr");
    if (!us.ok() || !fr.ok()) {
        state.SkipWithError("no XKB data");
        return;
    }
    const std::vector<platform::KeyEvent> events = TypedCard();
    std::size_t bytes = 0;
    for (auto _ : state) {
        bytes += bench_before::CardToLines(events, us, fr);
        benchmark::DoNotOptimize(bytes);
    }
}
BENCHMARK(BM_TestReadCardToLineBefore)->Unit(benchmark::kMicrosecond);

}  // namespace
