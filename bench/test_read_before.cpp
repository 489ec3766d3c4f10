/*
 * Turns a run of raw key events into the text report and the JSON line of one card, and returns
 * their combined length in bytes. Feed first cuts the events into ended cards; CardToLines takes
 * the first of them and has two keymaps type the same events, so any difference between the two
 * texts comes from the layouts alone. The caller compiles the keymaps beforehand and must see ok()
 * on both. Each typing starts from a fresh keyboard state, so nothing carries over between calls.
 */
#include "test_read_before.h"

#include <xkbcommon/xkbcommon.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>

#include <nlohmann/json.hpp>

#include "config/key_reading.h"

namespace orvane::bench_before {

namespace {

using platform::KeyEvent;
using TimePoint = common::Clock::TimePoint;

struct Card {
    std::vector<KeyEvent> events;
    // Holds only the non-modifier presses, while events also keeps modifiers and releases, which
    // typing needs.
    std::vector<std::uint16_t> keys;
    config::CardEnd end = config::CardEnd::Pause;
    // One time per entry in keys plus the ending key's, so ten keys give eleven strokes.
    std::vector<TimePoint> strokes;
    TimePoint lastEvent{};
};

// CardAssembler::Feed as it was: no releases kept, no overlaps.
std::vector<Card> Feed(std::span<const KeyEvent> events) {
    std::vector<Card> done;
    Card current;
    std::vector<std::uint16_t> held;
    for (const KeyEvent& event : events) {
        if (event.action == KeyEvent::Action::Repeat) continue;
        if (event.action == KeyEvent::Action::Release) {
            const auto found = std::find(held.begin(), held.end(), event.code);
            // A release with no matching press in this card is dropped, such as that of the
            // previous card's Enter, which is never put in held.
            if (found == held.end()) continue;
            held.erase(found);
            current.events.push_back(event);
            current.lastEvent = event.time;
            continue;
        }
        if (event.code == 28 || event.code == 96 || event.code == 15) {
            // An ending key with no keys before it makes no card, so a lone or doubled Enter adds
            // nothing.
            if (current.keys.empty()) continue;
            current.end = event.code == 15 ? config::CardEnd::Tab : config::CardEnd::Enter;
            current.strokes.push_back(event.time);
            current.lastEvent = event.time;
            done.push_back(std::move(current));
            current = Card{};
            // Keys still down at the end of a card are forgotten, so their late releases don't
            // open the next one.
            held.clear();
            continue;
        }
        current.events.push_back(event);
        current.lastEvent = event.time;
        held.push_back(event.code);
        if (!config::IsModifier(event.code)) {
            current.keys.push_back(event.code);
            current.strokes.push_back(event.time);
        }
    }
    // Events after the last ending key are left out: a card counts only once it is ended.
    return done;
}

double Rounded(double value) { return std::round(value * 1000.0) / 1000.0; }

// config::KeyPositionName as it was, through snprintf.
std::string KeyPositionName(std::uint16_t code) {
    struct Row {
        std::uint16_t first;
        std::uint16_t last;
        const char* prefix;
    };
    constexpr Row kRows[] = {{2, 13, "AE"}, {16, 27, "AD"}, {30, 40, "AC"}, {44, 53, "AB"}};
    for (const Row& row : kRows) {
        if (code >= row.first && code <= row.last) {
            char name[8];
            // Code 11 falls in the first row: 11 - 2 + 1 = 10, giving AE10.
            std::snprintf(name, sizeof name, "%s%02d", row.prefix, code - row.first + 1);
            return name;
        }
    }
    return config::KeyPositionName(code);
}

}  // namespace

XkbKeymap::XkbKeymap(const char* layout) {
    // Ignores the XKB default names in the environment, so the layout argument decides what is
    // compiled.
    context_ = xkb_context_new(XKB_CONTEXT_NO_ENVIRONMENT_NAMES);
    if (context_ == nullptr) return;
    xkb_rule_names names{};
    names.rules = "evdev";
    names.model = "pc105";
    names.layout = layout;
    keymap_ = xkb_keymap_new_from_names(context_, &names, XKB_KEYMAP_COMPILE_NO_FLAGS);
}

XkbKeymap::~XkbKeymap() {
    // Both calls accept null, so a constructor that stopped early needs no special case.
    xkb_keymap_unref(keymap_);
    xkb_context_unref(context_);
}

std::string XkbKeymap::Type(std::span<const KeyEvent> events) const {
    xkb_state* state = xkb_state_new(keymap_);
    std::string text;
    for (const KeyEvent& event : events) {
        // XKB keycodes are evdev codes plus 8: code 11 becomes 19.
        const xkb_keycode_t key = event.code + 8;
        if (event.action == KeyEvent::Action::Release) {
            xkb_state_update_key(state, key, XKB_KEY_UP);
            continue;
        }
        char typed[64];
        // Read before the press is applied, so a key is typed under the modifiers pressed earlier,
        // not under its own effect.
        const int length = xkb_state_key_get_utf8(state, key, typed, sizeof typed);
        // The returned length excludes the terminator and may exceed the buffer; truncated text is
        // skipped whole.
        if (length > 0 && static_cast<std::size_t>(length) < sizeof typed) {
            text.append(typed, static_cast<std::size_t>(length));
        }
        if (event.action == KeyEvent::Action::Press) xkb_state_update_key(state, key, XKB_KEY_DOWN);
    }
    xkb_state_unref(state);
    return text;
}

// The events must hold at least one ended card with enough strokes for MeasureTiming to give a
// value, since both results are used unchecked.
std::size_t CardToLines(std::span<const KeyEvent> events, const XkbKeymap& us,
                        const XkbKeymap& layout) {
    const std::vector<Card> cards = Feed(events);
    const Card& card = cards.front();
    // DescribeCard
    std::vector<std::string> positions;
    for (const std::uint16_t key : card.keys) positions.push_back(KeyPositionName(key));
    const std::string usText = us.Type(card.events);
    const std::string layoutText = layout.Type(card.events);
    const std::string layoutName = "fr";
    const std::optional<config::KeyTiming> timing = config::MeasureTiming(card.strokes);
    std::optional<std::string> warning;
    if (usText != layoutText) {
        warning = "on the " + layoutName + " layout this reader's keys type \"" +
                  config::ShownTypedText(layoutText) + "\", not \"" +
                  config::ShownTypedText(usText) +
                  "\": give this reader's keyboard a US layout, or load a reader script made for "
                  "the " +
                  layoutName + " layout";
    }
    // FormatCardText
    std::string text = "card 1: " + std::to_string(positions.size()) + " keys, ended by " +
                       config::CardEndName(card.end) + '\n';
    text += "  keys      ";
    for (std::size_t i = 0; i < positions.size(); ++i) text += (i == 0 ? "" : " ") + positions[i];
    text += "\n  us        " + config::ShownTypedText(usText) + '\n';
    // Pads the name to eight columns, so "fr" gets six spaces and its text lines up with the us
    // row. A name over eight characters would wrap the unsigned subtraction.
    text += "  " + layoutName + std::string(8 - layoutName.size(), ' ') + "  " +
            config::ShownTypedText(layoutText) + "    (layout from bench)\n";
    text += "  interval  min " + config::MillisecondsText(timing->minMs) + " ms, median " +
            config::MillisecondsText(timing->medianMs) + " ms, max " +
            config::MillisecondsText(timing->maxMs) + " ms over " +
            std::to_string(timing->intervals) + ": " + timing->keyInterval.Text() + '\n';
    // CardJson
    nlohmann::ordered_json json;
    json["card"] = 1;
    json["name"] = "Tolvo Reader";
    json["path"] = "/dev/hidraw0";
    json["keys"] = positions;
    json["count"] = positions.size();
    json["end"] = config::CardEndName(card.end);
    json["usText"] = usText;
    json["layout"] = layoutName;
    json["layoutSource"] = "bench";
    json["layoutText"] = layoutText;
    json["intervalMs"] = {{"min", Rounded(timing->minMs)},
                          {"median", Rounded(timing->medianMs)},
                          {"max", Rounded(timing->maxMs)},
                          {"count", timing->intervals}};
    json["keyInterval"] = timing->keyInterval.units();
    json["warning"] = warning ? nlohmann::ordered_json(*warning) : nullptr;
    json["reportedAfterMs"] = 0.0;
    // Indent -1 keeps the document on one line, and invalid UTF-8 is replaced instead of throwing.
    const std::string line = json.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    return text.size() + line.size();
}

}  // namespace orvane::bench_before
