/*
 * Records what a run reports about one reader and, where streams were given, shows it as it
 * happens. Statuses, messages, the reason and warnings are stored even when nothing is printed, so
 * the caller can build its result from them afterwards. A progress bar shares the terminal with
 * these texts: Progress redraws one line in place, and a text about to be printed calls EndBar
 * first so that it starts on a clean line. A transient bar is wiped; a lasting one is closed with
 * a newline.
 */
#include "cli/terminal_reporter.h"

#include <algorithm>
#include <ostream>
#include <string_view>

#include "cli/text_output.h"

namespace orvane::cli {

namespace {

constexpr std::size_t kBarWidth = 30;
constexpr std::size_t kNarrowestBar = 5;
constexpr std::string_view kCut = "...";

// `name` cut to at most `room` characters, ending in "..."; never inside a \xNN escape.
std::string CutName(const std::string& name, std::size_t room) {
    if (name.size() <= room) return name;
    // Needs `room` of at least 3, or the subtraction wraps around; Progress passes 4 or more. With
    // room 10, keep is 7; a backslash at 5 moves the cut back to 5, while an escape starting at 3
    // ends just before 7 and stays whole.
    std::size_t keep = room - kCut.size();
    const std::size_t escape = name.rfind('\\', keep);
    if (escape != std::string::npos && keep - escape < 4) keep = escape;
    return name.substr(0, keep) + std::string(kCut);
}

}  // namespace

void TerminalReporter::SetBarLabel(std::string before, std::string name, std::string after) {
    labelBefore_ = std::move(before);
    labelName_ = std::move(name);
    labelAfter_ = std::move(after);
}

TerminalReporter::TerminalReporter(std::ostream* echo, std::ostream* progress,
                                   std::ostream* warnings)
    : echo_(echo), progress_(progress), warningStream_(warnings) {}

void TerminalReporter::ClearBar() {
    // barShown_ is separate from barOpen_ because a full transient bar is no longer open but still
    // on screen.
    if (barShown_ && progress_ != nullptr) {
        *progress_ << '\r' << std::string(drawnLength_, ' ') << '\r';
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
    // A lasting bar that reached its total has already written its newline and is not open, so no
    // blank line follows.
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
        // `heads` is built before `text` is stored, so a status is not compared with itself.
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
    // Done is capped at total: 50 of 200 gives 50 * 30 / 200 = 7 cells. Calls that leave the cell
    // count unchanged are skipped below, except the first and last.
    const std::size_t cells = std::min(done, total) * kBarWidth / total;
    const bool first = !barOpen_ || total != drawnTotal_;
    const bool last = done >= total;
    if (!first && !last && cells == drawnCells_) return;
    // One character short of the terminal's width: a line that fills it wraps on some.
    const std::size_t columns = columns_ ? columns_() : 0;
    // An unknown width (0) means no limit; 80 columns leave 79.
    const std::size_t room = columns > 1 ? columns - 1 : std::string::npos;
    std::size_t barWidth = kBarWidth;
    std::string bar = ProgressBar(done, total, barWidth);
    if (bar.size() > room) {
        // The inner min keeps the unsigned subtraction from wrapping: 6 characters too many give
        // 24 cells, 31 too many give 0, raised to 5.
        barWidth = std::max(kNarrowestBar, kBarWidth - std::min(kBarWidth, bar.size() - room));
        bar = ProgressBar(done, total, barWidth);
    }
    std::string label = labelBefore_ + labelName_ + labelAfter_;
    if (label.size() + bar.size() > room) {
        const std::size_t fixed = labelBefore_.size() + labelAfter_.size() + bar.size();
        // The name needs room for one character plus "...". With room 79, fixed 70 leaves it 9;
        // fixed 76 drops the whole label.
        label = fixed + kCut.size() + 1 <= room
                    ? labelBefore_ + CutName(labelName_, room - fixed) + labelAfter_
                    : std::string();
    }
    *progress_ << '\r' << label << bar;
    if (label.size() + bar.size() < drawnLength_) {
        // What a longer line drew before is wiped, and the cursor goes back to the line's end.
        const std::size_t left = drawnLength_ - label.size() - bar.size();
        *progress_ << std::string(left, ' ') << std::string(left, '\b');
    }
    // Keeps the longest length drawn, so ClearBar's blanks cover every earlier draw.
    drawnLength_ = std::max(drawnLength_, label.size() + bar.size());
    drawnCells_ = cells;
    drawnTotal_ = total;
    barOpen_ = !last;
    barShown_ = transient_;
    if (last && !transient_) *progress_ << '\n';
    progress_->flush();
}

}  // namespace orvane::cli
