// The busy wait: how a command waits for a reader (or a serial port) that another command, in
// this or another process, holds. It asks again every kBusyRetry until the busy wait is spent,
// on the link's clock, and an interruption ends it at once.
#include <algorithm>

#include "link/device_link.h"

namespace orvane::link {

LinkFailure DeviceLink::AcquireLock(const std::string& path) {
    const auto start = clock_->now();
    for (;;) {
        if (Interrupted()) return {FailureReason::Interrupted, {}};
        platform::LockResult taken = bus_.lock(path);
        if (taken.lock) {
            lock_ = std::move(taken.lock);
            return {};
        }
        if (taken.error != platform::OpenErrorKind::Busy) {
            return FailureFromOpenError(taken.error, std::move(taken.message));
        }
        if (!PauseWhileBusy(start)) {
            return {FailureReason::ReaderBusy,
                    taken.holder.empty() ? path : path + ", held by " + taken.holder};
        }
    }
}

bool DeviceLink::PauseWhileBusy(common::Clock::TimePoint start) {
    const auto waited =
        std::chrono::duration_cast<std::chrono::milliseconds>(clock_->now() - start);
    if (waited >= busyWait_) return false;
    clock_->sleepFor(std::min(kBusyRetry, busyWait_ - waited));
    return true;
}

LinkFailure DeviceLink::OpenSerialPort(const std::string& name) {
    serial_.SetPortName(name);
    const auto start = clock_->now();
    lastFailure_ = {};
    for (;;) {
        if (Interrupted()) {
            lastFailure_ = {FailureReason::Interrupted, {}};
            break;
        }
        if (serial_.OpenPort() == 1) {
            if (serial_.SetupPort() != 1) {
                lastFailure_ = {FailureReason::SerialPortError,
                                name + ": cannot set up the port: " + serial_.Port().lastError()};
                serial_.ClosePort();
            }
            break;
        }
        const platform::OpenErrorKind kind = serial_.Port().openError();
        if (kind != platform::OpenErrorKind::Busy || !PauseWhileBusy(start)) {
            const std::string why = serial_.Port().lastError();
            lastFailure_ = kind == platform::OpenErrorKind::Busy ||
                                   kind == platform::OpenErrorKind::PermissionDenied
                               ? FailureFromOpenError(kind, why)
                               : LinkFailure{FailureReason::SerialPortError, why};
            break;
        }
    }
    selectionFailure_ = lastFailure_;
    return lastFailure_;
}

}  // namespace orvane::link
