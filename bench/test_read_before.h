// The test read's card path as it was before key holds, lock keys, dead-key composition and the
// card's number (the code of release 0.x's test read, frozen here): the yardstick the current
// path is measured against side by side, in one run (test_read_bench.cpp). Not used by any
// program; only for that comparison.
#pragma once

#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/key_capture.h"

struct xkb_context;
struct xkb_keymap;

namespace orvane::bench_before {

// A layout as it typed then: libxkbcommon's keymap, each key's UTF-8, no Compose table, no lock
// keys.
class XkbKeymap {
public:
    explicit XkbKeymap(const char* layout);
    ~XkbKeymap();
    XkbKeymap(const XkbKeymap&) = delete;
    XkbKeymap& operator=(const XkbKeymap&) = delete;
    bool ok() const { return keymap_ != nullptr; }
    std::string Type(std::span<const platform::KeyEvent> events) const;

private:
    xkb_context* context_ = nullptr;
    xkb_keymap* keymap_ = nullptr;
};

// The card's events cut, described on both keymaps, and its text and JSON lines made, as then:
// what the lines' bytes add up to (so nothing is optimised away).
std::size_t CardToLines(std::span<const platform::KeyEvent> events, const XkbKeymap& us,
                        const XkbKeymap& layout);

}  // namespace orvane::bench_before
