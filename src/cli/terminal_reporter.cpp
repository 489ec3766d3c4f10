/*
 * Prints each report on the streams it was given and records the texts even when their stream is
 * null. Before printing, the text methods call EndBar, which closes an unfinished bar with a line
 * break or wipes a transient one. Progress leaves behind the state that EndBar and ClearBar use to
 * know what is on the terminal.
 */
#include "cli/terminal_reporter.h"

#include <algorithm>
#include <ostream>

#include "cli/text_output.h"

namespace orvane::cli {

namespace {

constexpr std::size_t kBarWidth = 30;

}  // namespace

TerminalReporter::TerminalReporter(std::ostream* echo, std::ostream* progress,
                                   std::ostream* warnings)
    : echo_(echo), progress_(progress), warningStream_(warnings) {}

void TerminalReporter::ClearBar() {
    if (barShown_ && progress_ != nullptr) {
        // Blanks the width of the finished bar, the widest its count gets: after "3/10" it covers
        // the room "10/10" would need.
        const std::size_t drawn =
            barLabel_.size() + ProgressBar(drawnTotal_, drawnTotal_, kBarWidth).size();
        *progress_ << '\r' << std::string(drawn, ' ') << '\r';
        progress_->flush();
    }
    barShown_ = false;
    barOpen_ = false;
}

void TerminalReporter::EndBar() {
    if (transient_) {
        ClearBar();
        return;
    }
    if (barOpen_ && progress_ != nullptr) {
        *progress_ << '\n';
        progress_->flush();
    }
    barOpen_ = false;
}

void TerminalReporter::SetStatus(const std::string& text) {
    if (echo_ != nullptr) {
        // Two lines only when the first is what the run showed before (or the reader's name).
        std::vector<std::string> heads = statuses_;
        heads.push_back(readerName_);
        EndBar();
        for (const std::string& line : StatusLines(text, &heads)) {
            *echo_ << EscapeName(line) << '\n';
        }
        echo_->flush();
    }
    statuses_.push_back(text);
}

void TerminalReporter::ShowMessage(const std::string& text) {
    messages_.push_back(text);
    if (echo_ == nullptr) return;
    EndBar();
    *echo_ << "Message: " << EscapeName(text) << '\n';
    echo_->flush();
}

void TerminalReporter::SetReason(const std::string& text) {
    reason_ = text;
    if (echo_ == nullptr) return;
    EndBar();
    *echo_ << "reason: " << EscapeName(text) << '\n';
    echo_->flush();
}

void TerminalReporter::Warn(const std::string& text) {
    warnings_.push_back(text);
    if (warningStream_ == nullptr) return;
    EndBar();
    *warningStream_ << "warning: " << EscapeName(text) << '\n';
    warningStream_->flush();
}

void TerminalReporter::Progress(std::size_t done, std::size_t total) {
    if (progress_ == nullptr || total == 0) return;
    const std::size_t cells = std::min(done, total) * kBarWidth / total;
    // A different total starts a new bar, drawn at once even if its cell count equals the last one
    // drawn.
    const bool first = !barOpen_ || total != drawnTotal_;
    const bool last = done >= total;
    // With 100 writes, 4 to 6 all fill one cell (4 * 30 / 100 = 1), so 5 and 6 draw nothing.
    if (!first && !last && cells == drawnCells_) return;
    *progress_ << '\r' << barLabel_ << ProgressBar(done, total, kBarWidth);
    drawnCells_ = cells;
    drawnTotal_ = total;
    barOpen_ = !last;
    // A full transient bar gets no line break and stays on the line, so ClearBar must still find
    // it after barOpen_ is false.
    barShown_ = transient_;
    if (last && !transient_) *progress_ << '\n';
    progress_->flush();
}

}  // namespace orvane::cli
