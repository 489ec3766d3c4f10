// The Reporter of orvane-cli: prints what a command reports, draws the progress bar, and
// records everything for --all outcome lines and --json.
#pragma once

#include <cstddef>
#include <iosfwd>
#include <string>
#include <vector>

#include "config/reporter.h"

namespace orvane::cli {

class TerminalReporter : public config::Reporter {
public:
    // With `echo`, status texts (one line per CR LF line) and messages are printed on it as
    // they come; with `progress`, script writes draw a bar on it. Either may be null.
    TerminalReporter(std::ostream* echo, std::ostream* progress);

    void SetStatus(const std::string& text) override;
    void ShowMessage(const std::string& text) override;
    // Redraws the bar only when what it shows changes, so a long script does not flood a slow
    // terminal with one redraw and flush per write.
    void Progress(std::size_t done, std::size_t total) override;

    const std::vector<std::string>& statuses() const { return statuses_; }
    const std::vector<std::string>& messages() const { return messages_; }

private:
    // A bar still drawing is ended before a line goes to the terminal, so lines stay whole.
    void EndBar();

    std::ostream* echo_;
    std::ostream* progress_;
    bool barOpen_ = false;
    std::size_t drawnCells_ = 0;
    std::size_t drawnTotal_ = 0;
    std::vector<std::string> statuses_;
    std::vector<std::string> messages_;
};

}  // namespace orvane::cli
