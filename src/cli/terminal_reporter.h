// The Reporter of orvane-cli: prints what a command reports, draws the progress bar, and
// records everything for --all outcome lines and --json.
#pragma once

#include <cstddef>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "config/reporter.h"

namespace orvane::cli {

class TerminalReporter : public config::Reporter {
public:
    // With `echo`, status texts, reasons and messages are printed on it as they come; with
    // `progress`, script writes draw a bar on it; with `warnings`, warnings go there. Any of
    // them may be null. Everything that came from a reader is escaped (EscapeName), so no text
    // a reader sends can make up a line of its own.
    TerminalReporter(std::ostream* echo, std::ostream* progress, std::ostream* warnings = nullptr);

    // A status text is one line, except the core's own "identification CR LF Config Success!",
    // which is two: only a CR LF followed by one of the core's texts separates lines.
    void SetStatus(const std::string& text) override;
    void ShowMessage(const std::string& text) override;
    // Redraws the bar only when what it shows changes, so a long script does not flood a slow
    // terminal with one redraw and flush per write.
    void Progress(std::size_t done, std::size_t total) override;
    // "reason: ..." on the line after the status text.
    void SetReason(const std::string& text) override;
    // "warning: ..." on the warnings stream.
    void Warn(const std::string& text) override;
    void Identified(const std::string& text) override { identification_ = text; }
    // Recorded only: the status lines and the reason already tell a single reader's story.
    void Failed(const std::string& text) override { failed_ = text; }

    // Ends a bar still drawing, e.g. before something else is printed.
    void EndBar();
    // A transient bar is wiped instead of ended (for --all, where one outcome line per reader
    // takes its place); ClearBar wipes it.
    void SetTransientBar(bool transient) { transient_ = transient; }
    void ClearBar();
    // The name the command addressed the reader by: the core shows it in place of an
    // identification the reader did not give.
    void SetReaderName(std::string name) { readerName_ = std::move(name); }
    // Text drawn in front of the bar, e.g. which reader it is about: `before`, `name`, `after`
    // (shown as they are: escape what came from a reader first). Where the line would not fit
    // the terminal, the name is cut (ending in "..."), then dropped with the rest of the label;
    // the bar and its count stay.
    void SetBarLabel(std::string before, std::string name = {}, std::string after = {});
    // How many characters a line of the progress stream holds, asked at each redraw (a window
    // may be resized); 0 or none: no limit.
    void SetColumns(std::function<std::size_t()> columns) { columns_ = std::move(columns); }

    const std::vector<std::string>& statuses() const { return statuses_; }
    const std::vector<std::string>& messages() const { return messages_; }
    const std::string& reason() const { return reason_; }
    const std::string& failed() const { return failed_; }
    const std::vector<std::string>& warnings() const { return warnings_; }
    // What the reader identified itself as (possibly the empty text); nullopt when it was not
    // asked or did not answer.
    const std::optional<std::string>& identification() const { return identification_; }

private:
    std::ostream* echo_;
    std::ostream* progress_;
    std::ostream* warningStream_;
    bool barOpen_ = false;
    bool transient_ = false;
    bool barShown_ = false;  // a transient bar is on the terminal's line
    std::size_t drawnCells_ = 0;
    std::size_t drawnTotal_ = 0;
    std::size_t drawnLength_ = 0;  // the characters of the line drawn last
    std::string readerName_;
    std::vector<std::string> statuses_;
    std::vector<std::string> messages_;
    std::string reason_;
    std::string failed_;
    std::vector<std::string> warnings_;
    std::optional<std::string> identification_;
    std::string labelBefore_;
    std::string labelName_;
    std::string labelAfter_;
    std::function<std::size_t()> columns_;
};

}  // namespace orvane::cli
