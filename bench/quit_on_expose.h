// Ends a window start-up measurement: once the first top-level window has been exposed and
// its expose event handled (so the window has painted once), every event loop is left and the
// program returns normally, so callgrind and a wall clock see the same whole start-up.
#pragma once

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QTimer>
#include <QWindow>

namespace orvane::bench {

class QuitOnFirstExpose : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (!armed_ || event->type() != QEvent::Expose) return false;
        auto* window = qobject_cast<QWindow*>(watched);
        if (window == nullptr || window->parent() != nullptr) return false;
        armed_ = false;
        // A zero timer fires after the expose event has been handled, i.e. after the paint.
        // exit() rather than quit(): the window runs its own loop (QDialog::exec), which
        // quit() would not end.
        QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
        return false;
    }

private:
    bool armed_ = true;
};

}  // namespace orvane::bench
