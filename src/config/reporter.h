// How a command tells the operator what happened. Front ends implement it: the window shows
// a status line and message boxes, the CLI prints, tests record.
//
// Threads: a command calls its Reporter on the thread it runs on (the window's worker thread,
// the CLI's main thread), one call at a time and in the order the texts must appear. An
// implementation that shows them on another thread hands them over in that order.
#pragma once

#include <cstddef>
#include <string>

namespace orvane::config {

class Reporter {
public:
    virtual ~Reporter() = default;
    // Replaces the status-line text. May hold CR LF (two lines).
    virtual void SetStatus(const std::string& text) = 0;
    // A modal message (caption "Message", OK only, no icon). Returns once the operator has
    // closed it; the command goes on only then.
    virtual void ShowMessage(const std::string& text) = 0;
    // Script writes sent so far of the total the run will send; called before the first
    // and after each write.
    virtual void Progress(std::size_t done, std::size_t total) { (void)done; (void)total; }
    // Why the command failed, in words beside its status text (e.g. "reader gone
    // (/dev/hidraw0)"); called after the failure's status text and before its message.
    virtual void SetReason(const std::string& text) { (void)text; }
    // What failed, in words, when the status line does not say it: it keeps the reader's
    // identification when ScriptBegin (with no script write after it), the default script
    // write or ScriptEnd went unacknowledged (kTextScriptEndNotAcknowledged, status_texts.h).
    // Called before SetReason. The window shows the status line; an outcome line of one row
    // per reader names this instead.
    virtual void Failed(const std::string& text) { (void)text; }
    // Something the operator should know about an outcome, e.g. that a reader which never
    // acknowledged ScriptBegin may still hold an earlier script.
    virtual void Warn(const std::string& text) { (void)text; }
    // The identification text the reader answered ReadIdent with (the configuration run's
    // first exchange), as soon as it answered; never called when it did not.
    virtual void Identified(const std::string& text) { (void)text; }
};

}  // namespace orvane::config
