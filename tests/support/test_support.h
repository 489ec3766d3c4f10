// Fixtures the test programs share: one copy of each, so a change to a fixture is made once.
// Header-only; the test targets reach it through the orvane_test_support library
// (tests/CMakeLists.txt).
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <random>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/clock.h"
#include "common/hex.h"
#include "common/paths.h"
#include "config/reporter.h"
#include "link/hid_frame.h"

namespace orvane::test_support {

using Bytes = std::vector<std::uint8_t>;

// A script of seven lines with every line kind: a comment, SEND lines with CR LF and LF ends,
// blanks and lower case, RECV, a SEND line whose data lost its first digit to the separator
// (line 5, which does not decode), a blank line and a last line without a line end.
inline constexpr std::string_view kEveryLineKindScript =
    "//reader setup\r\n"
    "SEND:0102A0\r\n"
    "send = ff\n"
    "  RECV:00\r\n"
    "SEND 01 02\r\n"
    "\r\n"
    "SEND:E4 00";

// The requests of a configuration run without a script, in turn: ReadIdent, ScriptBegin, the
// default script's one write, ScriptEnd.
inline const Bytes kReadIdent{0xF1};
inline const Bytes kScriptBegin{0xE3, 0xA5, 0x01};
inline const Bytes kDefaultWrite{0xE4, 0x33, 0x22, 0x00};
inline const Bytes kScriptEnd{0xE5, 0xA5, 0x01};

// A script line that sends `data`: "SEND:" and the bytes as hex digits, no line end.
inline std::string SendLine(std::span<const std::uint8_t> data) {
    return "SEND:" + common::HexBytes(data, "");
}

// A 65-byte input report that starts with `head` and is 0x5A everywhere else, so reading past
// the frame or treating trailing bytes as zero would show.
inline link::Report InputReport(std::initializer_list<std::uint8_t> head) {
    link::Report report;
    report.fill(0x5A);
    std::copy(head.begin(), head.end(), report.begin());
    return report;
}

// Records what a command tells the operator: status-line texts and message boxes each on
// their own and, since their order is part of the contract ("Config Success!" is shown
// before the status line changes), together in one sequence as "status: ..." / "box: ...".
class RecordingReporter : public config::Reporter {
public:
    void SetStatus(const std::string& text) override {
        statuses.push_back(text);
        events.push_back("status: " + text);
    }
    void ShowMessage(const std::string& text) override {
        messages.push_back(text);
        events.push_back("box: " + text);
    }
    void Progress(std::size_t done, std::size_t total) override { progress.emplace_back(done, total); }
    // Reasons and warnings come beside the texts, so they are kept apart from `events`.
    void SetReason(const std::string& text) override { reasons.push_back(text); }
    void Warn(const std::string& text) override { warnings.push_back(text); }
    void Identified(const std::string& text) override { identifications.push_back(text); }

    std::vector<std::string> reasons;
    std::vector<std::string> warnings;
    std::vector<std::string> identifications;
    std::vector<std::string> statuses;
    std::vector<std::string> messages;
    std::vector<std::string> events;
    std::vector<std::pair<std::size_t, std::size_t>> progress;  // (done, total)
};

// Time that passes only when something waits (common/clock.h): sleeping moves now() on at
// once, so a test of timelines and waits runs in no time and always the same way.
using ManualClock = common::ManualClock;

// A scratch folder for tests that read scripts from disk; removed with the object.
class TempDir {
public:
    TempDir() {
        std::random_device random;
        dir_ = std::filesystem::temp_directory_path() /
               ("orvane-test-" + std::to_string(random()) + std::to_string(random()));
        std::filesystem::create_directories(dir_);
    }
    ~TempDir() {
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    // Writes `content` byte for byte (no line-end translation) and returns the path. Names
    // and the paths returned are UTF-8, as Orvane takes paths on every system.
    std::string Write(const std::string& name, std::string_view content) const {
        const auto path = dir_ / common::PathFromUtf8(name);
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(content.data(), static_cast<std::streamsize>(content.size()));
        return Utf8(path);
    }
    std::string Path(const std::string& name) const {
        return Utf8(dir_ / common::PathFromUtf8(name));
    }

    static std::string Utf8(const std::filesystem::path& path) {
        const std::u8string text = path.u8string();
        return std::string(text.begin(), text.end());
    }

private:
    std::filesystem::path dir_;
};

}  // namespace orvane::test_support
