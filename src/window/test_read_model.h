// The test read dialog's rules, once for every toolkit: it listens to the addressed reader's
// keyboard on a thread of its own and shows each card as it ends (its keys, the text on a US
// layout and on the desktop's, the time between key strokes and the key interval it implies,
// and the layout's warning), until the operator stops it or closes the dialog. A view
// (TestReadView) renders TestReadState and feeds the operator's Stop and close; it decides
// nothing. Where the system cannot keep the reader's key strokes from the focused window
// (Windows), the dialog takes the focus while it listens and says so.
//
// Threads: every member runs on the GUI thread; the listening thread reaches it only through
// the post hook, and the GUI thread never waits for it but in the destructor (one slice of the
// capture's wait, config::kTestReadSlice, at most).
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "common/clock.h"
#include "config/key_reading.h"
#include "platform/key_capture.h"
#include "platform/keyboard_layout.h"
#include "window/command_worker.h"

namespace orvane::window {

// The dialog's texts, the same in every view.
inline constexpr const char* kTestReadTitle = "Test read";
inline constexpr const char* kTestReadButtonText = "Test read...";
inline constexpr const char* kStopText = "Stop";
inline constexpr const char* kCloseText = "Close";
inline constexpr const char* kNotExclusiveNote =
    "This system cannot keep the reader's key strokes from the focused window: this dialog "
    "takes the focus while it listens, so a tapped card types nowhere else.";

// The picture of a card's key strokes, drawn under its lines: time running left to right to
// scale from the first press, one bar per key stroke from its press to its release, bars that
// overlap an earlier one or are held under config::kShortHoldMs marked, and the gaps labelled
// with their median. In milliseconds; KeyStripGeometry lays it out in a view's pixels.
struct KeyStrip {
    struct Bar {
        double pressMs = 0;
        // Its release; where that came after the card (the terminator's, or a key still held
        // at it), the end of the strip.
        double releaseMs = 0;
        bool marked = false;  // overlapping, or held under 2 ms

        bool operator==(const Bar&) const = default;
    };
    std::vector<Bar> bars;  // in the order the keys were pressed
    double spanMs = 0;      // the first press to the card's last event
    std::string label;      // "median gap 50.0 ms"; "one key stroke" for a card of one

    bool operator==(const KeyStrip&) const = default;
};

// One card as the dialog shows it: UTF-8 lines, everything from the reader escaped.
struct CardLines {
    std::string title;   // "Card 1: 10 keys, ended by Enter"
    std::string keys;    // "Keys: AE10 AE10 AE01 ..."
    std::string usText;  // "US layout: 0013748911"
    std::string layout;  // "fr (from /etc/default/keyboard): àà&\"è'_ç&&"
    std::string timing;  // "Between key strokes: min 49.9 ms, median 50.0 ms, max 50.2 ms:
                         //  key interval 5 (50 ms)"
    std::string holds;   // "Keys held: min 5.0 ms, median 5.0 ms, max 5.0 ms over 10 keys;
                         //  overlaps 0"
    std::string locks;   // "Lock keys: Caps Lock off, Num Lock on"
    std::string number;  // "Number: as hex 00D1CAAF; ..."; empty when the text is none
    // "Warning: on the fr layout ...", one a line; none when nothing is amiss.
    std::vector<std::string> warnings;
    KeyStrip strip;

    // The lines in the order the dialog shows them, the empty ones left out.
    std::vector<std::string> Lines() const;

    bool operator==(const CardLines&) const = default;
};

// A strip laid out in a view's pixels: `width` x `height` for the bars, and a line of
// `labelHeight` under them for the label. Bars of alternate key strokes take alternate lanes
// (the upper and the lower half), so an overlap shows as two bars side by side in time; every
// bar is at least kMinBarWidth wide, so a key held 0.1 ms still shows.
struct StripRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;

    bool operator==(const StripRect&) const = default;
};
struct StripGeometry {
    struct Bar {
        StripRect rect;
        bool marked = false;

        bool operator==(const Bar&) const = default;
    };
    std::vector<Bar> bars;
    StripRect axis;   // the time line under the bars, one pixel high
    StripRect label;  // where the label is drawn, centred
    std::string labelText;

    bool operator==(const StripGeometry&) const = default;
};
inline constexpr int kMinBarWidth = 2;
inline constexpr int kStripMargin = 2;  // left and right of the bars
StripGeometry KeyStripGeometry(const KeyStrip& strip, int width, int height, int labelHeight);

struct TestReadState {
    bool listening = false;
    // What the dialog is doing: "Tap a card on NAME (PATH)...", or why it stopped.
    std::string statusText;
    // What the operator should know while it listens, one a line: kNotExclusiveNote where the
    // capture cannot take the keyboard for itself, lock keys that cannot be read, dead keys
    // that cannot be composed. Empty when there is nothing to say.
    std::string note;
    std::vector<CardLines> cards;  // oldest first
    bool stopEnabled = false;      // kStopText: ends the listening
    // The dialog should hold the focus (the capture is not exclusive and it listens).
    bool keepFocus = false;

    bool operator==(const TestReadState&) const = default;
};

// What a view of the test read dialog implements.
class TestReadView {
public:
    virtual ~TestReadView() = default;
    // Shows `state`: after every input and every card. On the GUI thread.
    virtual void Render(const TestReadState& state) = 0;
    // The dialog goes away.
    virtual void Close() = 0;
};

// The layouts the dialog shows the texts for (platform::LoadTestReadLayouts gives the system's).
using TestReadLayouts = platform::TestReadLayouts;

// The card as the dialog's lines.
CardLines CardText(const config::CardReport& card);

class TestReadModel {
public:
    struct Settings {
        Post post;  // how the listening thread's closures reach the GUI thread
        // The clock of the capture's timestamps (the emulator's in tests); must outlive the model.
        common::Clock* clock = &common::SteadyClock();
        // Cards after which the listening ends by itself; 0: until stopped.
        std::uint32_t count = 0;
        // For tests: Start returns once the listening has ended (with a post that runs each
        // closure at once, every render has happened by then).
        bool inlineRun = false;
    };

    // `keyboards` and `view` must outlive the model.
    TestReadModel(platform::KeyboardSource& keyboards, TestReadView& view, Settings settings);
    // Stops listening and waits for the thread (at most one slice).
    ~TestReadModel();
    TestReadModel(const TestReadModel&) = delete;
    TestReadModel& operator=(const TestReadModel&) = delete;

    TestReadState state() const { return m_state; }

    // The dialog opens on the reader `name` (its device name's bytes) at `path`: opens its
    // keyboard (exclusively where the system allows) and listens until stopped. A keyboard
    // that cannot be opened is said in the status text, with the reason.
    void Start(const std::string& name, const std::string& path, TestReadLayouts layouts);
    // Stop: the listening ends (within one slice); the cards stay.
    void OnStop();
    // Escape, the close box, Close: stops and closes.
    void OnClose();

private:
    struct Shared;
    void Ended(const std::string& why);
    void Render() { m_view.Render(m_state); }

    platform::KeyboardSource& m_keyboards;
    TestReadView& m_view;
    Settings m_settings;
    TestReadState m_state;
    std::string m_shownReader;
    std::shared_ptr<Shared> m_shared;
    std::thread m_thread;
};

}  // namespace orvane::window
