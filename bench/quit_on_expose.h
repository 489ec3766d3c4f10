// Ends a window start-up measurement: once the first top-level window has been exposed and
// its expose event handled (so the window has painted once), every event loop is left and the
// program returns normally, so callgrind and a wall clock see the same whole start-up.
//
// It also marks the part from the window's show (its loop's start: exec shows it) to that
// expose: under callgrind the counters are zeroed at the show and dumped at the expose (a part
// of its own in the callgrind output, "exec-to-mapped"), and the wall time between them is
// printed on stderr as "exec-to-mapped: N us".
#pragma once

#include <valgrind/callgrind.h>

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <chrono>
#include <cstdio>

namespace orvane::bench {

class QuitOnFirstExpose : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (!shown_ && event->type() == QEvent::Show) {
            auto* widget = qobject_cast<QWidget*>(watched);
            if (widget != nullptr && widget->isWindow()) {
                shown_ = true;
                CALLGRIND_DUMP_STATS_AT("start-to-exec");
                showTime_ = std::chrono::steady_clock::now();
            }
            return false;
        }
        if (!armed_ || event->type() != QEvent::Expose) return false;
        auto* window = qobject_cast<QWindow*>(watched);
        if (window == nullptr || window->parent() != nullptr) return false;
        armed_ = false;
        // A zero timer fires after the expose event has been handled, i.e. after the paint.
        QTimer::singleShot(0, [this] {
            CALLGRIND_DUMP_STATS_AT("exec-to-mapped");
            const auto us = std::chrono::duration_cast<std::chrono::microseconds>(
                std::chrono::steady_clock::now() - showTime_);
            std::fprintf(stderr, "exec-to-mapped: %lld us\n", static_cast<long long>(us.count()));
        });
        // exit() rather than quit(): the window runs its own loop (QDialog::exec), which
        // quit() would not end.
        QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
        return false;
    }

private:
    bool shown_ = false;
    bool armed_ = true;
    std::chrono::steady_clock::time_point showTime_;
};

}  // namespace orvane::bench
