#include "ui/command_runner.h"

#include <QEventLoop>
#include <QStringDecoder>
#include <QThread>

namespace orvane::ui {

QString FromCore(const std::string& text) {
    const QByteArray bytes(text.data(), static_cast<qsizetype>(text.size()));
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString decoded = utf8.decode(bytes);
    return utf8.hasError() ? QString::fromLatin1(bytes) : decoded;
}

// Queued and blocking calls go through the same event queue of the runner's thread, so the
// texts arrive in the order the core reported them.
class CommandRunner::WorkerReporter final : public config::Reporter {
public:
    explicit WorkerReporter(CommandRunner* runner) : runner_(runner) {}

    void SetStatus(const std::string& text) override {
        QMetaObject::invokeMethod(
            runner_, [r = runner_, t = FromCore(text)] { Q_EMIT r->status(t); },
            Qt::QueuedConnection);
    }
    void ShowMessage(const std::string& text) override {
        QMetaObject::invokeMethod(
            runner_,
            [r = runner_, t = FromCore(text)] {
                if (!r->m_silent)
                    Q_EMIT r->message(t);
            },
            Qt::BlockingQueuedConnection);
    }
    void Progress(std::size_t done, std::size_t total) override {
        QMetaObject::invokeMethod(
            runner_,
            [r = runner_, d = static_cast<qint64>(done), n = static_cast<qint64>(total)] {
                Q_EMIT r->progress(d, n);
            },
            Qt::QueuedConnection);
    }

    void SetReason(const std::string& text) override {
        QMetaObject::invokeMethod(
            runner_, [r = runner_, t = FromCore(text)] { Q_EMIT r->reason(t); },
            Qt::QueuedConnection);
    }
    void Warn(const std::string& text) override {
        QMetaObject::invokeMethod(
            runner_, [r = runner_, t = FromCore(text)] { Q_EMIT r->warning(t); },
            Qt::QueuedConnection);
    }

private:
    CommandRunner* runner_;
};

CommandRunner::CommandRunner(QObject* parent) : QObject(parent) {}

CommandRunner::~CommandRunner() {
    if (m_worker == nullptr)
        return;
    // The worker may be blocked on a message call into this thread: keep answering them (in
    // silence) until it has ended, instead of waiting on it outright and deadlocking.
    m_silent = true;
    m_worker->disconnect(this);
    QEventLoop loop;
    connect(m_worker, &QThread::finished, &loop, &QEventLoop::quit);
    if (!m_worker->isFinished())
        loop.exec();
    m_worker->wait();
    delete m_worker;
}

void CommandRunner::Start(std::function<void(config::Reporter&)> command) {
    if (IsBusy())
        return;
    m_silent = false;
    m_worker = QThread::create([this, command = std::move(command)] {
        WorkerReporter reporter(this);
        command(reporter);
    });
    connect(m_worker, &QThread::finished, this, &CommandRunner::OnWorkerFinished);
    m_worker->start();
}

void CommandRunner::OnWorkerFinished() {
    m_worker->wait();
    delete m_worker;
    m_worker = nullptr;
    Q_EMIT finished();
}

}  // namespace orvane::ui
