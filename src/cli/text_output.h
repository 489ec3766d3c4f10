// orvane-cli's text output: the lines it prints for readers, scripts and outcomes. Every byte
// that came from a reader or a file is escaped, so it never garbles the terminal or splits a
// line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "cli/reader_result.h"
#include "config/script_reader.h"
#include "link/device_table.h"

namespace orvane::cli {

// A device name is a byte string; printable ASCII stays as it is, a backslash is doubled and
// every other byte is shown as \xNN. The escaping is one-to-one, so an escaped name still
// names exactly one reader.
std::string EscapeName(std::string_view name);

// The lines of a status text: one, except the core's "identification CR LF Config Success!",
// which is two. Only a CR LF followed by one of the core's own texts separates lines, so an
// identification text with line breaks of its own stays one line (and is escaped when shown).
// With `heads`, the first line must also be one of them (what the run showed before, or the
// reader's name), so not even an identification ending in that pair can pass for two lines.
std::vector<std::string> StatusLines(const std::string& text,
                                     const std::vector<std::string>* heads = nullptr);

// One reader of `list`: index, name, path, vendor ID, product ID, separated by TABs.
std::string FormatReaderLine(std::uint32_t index, const link::DeviceEntry& entry);
// Why an unopened reader is missing from the list and, for a permission problem, what to do.
std::vector<std::string> UnopenedLines(const link::UnopenedReader& reader);

// "[#####     ] 3/10": `width` cells, filled in proportion to done / total.
std::string ProgressBar(std::size_t done, std::size_t total, std::size_t width = 30);

const char* KindName(config::ScriptLineKind kind);
// The exact request a SEND line's bytes become (ScriptWrite: E4 then the data), as hex.
std::string ScriptWriteHex(const std::vector<std::uint8_t>& data);
// True when the line is a SEND line that a run would send.
bool Sendable(const config::CheckedLine& line);
std::string FormatCheckText(const std::string& path, const config::ScriptCheck& check);

// The outcome text of one run: its last message (the configuration run's verdict) or else
// its last status (the key interval command's). On failure what failed is added: the result's
// `failed` when the statuses do not say it ("Config Failure! (ScriptEnd not acknowledged)"),
// else the last status when it says more ("Config Failure! (Write script failure!)").
std::string OutcomeText(const ReaderResult& result);
// --all: "0\tName\tpath\tConfig Success!".
std::string FormatOutcomeLine(const ReaderResult& result);

}  // namespace orvane::cli
