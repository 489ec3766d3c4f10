// A log file that only grows, for records that must survive a power cut and a full disk. Each
// OS implements OpenAppendLog in its folder under platform/.
#pragma once

#include <memory>
#include <string>

namespace orvane::platform {

// Every record is a line of its own, whole or not there at all: a record that cannot be
// stored whole (a full disk, an I/O error) is taken back out of the file, and a file whose
// last line was cut off (a power cut during an earlier write) gets a line end before the next
// record, so the broken piece stays one bad line and is never glued to a good one.
class AppendLog {
public:
    virtual ~AppendLog() = default;
    // Appends `line` and a line end and flushes them to the storage device before returning.
    // false, with `error` saying why, when the line is not known to be stored whole.
    virtual bool Append(const std::string& line, std::string& error) = 0;
};

// Opens `path` for appending, creating it when missing and never truncating it; the file is
// opened for appending, so concurrent writers never overwrite each other's records. nullptr,
// with `error` saying why, when it cannot be opened for writing or is not a regular file.
std::unique_ptr<AppendLog> OpenAppendLog(const std::string& path, std::string& error);

}  // namespace orvane::platform
