// The commands a front end runs against a reader: the configuration run (LoadConfig) and the
// key interval command (SetTime). Both select the reader, exchange, and release the link in
// every outcome, reporting through a Reporter in the system's own texts.
#pragma once

#include <cstdint>
#include <string>

#include "config/key_interval.h"
#include "config/reporter.h"
#include "config/script_reader.h"
#include "config/status_texts.h"
#include "link/device_link.h"
#include "link/reader_query.h"

namespace orvane::config {

// Which reader a command addresses (link/reader_query.h resolves what the operator asked for).
using DeviceSelector = link::DeviceSelector;

enum class RunOutcome {
    Success,      // ScriptEnd (or SetKeyInterval) succeeded
    LinkFailure,  // an exchange failed: reader, link or selection
    ScriptError,  // the script could not be read or is invalid; nothing was sent
    Interrupted,  // the operator stopped it between two exchanges (DeviceLink's interrupt check)
};

// The configuration run. `scriptPath` empty: the default script write instead of a script.
// The script is read and checked whole first; a bad one sends nothing, puts what is wrong
// (naming the line) in the status line and shows "Config Failure!"; a loadable one's warnings
// go to Reporter::Warn before the first request. A failure's reason goes
// to Reporter::SetReason. An interrupted run sends no ScriptEnd (it would close a partial
// script as if whole), shows no message and says in the status line what the reader holds.
RunOutcome RunConfiguration(link::DeviceLink& link, const DeviceSelector& selector,
                            const std::string& scriptPath, Reporter& reporter);

// The same with a script already read and checked (`script` null: the default script write),
// for front ends that show a script's warnings first or read it from elsewhere than a file.
RunOutcome RunConfiguration(link::DeviceLink& link, const DeviceSelector& selector,
                            const ScriptCheck* script, Reporter& reporter);

// "Interrupted after write 3 of 10: the reader holds an unfinished script; load it again."
std::string InterruptedRunText(bool scriptBegun, std::size_t writesDone, std::size_t writesTotal);
inline constexpr const char* kTextInterruptedNothingSent =
    "Interrupted: nothing was sent to the reader.";
inline constexpr const char* kWarningScriptBeginUnacknowledged =
    "the reader did not acknowledge ScriptBegin; it may still hold data of an earlier script";
inline constexpr const char* kWarningScriptBeginNotSent =
    "the reader did not answer ReadIdent, so ScriptBegin was not sent; it may still hold data "
    "of an earlier script";

// The commands a reader can be given.
enum class ReaderCommand { SetKeyInterval, Configure };

// What a command reports for a reader discovery found but could not open: the command's
// failure texts, with the reason, exactly as if it had run and failed at its selection, so a
// reader that was never opened reads like any other that failed.
RunOutcome ReportUnopenedReader(ReaderCommand command, const link::LinkFailure& failure,
                                Reporter& reporter);

// The key interval command: one SetKeyInterval with `interval`, then "Set Time Success!" or
// "Set Time Failure!" in the status line.
RunOutcome SetKeyIntervalCommand(link::DeviceLink& link, const DeviceSelector& selector,
                                 KeyInterval interval, Reporter& reporter);

}  // namespace orvane::config
