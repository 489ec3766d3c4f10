// orvane-cli watch: the provisioning station. Waits for readers and configures each newly
// attached one once, by the path where it appeared, one after another.
//
// A reader is new when the monitor announces its path (HotplugMonitor::Added) or, where the
// monitor cannot tell, when its path was not attached at the previous look (a full discovery);
// a path that goes away is forgotten, so a reader unplugged and plugged in again is a new
// attachment. An announced reader is looked at alone (DeviceLink::DiscoverPath): nothing else
// is enumerated or opened, and the handle that discovery opened is the one its first command
// uses. Readers beyond the 16 the device table holds are looked at the same way, one by one.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "cli/reader_result.h"
#include "common/clock.h"
#include "config/key_interval.h"
#include "config/script_reader.h"
#include "link/device_link.h"
#include "platform/append_log.h"
#include "platform/hotplug.h"

namespace orvane::cli {

struct WatchOptions {
    std::optional<config::KeyInterval> interval;  // SetKeyInterval first, when set
    bool load = false;                            // then the configuration run
    const config::ScriptCheck* script = nullptr;  // with `load`: checked; null: default write
    bool existing = false;    // readers attached at the start are configured too
    std::uint32_t count = 0;  // end after this many readers; 0: until interrupted
    bool json = false;        // one JSON object per line instead of text lines
    // How long a new reader that cannot be opened yet (its node's permissions not set yet)
    // is tried again before it counts as failed.
    std::chrono::milliseconds openGrace{2000};
    std::chrono::milliseconds openRetry{100};
    // Longest single wait for the monitor: how soon an interruption is noticed where the
    // monitor cannot notice it itself.
    std::chrono::milliseconds waitSlice{1000};
};

// What the loop reaches outside itself; tests put in-memory streams and a manual clock.
struct WatchIo {
    std::ostream* out = nullptr;     // outcome lines (or JSON lines)
    std::ostream* errors = nullptr;  // warnings, problems and (text) the summary
    // A terminal: the redrawn "Waiting for readers..." line, and a progress bar naming the
    // reader while one is configured.
    std::ostream* waiting = nullptr;
    // How many characters a line of `waiting` holds (0: no limit); the progress line fits it.
    std::function<std::size_t()> columns;
    platform::AppendLog* log = nullptr;  // each JSON line, stored before the next reader
    std::function<int()> interruption;   // 0, or the exit status the interruption stands for
    std::function<std::string()> timestamp;
    common::Clock* clock = &common::SteadyClock();  // the grace of a reader not opened yet
    // Put in front of every --trace line while a reader is configured ("PATH: "); may be null.
    std::string* tracePrefix = nullptr;
};

struct WatchRecord {
    std::string time;
    std::optional<std::string> identification;  // nullopt: not asked, or it did not answer
    ReaderResult result;
    int exitCode = 0;
};

struct WatchSummary {
    std::uint32_t configured = 0;
    std::uint32_t failed = 0;
    bool interrupted = false;
    bool logFailed = false;   // a record could not be stored
    bool outputGone = false;  // the outcome lines could not be written (a closed pipe)
    int status = 0;           // the process's exit status
};

// Why the station ended, in the summary's words: "interrupted", "the log could not keep a
// record", "the output went away", or after --count readers "3 readers handled".
std::string StopReason(const WatchSummary& summary);
// True when the station ended as asked: --count readers were handled.
bool StoppedByCount(const WatchSummary& summary);

// Runs the station until --count readers, an interruption, or a log or output that failed.
// After its first look and before its first wait it rehearses once, against a virtual reader
// of its own, what it does for an announced reader, showing and logging nothing of it (link,
// monitor and io are not touched), so the first real reader is configured as quickly as the
// next; readers plugged in meanwhile are announced by the monitor as any later ones.
WatchSummary RunWatch(link::DeviceLink& link, platform::HotplugMonitor& monitor,
                      const WatchOptions& options, const WatchIo& io);

// time, path, name, identification, outcome, reason: TAB-separated, every field escaped. The
// JSON record is cli/json_output.h's WatchRecordJson.
std::string FormatWatchLine(const WatchRecord& record);
// "2024-05-02T14:03:07.125+02:00": local time with its offset from UTC.
std::string Iso8601LocalTime(std::chrono::system_clock::time_point time);

}  // namespace orvane::cli
