// What a command on one reader came to, as text lines and JSON report it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "config/configuration_run.h"

namespace orvane::cli {

struct ReaderResult {
    std::optional<std::uint32_t> index;  // its entry in the table; none for a reader not opened
    std::string name;
    std::string path;
    config::RunOutcome outcome = config::RunOutcome::Success;
    std::vector<std::string> statuses;
    std::vector<std::string> messages;
    std::string reason;                 // why it failed, when it did
    std::vector<std::string> warnings;  // about the outcome or the script
    // What failed when the statuses do not say it (config::Reporter::Failed); empty otherwise.
    std::string failed;
};

}  // namespace orvane::cli
