/*
 * Runs a card-listening session on a background thread and turns each card report into display
 * lines and a bar picture. Start launches the thread, which opens the capture, posts the listening
 * state, posts one finished set of lines per card and last posts the reason it ended. Those
 * closures change the dialog's state on the GUI thread, after checking that the model still
 * exists. Stopping goes the other way, through an atomic flag in a block that the model and the
 * closures own together. The remaining functions are pure formatting and layout, which need
 * neither the thread nor the view.
 */
#include "window/test_read_model.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <utility>

#include "config/test_read.h"
#include "window/display_text.h"

namespace orvane::window {

namespace {

std::string CardsRead(std::size_t cards) {
    return std::to_string(cards) + (cards == 1 ? " card" : " cards") + " read.";
}

// What the dialog says once listening ended.
std::string EndText(const config::TestReadResult& result) {
    std::string read = CardsRead(result.cards);
    // Reaching the card count and ending without a card need no explanation, so they leave the
    // switch and give the bare count, such as "0 cards read."
    switch (result.end) {
        case config::TestReadEnd::Done:
        case config::TestReadEnd::NoCard: break;
        case config::TestReadEnd::Interrupted: return "Stopped. " + read;
        case config::TestReadEnd::Gone: return "The reader went away. " + read;
        case config::TestReadEnd::Failed:
            return "Cannot read the reader's keyboard: " + ShownText(result.error) + ". " + read;
    }
    return read;
}

// What the dialog notes while it listens, one a line.
std::string ListeningNote(bool exclusive, const platform::LockKeys& locks,
                          const std::string& layoutNote) {
    std::vector<std::string> notes;
    if (!exclusive) notes.emplace_back(kNotExclusiveNote);
    if (const auto note = config::LockKeysNote(locks)) notes.push_back("Note: " + *note + ".");
    if (!layoutNote.empty()) notes.push_back("Note: " + ShownText(layoutNote) + ".");
    std::string text;
    // The line break goes before every note but the first, so the text has no empty line at its
    // end.
    for (const std::string& note : notes) text += (text.empty() ? "" : "\n") + note;
    return text;
}

KeyStrip StripOf(const config::CardReport& card) {
    KeyStrip strip;
    if (card.strokes.empty()) return strip;
    const auto first = card.strokes.front();
    const auto since = [&](common::Clock::TimePoint at) {
        return std::max(0.0, std::chrono::duration<double, std::milli>(at - first).count());
    };
    strip.spanMs = since(card.lastEvent);
    // Strokes and releases are paired by index; stopping at the shorter list keeps both lookups in
    // range.
    for (std::size_t i = 0; i < card.strokes.size() && i < card.releases.size(); ++i) {
        KeyStrip::Bar bar;
        bar.pressMs = since(card.strokes[i]);
        const auto& release = card.releases[i].release;
        bar.releaseMs = release ? since(*release) : strip.spanMs;
        // A key with no recorded release is never marked as short, because its end is only
        // borrowed from the strip; an overlap still marks it.
        bar.marked = card.releases[i].overlapped ||
                     (release && bar.releaseMs - bar.pressMs < config::kShortHoldMs);
        // A release later than the card's last event widens the span, so no bar reaches past the
        // end of the scale.
        strip.spanMs = std::max(strip.spanMs, bar.releaseMs);
        strip.bars.push_back(bar);
    }
    strip.label = card.timing
                      ? "median gap " + config::MillisecondsText(card.timing->medianMs) + " ms"
                      : "one key stroke";
    return strip;
}

}  // namespace

CardLines CardText(const config::CardReport& card) {
    CardLines lines;
    const std::size_t keys = card.positions.size();
    lines.title = "Card " + std::to_string(card.number) + ": " + std::to_string(keys) +
                  (keys == 1 ? " key" : " keys") + ", ended by " + config::CardEndName(card.end);
    lines.keys = "Keys:";
    for (const std::string& position : card.positions) lines.keys += " " + position;
    lines.usText = "US layout: " + config::ShownTypedText(card.usText);
    lines.layout = ShownText(card.layout) + " layout (from " + ShownText(card.layoutSource) +
                   "): " + config::ShownTypedText(card.layoutText);
    if (const auto& timing = card.timing) {
        lines.timing = "Between key strokes: min " + config::MillisecondsText(timing->minMs) +
                       " ms, median " + config::MillisecondsText(timing->medianMs) + " ms, max " +
                       config::MillisecondsText(timing->maxMs) +
                       " ms: " + timing->keyInterval.Text();
    } else {
        lines.timing = "One key stroke: no time between key strokes to measure";
    }
    lines.holds = "Keys held: " + config::HoldText(card.holds, card.overlaps);
    lines.locks = "Lock keys: " + config::LockKeysText(card.locks);
    if (card.asNumber) lines.number = "Number: " + config::CardNumberText(*card.asNumber);
    for (const std::string& warning : card.warnings)
        lines.warnings.push_back("Warning: " + warning);
    lines.strip = StripOf(card);
    return lines;
}

// The number is the only single line that can be missing, as CardText leaves it empty for a card
// that has none. The strip is not text and is left to the view to draw.
std::vector<std::string> CardLines::Lines() const {
    std::vector<std::string> lines = {title, keys, usText, layout, timing, holds, locks};
    if (!number.empty()) lines.push_back(number);
    lines.insert(lines.end(), warnings.begin(), warnings.end());
    return lines;
}

StripGeometry KeyStripGeometry(const KeyStrip& strip, int width, int height, int labelHeight) {
    StripGeometry geometry;
    // Room for one minimum-width bar is held back, so a bar starting at the very end still fits.
    // With width 204, 198 pixels remain: in a 100 ms strip, 50 ms falls at x 101 and 100 ms at x
    // 200, where a 2-pixel bar ends at 202, just before the right margin.
    const int usable = std::max(0, width - 2 * kStripMargin - kMinBarWidth);
    const auto x = [&](double ms) {
        // A strip with no duration puts everything at the left margin instead of dividing by zero.
        if (strip.spanMs <= 0) return kStripMargin;
        return kStripMargin + static_cast<int>(std::lround(ms / strip.spanMs * usable));
    };
    // For an odd height the spare row lies between the lanes: height 21 gives lanes of 10 starting
    // at 0 and 11.
    const int lane = std::max(1, height / 2);
    for (std::size_t i = 0; i < strip.bars.size(); ++i) {
        const KeyStrip::Bar& bar = strip.bars[i];
        StripGeometry::Bar drawn;
        drawn.rect.x = x(bar.pressMs);
        drawn.rect.width = std::max(kMinBarWidth, x(bar.releaseMs) - drawn.rect.x);
        drawn.rect.y = i % 2 == 0 ? 0 : height - lane;
        drawn.rect.height = lane;
        drawn.marked = bar.marked;
        geometry.bars.push_back(drawn);
    }
    geometry.axis = {kStripMargin, height, std::max(0, width - 2 * kStripMargin), 1};
    geometry.label = {0, height + 1, std::max(0, width), std::max(0, labelHeight)};
    geometry.labelText = strip.label;
    return geometry;
}

// What the listening thread and the GUI thread share. `alive` is read and written on the GUI
// thread only (a closure posted after the model went finds it false and does nothing).
struct TestReadModel::Shared {
    std::atomic<bool> stop{false};
    bool alive = true;
};

TestReadModel::TestReadModel(platform::KeyboardSource& keyboards, TestReadView& view,
                             Settings settings)
    : m_keyboards(keyboards), m_view(view), m_settings(std::move(settings)) {}

TestReadModel::~TestReadModel() {
    if (m_shared) {
        // The flag must be set before the join, or the thread would go on listening. The join is
        // needed because the thread uses the model's members, and destroying a joinable
        // std::thread ends the program.
        m_shared->stop = true;
        m_shared->alive = false;
    }
    if (m_thread.joinable()) m_thread.join();
}

void TestReadModel::Start(const std::string& name, const std::string& path,
                          TestReadLayouts layouts) {
    // The thread stays joinable until Ended joins it, which also covers the time before the
    // listening state arrives. After that a new Start is accepted and begins with no cards.
    if (m_thread.joinable() || m_state.listening) return;
    m_shownReader = NameText(name) + " (" + ShownText(path) + ")";
    m_state = TestReadState{};
    if (!layouts.us || !layouts.layout) {
        // Without the US text there is nothing to compare a card with (XKB data missing).
        Ended("Cannot show what " + m_shownReader +
              " types: no US layout: " + ShownText(layouts.error));
        return;
    }
    m_state.statusText = "Opening the keyboard of " + m_shownReader + "...";
    Render();
    // Each run gets its own block, so a stop requested in an earlier run cannot end this one.
    auto shared = std::make_shared<Shared>();
    m_shared = shared;
    // The capture is opened, read and closed on the listening thread: Windows ties its window
    // to the thread that made it.
    auto listen = [this, shared, path, layouts = std::move(layouts), post = m_settings.post,
                   clock = m_settings.clock, count = m_settings.count] {
        platform::CaptureOpen opened = m_keyboards.OpenReaderKeyboard(path, true);
        if (!opened.capture) {
            post([this, shared, message = opened.message] {
                if (shared->alive)
                    Ended("Cannot listen to " + m_shownReader + ": " + ShownText(message));
            });
            return;
        }
        const bool exclusive = opened.capture->exclusive();
        // Before listening, while the keyboard's LEDs are still in step with the desktop's.
        const platform::LockKeys locks = opened.capture->lockKeys();
        post([this, shared, exclusive, note = ListeningNote(exclusive, locks, layouts.note)] {
            if (!shared->alive) return;
            m_state.listening = true;
            m_state.statusText = "Tap a card on " + m_shownReader + "...";
            m_state.note = note;
            m_state.keepFocus = !exclusive;
            m_state.stopEnabled = true;
            Render();
        });
        // The raw pointers stay valid for the whole run: the capture is a local here and the
        // layouts belong to this closure.
        config::TestReadIo io;
        io.capture = opened.capture.get();
        io.clock = clock;
        io.us = layouts.us.get();
        io.layout = layouts.layout.get();
        io.layoutSource = layouts.source;
        io.locks = locks;
        io.stop = [shared] { return shared->stop.load(); };
        io.card = [&](const config::CardReport& card) {
            // The lines are built on the listening thread and carried by value, so the closure
            // needs nothing of the report when it runs later.
            post([this, shared, lines = CardText(card)] {
                if (!shared->alive) return;
                m_state.cards.push_back(lines);
                Render();
            });
        };
        const config::TestReadResult result = config::RunTestRead({count, std::nullopt}, io);
        opened.capture.reset();  // the keyboard is let go before the dialog says it stopped
        post([this, shared, why = EndText(result)] {
            if (shared->alive) Ended(why);
        });
    };
    if (m_settings.inlineRun) {
        listen();
    } else {
        m_thread = std::thread(std::move(listen));
    }
}

// Must not run on the listening thread, since a thread cannot join itself. In an inline run there
// is no thread and the join is skipped.
void TestReadModel::Ended(const std::string& why) {
    // The thread's last act was to post this: it has ended or is about to.
    if (m_thread.joinable()) m_thread.join();
    m_state.listening = false;
    m_state.stopEnabled = false;
    m_state.keepFocus = false;
    m_state.statusText = why;
    Render();
}

void TestReadModel::OnStop() {
    // While the keyboard is still being opened this does nothing. Afterwards it only raises the
    // flag; the listening state lasts until the thread's final closure calls Ended.
    if (!m_state.listening || !m_shared) return;
    m_shared->stop = true;
    m_state.stopEnabled = false;
    m_state.statusText = "Stopping...";
    Render();
}

void TestReadModel::OnClose() {
    // Unlike OnStop, this also raises the flag while the keyboard is being opened. It does not
    // wait; the destructor does the joining.
    if (m_shared) m_shared->stop = true;
    m_view.Close();
}

}  // namespace orvane::window
