#include "cli/script_input.h"

#include <cstdio>
#include <ostream>

#include "cli/text_output.h"
#include "config/status_texts.h"
#include "platform/process.h"

namespace orvane::cli {

config::ScriptCheck ReadScript(const std::string& name, std::ostream& errors) {
    if (name != kStandardInput) return config::CheckScript(name);
    // Someone typing the script must know what ends it.
    if (platform::IsTerminal(platform::StandardStream::Input)) {
        errors << "reading the script from standard input; end it with "
               << platform::EndOfInputKeys() << '\n';
        errors.flush();
    }
    // One byte more than a script may hold, so a longer input is seen as too long.
    std::string content(config::kMaxScriptFileSize + 1, '\0');
    std::size_t total = 0;
    // The end of input ends the read: a terminal gives it once per Ctrl-D, and reading on
    // after it would wait for another.
    while (total < content.size() && !std::feof(stdin) && !std::ferror(stdin)) {
        const std::size_t got =
            std::fread(content.data() + total, 1, content.size() - total, stdin);
        if (got == 0) break;
        total += got;
    }
    if (std::ferror(stdin)) {
        config::ScriptCheck check;
        check.openFailure = "cannot read standard input";
        check.errors.push_back({0, config::kTextOpenFileFailure});
        return check;
    }
    content.resize(total);
    return config::CheckScriptText(content);
}

std::optional<std::string> AdmitScript(const config::ScriptCheck& script, bool strict, bool json,
                                       std::ostream& errors, const std::string& nothingDone) {
    if (!json) {
        for (const config::ScriptIssue& issue : script.warnings) {
            errors << "warning: " << EscapeName(issue.message) << '\n';
        }
        errors.flush();
    }
    // A script with errors gets no --strict refusal, whatever its warnings; its errors remain in
    // `script`.
    if (strict && script.ok() && !script.warnings.empty()) {
        return "--strict: the script has " + std::to_string(script.warnings.size()) +
               " warning(s); " + nothingDone;
    }
    return std::nullopt;
}

}  // namespace orvane::cli
