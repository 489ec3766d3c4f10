// orvane-cli test-read: finds the addressed reader and its keyboard, takes the keyboard (unless
// --no-grab), and prints each card the reader types as it ends (config/test_read.h), with the
// text on a US layout and on the desktop's (or --layout's).
#include <chrono>
#include <memory>
#include <ostream>

#include "cli/exit_status.h"
#include "cli/json_output.h"
#include "cli/runners.h"
#include "cli/test_read_output.h"
#include "cli/text_output.h"
#include "config/status_texts.h"
#include "config/test_read.h"
#include "platform/keyboard_layout.h"
#include "platform/process.h"

namespace orvane::cli {

namespace {

// Before listening: says `error` on stderr and, with --json, as the command's one failure line.
int Stop(const RunContext& context, int status, const std::string& error,
         const std::string& reason = {}) {
    context.errors << "orvane-cli: " << error << '\n';
    context.errors.flush();
    // The sentence goes to stderr in both modes, while stdout gets a line only with --json, so a
    // program reading stdout finds JSON there and no loose text.
    if (context.invocation.json) {
        context.out << DumpJsonLine(FailureJson("test-read", error, status, reason)) << '\n';
        context.out.flush();
    }
    return status;
}

// How the listening ended: its status, and why it stopped before --count cards.
TestReadSummary Summarize(const config::TestReadResult& result, const TestReadRequest& request) {
    TestReadSummary summary;
    summary.cards = result.cards;
    // Failure is the starting value: NoCard, Gone and Failed keep it and only add their words,
    // while Done and Interrupted replace it.
    summary.status = kExitFailure;
    switch (result.end) {
        case config::TestReadEnd::Done: summary.status = kExitOk; break;
        case config::TestReadEnd::Interrupted:
            summary.interrupted = true;
            summary.stopped = "interrupted";
            summary.status = platform::InterruptionStatus();
            break;
        case config::TestReadEnd::NoCard: {
            const auto seconds = std::chrono::duration<double>(
                request.timeout.value_or(std::chrono::milliseconds(0)));
            // std::to_string writes six decimals, so trailing zeros go first and then a point left
            // bare: 2500 ms gives "2.500000" and then "2.5"; 10 s gives "10.000000", "10." and
            // then "10". The point stops the erasing, which is why the zero of "10" survives.
            std::string limit = std::to_string(seconds.count());
            limit.erase(limit.find_last_not_of('0') + 1);
            if (!limit.empty() && limit.back() == '.') limit.pop_back();
            summary.stopped = std::string(result.cards == 0 ? "no card was tapped"
                                                            : "no further card was tapped") +
                              " within " + limit + " s";
            break;
        }
        case config::TestReadEnd::Gone:
            summary.stopped = "the reader's keyboard went away";
            summary.reason = link::ReasonName(link::FailureReason::ReaderGone);
            break;
        case config::TestReadEnd::Failed:
            summary.stopped = "cannot read the reader's keyboard: " + EscapeName(result.error);
            break;
    }
    return summary;
}

// The end of a test read that listened: a failure's words on stderr, and with --json the
// summary line.
int Finish(const RunContext& context, const TestReadSummary& summary) {
    // An interruption prints nothing here, although its word stays in the summary handed to the
    // JSON line. After Done, `stopped` was never set, so stderr stays quiet then too.
    if (!summary.interrupted && !summary.stopped.empty()) {
        context.errors << "orvane-cli: " << summary.stopped << '\n';
        context.errors.flush();
    }
    if (context.invocation.json) {
        context.out << DumpJsonLine(TestReadSummaryJson(summary)) << '\n';
        context.out.flush();
    }
    return summary.status;
}

}  // namespace

// Settles the reader, then the layouts, then the keyboard, and leaves through Stop at the first
// that fails, so those failures produce no summary line. Once listening has begun, the result
// passes through Summarize and Finish instead, which yield the exit status.
int RunTestReadCommand(const RunContext& context, session::Session& session) {
    const Invocation& invocation = context.invocation;
    const TestReadRequest& request = invocation.testRead;
    link::DeviceLink& link = session.link();
    // The query is matched against the table, so the table has to be refreshed first.
    link.RefreshDevices();
    const std::vector<link::Target> targets = link::ResolveQuery(link.table(), invocation.query);
    if (targets.empty()) {
        // Separates an empty table from one whose readers don't match, because the operator gets
        // different words for each. Readers that could not be opened are listed in both cases,
        // since the wanted one may be among them.
        const bool none = link.table().count == 0;
        for (const link::UnopenedReader& reader : link.unopened()) {
            for (const std::string& line : UnopenedLines(reader)) context.errors << line << '\n';
        }
        return Stop(context, kExitNoReader,
                    none ? config::kTextNoDevice
                         : "no listed reader matches \"" + EscapeName(invocation.query.text) +
                               "\" (see orvane-cli list)",
                    link::ReasonName(link::FailureReason::NoReaderAddressed));
    }
    // One keyboard is listened to, so when the query matches several readers the first in the
    // resolved order is used.
    const link::Target& target = targets.front();
    const std::string shown = EscapeName(target.name) + " (" + EscapeName(target.path) + ")";

    // Layouts are loaded before the keyboard is opened, so a layout that cannot be had ends the
    // command without the keyboard having been taken. An empty --layout is passed on as nullopt,
    // not as a layout with an empty name.
    const platform::TestReadLayouts layouts = platform::LoadTestReadLayouts(
        request.layout.empty()
            ? std::nullopt
            : std::optional<platform::LayoutName>({request.layout, request.variant}));
    if (!layouts.us) return Stop(context, kExitFailure, "no US layout: " + layouts.error);
    if (!layouts.layout) {
        return Stop(context, kExitUsage, "test-read --layout: " + layouts.layoutError);
    }

    // `opened` holds the capture until this function returns, so it must stay in scope for the
    // whole of RunTestRead.
    platform::CaptureOpen opened =
        session.keyboards().OpenReaderKeyboard(target.path, request.grab);
    if (!opened.capture) {
        return Stop(context, kExitFailure,
                    "cannot listen to " + shown + ": " + EscapeName(opened.message));
    }
    // Before listening, while the keyboard's LEDs are still in step with the desktop's.
    const platform::LockKeys locks = opened.capture->lockKeys();
    if (const auto note = config::LockKeysNote(locks)) context.errors << "note: " << *note << '\n';
    if (!layouts.note.empty()) context.errors << "note: " << layouts.note << '\n';
    context.errors << "Tap a card on " << shown << "..."
                   << (opened.capture->exclusive()
                           ? ""
                           : " (its key strokes also reach the focused window)")
                   << '\n';
    context.errors.flush();

    common::Clock& clock = common::SteadyClock();
    const TestReadReader reader{target.name, target.path};
    config::TestReadIo io;
    // `io` borrows raw pointers to the capture, the clock and both layouts. Their owners are
    // locals of this function, and RunTestRead is called before they go out of scope.
    io.capture = opened.capture.get();
    io.clock = &clock;
    io.us = layouts.us.get();
    io.layout = layouts.layout.get();
    io.layoutSource = layouts.source;
    io.locks = locks;
    io.stop = [] { return platform::InterruptionStatus() != 0; };
    // Captures by reference `invocation`, `reader`, `clock` and `context`, so this callback must
    // not be kept beyond this call.
    io.card = [&](const config::CardReport& card) {
        if (invocation.json) {
            // The third argument is the time from the card's last event to this moment, taken from
            // the same clock that the run gets as io.clock; another clock would make the
            // difference meaningless.
            const std::string line =
                DumpJsonLine(CardJson(card, reader, clock.now() - card.lastEvent));
            context.out << line << '\n';
        } else {
            context.out << FormatCardText(card);
        }
        // Flushed per card, so that a program reading through a pipe sees each card when it ends
        // and not when a buffer fills. It also puts the card's text out ahead of its warnings on
        // stderr.
        context.out.flush();
        if (!invocation.json && !card.warnings.empty()) {
            for (const std::string& warning : card.warnings) {
                context.errors << "warning: " << warning << '\n';
            }
            context.errors.flush();
        }
    };
    config::TestReadOptions options;
    options.count = request.count;
    options.timeout = request.timeout;
    // The request goes along because the result does not supply the time limit that the NoCard
    // text quotes.
    return Finish(context, Summarize(config::RunTestRead(options, io), request));
}

}  // namespace orvane::cli
