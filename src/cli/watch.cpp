#include "cli/watch.h"

#include <algorithm>
#include <ctime>
#include <map>
#include <mutex>
#include <ostream>
#include <set>
#include <sstream>
#include <utility>

#include "cli/exit_status.h"
#include "cli/json_output.h"
#include "cli/output.h"
#include "cli/terminal_reporter.h"
#include "cli/text_output.h"
#include "config/configuration_run.h"
#include "emulator/emulated_bus.h"
#include "link/serial_link.h"
#include "platform/null_backends.h"
#include "platform/system.h"

namespace orvane::cli {

namespace {

using Clock = common::Clock;

// What the loop knows about a path attached at the latest look.
struct Seen {
    bool handled = false;        // configured, failed, or there before the start
    Clock::TimePoint firstSeen;  // while not handled: when it appeared unopened
    std::uint64_t order = 0;     // readers are taken in the order they came
};

void RehearseOneReader(const WatchOptions& options);

class Watcher {
public:
    Watcher(link::DeviceLink& link, platform::HotplugMonitor& monitor, const WatchOptions& options,
            const WatchIo& io)
        : link_(link), monitor_(monitor), options_(options), io_(io) {}

    // `rehearse`: before the first wait, rehearse an announced reader (RehearseOneReader).
    // After the first look, so readers plugged in meanwhile are announced, not found there.
    WatchSummary Run(bool rehearse) {
        Refresh();
        if (!options_.existing) {
            // Every reader there at the start, whether or not the table had room for it.
            for (auto& [path, seen] : seen_) seen.handled = true;
        }
        if (rehearse) RehearseOneReader(options_);
        while (!Done()) {
            const bool acted = HandleNew();
            if (Done()) break;
            if (acted) {
                // Readers may have come (or gone and come back) while one was configured.
                monitor_.Wait(std::chrono::milliseconds(0));
                Look();
                continue;
            }
            const bool pending = std::any_of(seen_.begin(), seen_.end(),
                                             [](const auto& s) { return !s.second.handled; });
            ShowWaiting();
            const bool changed = monitor_.Wait(
                pending ? std::min(options_.openRetry, options_.waitSlice) : options_.waitSlice);
            if (changed || pending) Look();
        }
        EndWaiting();
        summary_.status = summary_.interrupted ? io_.interruption()
                          : summary_.failed > 0 || summary_.logFailed || summary_.outputGone
                              ? kExitFailure
                              : kExitOk;
        return summary_;
    }

private:
    bool Done() {
        if (!summary_.interrupted && io_.interruption() != 0) summary_.interrupted = true;
        return summary_.interrupted || summary_.logFailed || summary_.outputGone ||
               (options_.count != 0 && summary_.configured + summary_.failed >= options_.count);
    }

    // What came and went since the previous look: from the monitor's events where they name
    // the interfaces (nothing else is looked at then: other vendors' devices and the readers'
    // keyboards are passed over by their IDs), otherwise from a fresh discovery.
    void Look() {
        // A path removed since the previous look is a new attachment if it comes back.
        for (const std::string& path : monitor_.Removed()) seen_.erase(path);
        const std::optional<std::vector<platform::AddedInterface>> added = monitor_.Added();
        if (!added) {
            Refresh();
            return;
        }
        for (const platform::AddedInterface& interface : *added) {
            // A path still attached (there at the start, its event queued meanwhile) stays
            // as it is: only its removal makes it new.
            if (interface.productId == link::kReaderProductId) {
                seen_.try_emplace(interface.path, Seen{false, io_.clock->now(), nextOrder_++});
            }
        }
    }

    // A fresh discovery: paths no longer attached are forgotten.
    void Refresh() {
        link_.RefreshDevices();
        tableFresh_ = true;
        std::vector<std::string> present;
        const link::DeviceTable& table = link_.table();
        for (std::uint32_t i = 0; i < table.count; ++i) present.push_back(table.entries[i].path);
        for (const link::UnopenedReader& reader : link_.unopened()) present.push_back(reader.path);
        for (const std::string& path : link_.pathsBeyondTable()) present.push_back(path);
        const std::set<std::string> attached(present.begin(), present.end());
        for (auto it = seen_.begin(); it != seen_.end();) {
            it = attached.count(it->first) == 0 ? seen_.erase(it) : std::next(it);
        }
        const Clock::TimePoint now = io_.clock->now();
        for (const std::string& path : present) {
            if (seen_.count(path) == 0) seen_.emplace(path, Seen{false, now, nextOrder_++});
        }
    }

    // Configures every new reader, in the order they came, and gives up on new ones that could
    // not be opened within the grace. True when it did anything.
    bool HandleNew() {
        std::vector<std::pair<std::uint64_t, std::string>> pending;
        for (const auto& [path, seen] : seen_) {
            if (!seen.handled) pending.emplace_back(seen.order, path);
        }
        std::sort(pending.begin(), pending.end());
        bool acted = false;
        for (const auto& [order, path] : pending) {
            if (Done()) break;
            acted = HandleOne(path) || acted;
        }
        // What the table shows is of this pass only: a reader still pending is looked at again.
        tableFresh_ = false;
        return acted;
    }

    // A new reader: from the table of a discovery just made, else looked at alone (opened
    // once, for the command that follows). True when it was configured or given up on.
    bool HandleOne(const std::string& path) {
        Seen& seen = seen_[path];
        if (tableFresh_) {
            const link::DeviceTable& table = link_.table();
            for (std::uint32_t i = 0; i < table.count; ++i) {
                if (table.entries[i].path != path) continue;
                seen.handled = true;
                Configure(i);
                return true;
            }
            for (const link::UnopenedReader& reader : link_.unopened()) {
                if (reader.path == path) return GiveUpAfterGrace(seen, reader);
            }
        }
        link_.DiscoverPath(path);
        tableFresh_ = false;
        if (link_.table().count == 1) {
            seen.handled = true;
            Configure(0);
            return true;
        }
        if (!link_.unopened().empty()) return GiveUpAfterGrace(seen, link_.unopened().front());
        // No reader there (gone again, or another device with the reader's product ID).
        seen_.erase(path);
        return false;
    }

    // A reader that cannot be opened yet (its node's permissions not set yet) is tried again
    // until the grace has passed since it came; then it counts as failed.
    bool GiveUpAfterGrace(Seen& seen, const link::UnopenedReader& reader) {
        if (io_.clock->now() - seen.firstSeen < options_.openGrace) return false;
        seen.handled = true;
        GiveUp(reader);
        return true;
    }

    // The reader's first command (SetKeyInterval, or else the configuration run).
    config::ReaderCommand FirstCommand() const {
        return options_.interval ? config::ReaderCommand::SetKeyInterval
                                 : config::ReaderCommand::Configure;
    }

    // A reader that never opened: its row has the shape of every other failure.
    void GiveUp(const link::UnopenedReader& reader) {
        TerminalReporter reporter(nullptr, nullptr, nullptr);
        WatchRecord record;
        record.result.name = reader.name;
        record.result.path = reader.path;
        record.result.outcome =
            config::ReportUnopenedReader(FirstCommand(), reader.failure, reporter);
        Record(record, reporter);
        if (reader.failure.reason == link::FailureReason::AccessDenied) {
            record.result.warnings.push_back(platform::AccessHint());
        }
        Finish(std::move(record));
    }

    void Configure(std::uint32_t index) {
        const link::DeviceEntry& entry = link_.table().entries[index];
        WatchRecord record;
        record.result.index = index;
        record.result.name = entry.name;
        record.result.path = entry.path;
        EndWaiting();
        TerminalReporter reporter(nullptr, io_.waiting, nullptr);
        reporter.SetReaderName(entry.name);
        reporter.SetTransientBar(true);
        reporter.SetBarLabel("Configuring ", EscapeName(entry.name),
                             " (" + EscapeName(entry.path) + ") ");
        reporter.SetColumns(io_.columns);
        if (io_.tracePrefix != nullptr) *io_.tracePrefix = EscapeName(entry.path) + ": ";
        const auto selector = config::DeviceSelector::ByIndex(index);
        config::RunOutcome outcome = config::RunOutcome::Success;
        if (options_.interval) {
            outcome = config::SetKeyIntervalCommand(link_, selector, *options_.interval, reporter);
        }
        if (outcome == config::RunOutcome::Success && options_.load) {
            outcome = config::RunConfiguration(link_, selector, options_.script, reporter);
        }
        if (io_.tracePrefix != nullptr) io_.tracePrefix->clear();
        reporter.EndBar();
        record.result.outcome = outcome;
        Record(record, reporter);
        Finish(std::move(record));
    }

    static void Record(WatchRecord& record, const TerminalReporter& reporter) {
        record.identification = reporter.identification();
        record.result.statuses = reporter.statuses();
        record.result.messages = reporter.messages();
        record.result.reason = reporter.reason();
        record.result.warnings = reporter.warnings();
        record.result.failed = reporter.failed();
    }

    void Finish(WatchRecord record) {
        record.time = io_.timestamp();
        const bool interrupted = record.result.outcome == config::RunOutcome::Interrupted;
        if (interrupted) summary_.interrupted = true;
        record.exitCode = interrupted ? io_.interruption() : ExitStatusFor(record.result.outcome);
        if (record.result.outcome == config::RunOutcome::Success) {
            ++summary_.configured;
        } else {
            ++summary_.failed;
        }
        const std::string jsonLine = DumpJsonLine(WatchRecordJson(record));
        EndWaiting();
        *io_.out << (options_.json ? jsonLine : FormatWatchLine(record)) << '\n';
        io_.out->flush();
        if (!options_.json) {
            for (const std::string& warning : record.result.warnings) {
                Say(EscapeName(record.result.path) + ": warning: " + EscapeName(warning));
            }
        }
        // The record is stored even when nobody reads the output any more.
        if (io_.log != nullptr) {
            std::string error;
            if (!io_.log->Append(jsonLine, error)) {
                Say("orvane-cli: the log lost a record, so watch stops: " + EscapeName(error));
                summary_.logFailed = true;
            }
        }
        if (OutputGone(*io_.out)) summary_.outputGone = true;
    }

    void Say(const std::string& line) {
        EndWaiting();
        if (io_.errors != nullptr) *io_.errors << line << '\n' << std::flush;
    }

    void ShowWaiting() {
        if (io_.waiting == nullptr) return;
        const std::string text = "Waiting for readers... " + std::to_string(summary_.configured) +
                                 " configured, " + std::to_string(summary_.failed) + " failed";
        if (waitingShown_ && text == waitingText_) return;
        *io_.waiting << '\r' << text << "\033[K" << std::flush;
        waitingShown_ = true;
        waitingText_ = text;
    }

    // Clears the waiting line, so other output starts on a clean line.
    void EndWaiting() {
        if (!waitingShown_) return;
        *io_.waiting << "\r\033[K" << std::flush;
        waitingShown_ = false;
    }

    link::DeviceLink& link_;
    platform::HotplugMonitor& monitor_;
    const WatchOptions& options_;
    const WatchIo& io_;
    std::map<std::string, Seen> seen_;
    std::uint64_t nextOrder_ = 0;
    // The table is the latest full discovery's, made in this pass of HandleNew.
    bool tableFresh_ = false;
    WatchSummary summary_;
    bool waitingShown_ = false;
    std::string waitingText_;
};

// Announces one reader once, as a reader unplugged and plugged in again is announced; a second
// wait means the run did not end with that reader, and ends it (exhausted()).
class OneArrival final : public platform::HotplugMonitor {
public:
    explicit OneArrival(platform::AddedInterface reader) : reader_(std::move(reader)) {}

    bool Wait(std::chrono::milliseconds) override {
        exhausted_ = told_;
        told_ = true;
        return !exhausted_;
    }
    std::vector<std::string> Removed() override {
        return std::exchange(removalTold_, true) ? std::vector<std::string>()
                                                 : std::vector<std::string>{reader_.path};
    }
    std::optional<std::vector<platform::AddedInterface>> Added() override {
        return std::exchange(additionTold_, true) ? std::vector<platform::AddedInterface>()
                                                  : std::vector<platform::AddedInterface>{reader_};
    }
    bool exhausted() const { return exhausted_; }

private:
    platform::AddedInterface reader_;
    bool told_ = false;
    bool removalTold_ = false;
    bool additionTold_ = false;
    bool exhausted_ = false;
};

// Runs the path an announced reader takes (the look, the discovery of its path, its commands,
// its record) once against a virtual reader, showing and logging nothing, so that the code is
// loaded and ready before the station first waits: the first reader plugged in is configured
// as quickly as the next. (Under emulation, each process translates its code on first use.)
void RehearseOneReader(const WatchOptions& options) {
    emulator::EmulatedBus bus;
    const emulator::VirtualDeviceConfig& reader = bus.Add({}).config();
    link::CxComm serial(std::make_unique<platform::NoSerialPort>());
    link::DeviceLink link(bus, serial);
    OneArrival monitor({reader.path, reader.vendorId, reader.productId});
    WatchOptions rehearsal = options;
    rehearsal.existing = false;
    rehearsal.count = 1;
    std::ostringstream out;
    WatchIo io;
    io.out = &out;
    io.interruption = [&monitor] { return monitor.exhausted() ? kExitFailure : 0; };
    io.timestamp = [] { return std::string(); };
    Watcher(link, monitor, rehearsal, io).Run(false);
}

}  // namespace

WatchSummary RunWatch(link::DeviceLink& link, platform::HotplugMonitor& monitor,
                      const WatchOptions& options, const WatchIo& io) {
    return Watcher(link, monitor, options, io).Run(true);
}

std::string StopReason(const WatchSummary& summary) {
    if (summary.interrupted) return "interrupted";
    if (summary.logFailed) return "the log could not keep a record";
    if (summary.outputGone) return "the output went away";
    const std::uint32_t handled = summary.configured + summary.failed;
    return std::to_string(handled) + (handled == 1 ? " reader handled" : " readers handled");
}

bool StoppedByCount(const WatchSummary& summary) {
    return !summary.interrupted && !summary.logFailed && !summary.outputGone;
}

std::string FormatWatchLine(const WatchRecord& record) {
    return EscapeName(record.time) + '\t' + EscapeName(record.result.path) + '\t' +
           EscapeName(record.result.name) + '\t' +
           EscapeName(record.identification.value_or(std::string())) + '\t' +
           EscapeName(OutcomeText(record.result)) + '\t' + EscapeName(record.result.reason);
}

std::string Iso8601LocalTime(std::chrono::system_clock::time_point time) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(time);
    const auto millis =
        std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count() %
        1000;
    std::tm local{};
    std::tm utc{};
    {
        // std::localtime and std::gmtime share one buffer in the whole process.
        static std::mutex mutex;
        const std::lock_guard lock(mutex);
        const std::tm* converted = std::localtime(&seconds);
        if (converted == nullptr) return {};
        local = *converted;
        converted = std::gmtime(&seconds);
        if (converted == nullptr) return {};
        utc = *converted;
    }
    char date[32] = {};
    if (std::strftime(date, sizeof date, "%Y-%m-%dT%H:%M:%S", &local) == 0) return {};
    // The offset from the two broken-down times of one instant, not strftime's %z: Windows' C
    // runtime writes the zone's name there. The dates differ by one day at most.
    const int days = local.tm_year != utc.tm_year ? (local.tm_year > utc.tm_year ? 1 : -1)
                                                  : local.tm_yday - utc.tm_yday;
    const int offset =
        days * 24 * 60 + (local.tm_hour - utc.tm_hour) * 60 + (local.tm_min - utc.tm_min);
    const int magnitude = offset < 0 ? -offset : offset;
    char whole[64] = {};
    // ISO 8601's extended form: +hh:mm.
    std::snprintf(whole, sizeof whole, "%s.%03d%c%02d:%02d", date,
                  static_cast<int>(millis < 0 ? millis + 1000 : millis), offset < 0 ? '-' : '+',
                  magnitude / 60, magnitude % 60);
    return whole;
}

}  // namespace orvane::cli
