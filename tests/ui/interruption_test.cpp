// The Qt window and the program's interruptions: a real SIGTERM, caught as the program catches
// it (platform::CatchInterruptions), during a LoadConfig and with no command running. A program
// of its own: the interruption stays recorded for the rest of the process.
#include <QFile>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <memory>
#include <string>

#include "emulator/emulated_bus.h"
#include "link/device_link.h"
#include "link/serial_link.h"
#include "platform/null_backends.h"
#include "platform/process.h"
#include "test_support.h"
#include "ui/app.h"
#include "ui/main_dialog.h"
#include "ui/operator_prompts.h"

namespace {

using orvane::ui::CTolvoConfigDlg;

class NoPrompts final : public orvane::ui::OperatorPrompts {
public:
    QString script;
    int messages = 0;
    void ShowMessage(QWidget*, const QString&) override { ++messages; }
    std::optional<QString> ChooseScriptFile(QWidget*, const QString&) override { return script; }
    void ShowAbout(QWidget*) override {}
};

// One reader whose every report takes 20 ms, behind the window as the program builds it.
struct Rig {
    Rig() {
        orvane::emulator::VirtualDeviceConfig reader;
        reader.latencyPerReport = std::chrono::milliseconds(20);
        bus.Add(reader);
        window = std::make_unique<CTolvoConfigDlg>(link, prompts);
        orvane::ui::FollowInterruptions(*window);
        window->show();
    }
    orvane::emulator::EmulatedBus bus;
    orvane::link::CxComm serial{std::make_unique<orvane::platform::NoSerialPort>()};
    orvane::link::DeviceLink link{bus, serial};
    NoPrompts prompts;
    std::unique_ptr<CTolvoConfigDlg> window;
};

}  // namespace

class InterruptionTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { orvane::platform::CatchInterruptions("orvane"); }

    // A SIGTERM in mid-load stops the run before its next exchange, as Escape does: no
    // ScriptEnd, the window closes, and the report is what the status line said.
    void aSignalDuringLoadConfigStopsItAsEscapeDoes() {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath(QStringLiteral("ten.cfg"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        for (int i = 0; i < 10; ++i) file.write("SEND:0102\n");
        file.close();
        Rig rig;
        rig.prompts.script = path;
        QTest::mouseClick(rig.window->findChild<QPushButton*>(QStringLiteral("m_openConfigButton")),
                          Qt::LeftButton);
        QSignalSpy closed(rig.window.get(), &QDialog::finished);
        QTest::mouseClick(rig.window->findChild<QPushButton*>(QStringLiteral("m_loadConfigButton")),
                          Qt::LeftButton);
        auto* bar = rig.window->findChild<QProgressBar*>(QStringLiteral("m_progressBar"));
        QTRY_VERIFY_WITH_TIMEOUT(bar->maximum() == 10 && bar->value() >= 1, 10000);
        std::raise(SIGTERM);
        QTRY_COMPARE_WITH_TIMEOUT(closed.count(), 1, 10000);
        QVERIFY(!rig.window->IsBusy());
        const std::optional<std::string> report = rig.window->InterruptionReport();
        QVERIFY(report.has_value());
        QVERIFY2(
            report->starts_with("Interrupted after write ") &&
                report->ends_with(" of 10: the reader holds an unfinished script; load it again."),
            report->c_str());
        QCOMPARE(rig.prompts.messages, 0);
        const orvane::emulator::VirtualReader reader = rig.bus.device(0).reader();
        const auto& requests = reader.requests();
        QVERIFY(!requests.empty());
        QVERIFY(requests.back() != orvane::test_support::kScriptEnd);
        QVERIFY(requests.size() < 2 + 10 + 1);
    }

    // With no command running it closes at once, with nothing to report.
    void aSignalWithNoCommandClosesTheWindow() {
        Rig rig;
        QSignalSpy closed(rig.window.get(), &QDialog::finished);
        QTRY_COMPARE_WITH_TIMEOUT(closed.count(), 1, 10000);
        QVERIFY(!rig.window->InterruptionReport().has_value());
    }
};

QTEST_MAIN(InterruptionTest)
#include "interruption_test.moc"
