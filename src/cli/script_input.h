// The script a command line names, read and checked whole before any reader is touched.
#pragma once

#include <iosfwd>
#include <optional>
#include <string>

#include "config/script_reader.h"

namespace orvane::cli {

// The name that stands for standard input.
inline constexpr const char* kStandardInput = "-";

// Reads and checks the script `name` names: a file, or standard input for "-" (under the same
// size limit as a file), which ends at the first end of input. When standard input is a
// terminal, `errors` first says how to end it.
config::ScriptCheck ReadScript(const std::string& name, std::ostream& errors);

// A script's warnings before a run: shown on `errors` (one "warning: ..." line each, unless
// `json`, where the document carries them), and, with --strict, a refusal. Returns the usage
// error when the run must not go on: "--strict: the script has N warning(s); <nothing done>".
std::optional<std::string> AdmitScript(const config::ScriptCheck& script, bool strict, bool json,
                                       std::ostream& errors, const std::string& nothingDone);

}  // namespace orvane::cli
