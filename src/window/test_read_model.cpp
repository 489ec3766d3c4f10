#include "window/test_read_model.h"

#include <utility>

#include "config/test_read.h"
#include "window/display_text.h"

namespace orvane::window {

namespace {

std::string CardsRead(std::size_t cards) {
    return std::to_string(cards) + (cards == 1 ? " card" : " cards") + " read.";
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
    if (card.warning) lines.warning = "Warning: " + *card.warning;
    return lines;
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
        m_shared->stop = true;
        m_shared->alive = false;
    }
    if (m_thread.joinable()) m_thread.join();
}

void TestReadModel::Start(const std::string& name, const std::string& path,
                          TestReadLayouts layouts) {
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
        post([this, shared, exclusive] {
            if (!shared->alive) return;
            m_state.listening = true;
            m_state.statusText = "Tap a card on " + m_shownReader + "...";
            m_state.note = exclusive ? "" : kNotExclusiveNote;
            m_state.keepFocus = !exclusive;
            m_state.stopEnabled = true;
            Render();
        });
        config::TestReadIo io;
        io.capture = opened.capture.get();
        io.clock = clock;
        io.us = layouts.us.get();
        io.layout = layouts.layout.get();
        io.layoutSource = layouts.source;
        io.stop = [shared] { return shared->stop.load(); };
        io.card = [&](const config::CardReport& card) {
            post([this, shared, lines = CardText(card)] {
                if (!shared->alive) return;
                m_state.cards.push_back(lines);
                Render();
            });
        };
        const config::TestReadResult result = config::RunTestRead({count, std::nullopt}, io);
        opened.capture.reset();  // the keyboard is let go before the dialog says it stopped
        std::string why = CardsRead(result.cards);
        switch (result.end) {
            case config::TestReadEnd::Done:
            case config::TestReadEnd::NoCard: break;
            case config::TestReadEnd::Interrupted: why = "Stopped. " + why; break;
            case config::TestReadEnd::Gone: why = "The reader went away. " + why; break;
            case config::TestReadEnd::Failed:
                why = "Cannot read the reader's keyboard: " + ShownText(result.error) + ". " + why;
                break;
        }
        post([this, shared, why] {
            if (shared->alive) Ended(why);
        });
    };
    if (m_settings.inlineRun) {
        listen();
    } else {
        m_thread = std::thread(std::move(listen));
    }
}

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
    if (!m_state.listening || !m_shared) return;
    m_shared->stop = true;
    m_state.stopEnabled = false;
    m_state.statusText = "Stopping...";
    Render();
}

void TestReadModel::OnClose() {
    if (m_shared) m_shared->stop = true;
    m_view.Close();
}

}  // namespace orvane::window
