// orvane-cli's --json documents: one per command, on stdout.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "cli/reader_result.h"
#include "config/script_reader.h"
#include "link/device_table.h"

namespace orvane::cli {

// A device name as JSON text: each byte is the low byte of a code unit of the reader's
// product string, so reading the bytes as Latin-1 gives the reader's own characters up to
// U+00FF ("Lesegerät" rather than a replacement character). "nameHex" keeps the exact bytes.
std::string NameAsUtf8(std::string_view name);

nlohmann::json ListJson(const link::DeviceTable& table,
                        const std::vector<link::UnopenedReader>& unopened);
nlohmann::json CheckJson(const std::string& path, const config::ScriptCheck& check);
nlohmann::json ResultJson(const ReaderResult& result);

// The document as text; invalid UTF-8 (script data, identification texts) is replaced, never
// thrown.
std::string DumpJson(const nlohmann::json& document);
// The same on one line, for streams of one document per line (watch).
std::string DumpJsonLine(const nlohmann::json& document);
std::string DumpJsonLine(const nlohmann::ordered_json& document);

}  // namespace orvane::cli
