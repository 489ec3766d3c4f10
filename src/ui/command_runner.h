// Runs one core command at a time on a worker thread, so a slow or silent reader never
// freezes the window, and hands what the command reports to the GUI thread in the order it
// was reported: status texts and progress are queued, a message blocks the worker until the
// GUI thread has shown it (the command goes on only once the operator closed the box).
#pragma once

#include <QObject>
#include <QString>
#include <functional>

#include "config/reporter.h"

class QThread;

namespace orvane::ui {

class CommandRunner final : public QObject {
    Q_OBJECT

public:
    explicit CommandRunner(QObject* parent = nullptr);
    // Waits for a command still running, answering its messages without showing them.
    ~CommandRunner() override;

    // True from Start until finished() has been emitted.
    bool IsBusy() const { return m_worker != nullptr; }

    // Runs `command` on a worker thread. Ignored while a command runs. Must be called on the
    // thread this object lives on, which then receives every signal.
    void Start(std::function<void(config::Reporter&)> command);

    // From now on messages of the running command are answered without emitting message():
    // nobody is there to read them (the window is closing).
    void SilenceMessages() { m_silent = true; }

Q_SIGNALS:
    void status(const QString& text);
    void progress(qint64 done, qint64 total);
    // Why the command failed, and what the operator should know about its outcome.
    void reason(const QString& text);
    void warning(const QString& text);
    // The worker waits until every receiver has returned.
    void message(const QString& text);
    // The command has ended and its thread is gone.
    void finished();

private:
    class WorkerReporter;

    void OnWorkerFinished();

    QThread* m_worker = nullptr;
    bool m_silent = false;
};

// Text from the core: its own ASCII texts, and identification text from the reader, which may
// be UTF-8 or any single-byte encoding; bytes that are no UTF-8 show as Latin-1.
QString FromCore(const std::string& text);

}  // namespace orvane::ui
