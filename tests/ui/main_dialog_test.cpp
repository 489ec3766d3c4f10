// The operator window driven through its real widgets, against the reader emulator.
//
// Message boxes, the script chooser and the about box go through a recording OperatorPrompts,
// so nothing modal opens. Commands run on the window's worker thread; the tests wait for
// commandFinished (or poll with QTRY_), never for a fixed time.
#include <QAction>
#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QStyle>
#include <QStyleOptionSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "config/configuration_run.h"
#include "emulator/emulated_bus.h"
#include "link/device_link.h"
#include "link/serial_link.h"
#include "platform/system.h"
#include "test_support.h"
#include "ui/about_dialog.h"
#include "ui/main_dialog.h"
#include "ui/operator_prompts.h"

using orvane::emulator::EmulatedBus;
using orvane::emulator::Fault;
using orvane::emulator::FaultKind;
using orvane::emulator::VirtualDeviceConfig;
using orvane::test_support::Bytes;
using orvane::ui::CTolvoConfigDlg;

namespace {

// Answers the window's boxes and remembers what they were asked.
class RecordingPrompts final : public orvane::ui::OperatorPrompts {
public:
    QStringList messages;
    QStringList statusWhenShown;                 // the status line while each message box was open
    std::deque<std::optional<QString>> choices;  // the chooser's answers, in turn
    QStringList initialPaths;                    // what the chooser was asked to open on
    int aboutShown = 0;

    void ShowMessage(QWidget* owner, const QString& text) override {
        messages << text;
        statusWhenShown << owner->findChild<QLabel*>(QStringLiteral("m_statusLine"))->text();
    }
    std::optional<QString> ChooseScriptFile(QWidget*, const QString& initialPath) override {
        initialPaths << initialPath;
        if (choices.empty()) return std::nullopt;
        std::optional<QString> answer = choices.front();
        choices.pop_front();
        return answer;
    }
    void ShowAbout(QWidget*) override { ++aboutShown; }
};

// Holds the worker inside an exchange until the test opens it: the emulator calls the
// sleeper for a reader's latency on the thread that sends the report.
class Gate {
public:
    void Pass() {
        std::unique_lock lock(mutex_);
        ++waiting_;
        opened_.wait(lock, [this] { return open_; });
    }
    void Open() {
        {
            std::lock_guard lock(mutex_);
            open_ = true;
        }
        opened_.notify_all();
    }
    int waiting() {
        std::lock_guard lock(mutex_);
        return waiting_;
    }

private:
    std::mutex mutex_;
    std::condition_variable opened_;
    bool open_ = false;
    int waiting_ = 0;
};

VirtualDeviceConfig Reader(const char16_t* name, std::vector<Fault> faults = {}) {
    VirtualDeviceConfig config;
    config.productString = name;
    config.identification = "TOLVO-EMU V2.0";
    config.faults = std::move(faults);
    return config;
}

// The rig's time: manual, and with a gate every wait (a reader's latency) stops at until the
// test opens it.
class RigClock final : public orvane::common::ManualClock {
public:
    RigClock(Gate& gate, bool gated) : gate_(gate), gated_(gated) {}
    void sleepUntil(TimePoint until) override {
        if (gated_) gate_.Pass();
        ManualClock::sleepUntil(until);
    }

private:
    Gate& gate_;
    bool gated_;
};

// One window over an emulated bus with the given devices, shown on the offscreen platform.
class Rig {
public:
    explicit Rig(const std::vector<VirtualDeviceConfig>& devices, bool gated = false)
        : clock(gate, gated),
          serial(orvane::platform::CreateSystemSerialPort()),
          link(bus, serial) {
        bus.SetClock(clock);
        for (const VirtualDeviceConfig& device : devices) bus.Add(device);
        window = std::make_unique<CTolvoConfigDlg>(link, prompts);
        window->show();
    }
    ~Rig() {
        gate.Open();
        window.reset();
    }

    template <typename T>
    T* find(const char* name) const {
        T* widget = window->findChild<T*>(QString::fromLatin1(name));
        if (widget == nullptr) qFatal("no widget %s", name);
        return widget;
    }
    QComboBox* deviceList() const { return find<QComboBox>("m_deviceList"); }
    QLabel* statusLine() const { return find<QLabel>("m_statusLine"); }
    QLabel* noteLine() const { return find<QLabel>("m_noteLine"); }
    QLabel* addressLabel() const { return find<QLabel>("m_addressLabel"); }
    QSpinBox* intervalEdit() const { return find<QSpinBox>("m_intervalEdit"); }
    QLineEdit* scriptPathEdit() const { return find<QLineEdit>("m_scriptPathEdit"); }
    QPushButton* button(const char* name) const { return find<QPushButton>(name); }
    QStringList listedNames() const {
        QStringList names;
        for (int i = 0; i < deviceList()->count(); ++i) names << deviceList()->itemText(i);
        return names;
    }

    // Clicks a command button and waits until the command has ended.
    bool runCommand(const char* buttonName) {
        QSignalSpy finished(window.get(), &CTolvoConfigDlg::commandFinished);
        QTest::mouseClick(button(buttonName), Qt::LeftButton);
        return finished.wait(20000);
    }
    std::vector<Bytes> requests(std::size_t device = 0) {
        return bus.device(device).reader().requests();
    }

    Gate gate;
    RigClock clock;
    EmulatedBus bus;
    orvane::link::CxComm serial;
    orvane::link::DeviceLink link;
    RecordingPrompts prompts;
    std::unique_ptr<CTolvoConfigDlg> window;
};

const Bytes kReadIdent{0xF1};
const Bytes kScriptBegin{0xE3, 0xA5, 0x01};
const Bytes kDefaultWrite{0xE4, 0x33, 0x22, 0x00};
const Bytes kScriptEnd{0xE5, 0xA5, 0x01};

QString WriteFile(const QTemporaryDir& dir, const QString& name, const QByteArray& content) {
    const QString path = dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

}  // namespace

Q_DECLARE_METATYPE(std::vector<Fault>)

class MainDialogTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void startsWithoutReaders();
    void startsWithTwoReaders();
    void refreshRebuildsTheList();
    void setTime_data();
    void setTime();
    void loadConfigWithoutScript();
    void loadConfigUsesThePickedNameBytes();
    void buttonsDisabledWhileACommandRuns();
    void closeDuringACommandCancelsIt();
    void intervalArrows_data();
    void intervalArrows();
    void intervalFieldTakesNoTyping();
    void intervalArrowButtonsStep();
    void openConfig();
    void enterRunsLoadConfigAndEscapeCloses_data();
    void enterRunsLoadConfigAndEscapeCloses();
    void tabOrderFollowsTheTemplate();
    void aboutItem();
    void realMessageBox();
    void realScriptChooser();
    void sameNamedReadersPickedOrTyped();
    void scriptPathFieldIsDisplayOnly();
    void cancelStopsBeforeTheNextExchange();
    void listFollowsHotplug();
    void hotplugWaitsForTheRunningCommand();
    void pickedReaderThatGoesIsNoLongerAddressed();
    void readerTextShowsEscapedWithinTheWindow_data();
    void readerTextShowsEscapedWithinTheWindow();
    void warningShowsBesideTheStatusLine();
};

void MainDialogTest::startsWithoutReaders() {
    Rig rig({});
    QCOMPARE(rig.deviceList()->count(), 0);
    QCOMPARE(rig.deviceList()->currentText(), QString());
    QCOMPARE(rig.statusLine()->text(), QStringLiteral("Not find any device!"));
    QCOMPARE(rig.window->windowTitle(), QStringLiteral("Orvane"));
    QVERIFY(rig.button("m_loadConfigButton")->isDefault());
}

void MainDialogTest::startsWithTwoReaders() {
    Rig rig({Reader(u"Tolvo Reader A"), Reader(u"Tolvo Reader B")});
    QCOMPARE(rig.listedNames(), (QStringList{"Tolvo Reader A", "Tolvo Reader B"}));
    QCOMPARE(rig.deviceList()->currentText(), QStringLiteral("Tolvo Reader A"));
    QCOMPARE(rig.statusLine()->text(), QStringLiteral("Find device successful."));
    QCOMPARE(rig.bus.openHandles(), std::size_t{0});
}

void MainDialogTest::refreshRebuildsTheList() {
    Rig rig({Reader(u"Tolvo Reader A"), Reader(u"Tolvo Reader B")});
    rig.deviceList()->setEditText(QStringLiteral("typed by hand"));
    rig.bus.Add(Reader(u"Tolvo Reader C"));

    QTest::mouseClick(rig.button("m_refreshButton"), Qt::LeftButton);
    QCOMPARE(rig.listedNames(),
             (QStringList{"Tolvo Reader A", "Tolvo Reader B", "Tolvo Reader C"}));
    QCOMPARE(rig.deviceList()->currentText(), QStringLiteral("Tolvo Reader A"));

    // Every reader gone: the list and its field empty out.
    for (std::size_t i = 0; i < rig.bus.size(); ++i) rig.bus.device(i).Unplug();
    rig.statusLine()->clear();
    QTest::mouseClick(rig.button("m_refreshButton"), Qt::LeftButton);
    QCOMPARE(rig.deviceList()->count(), 0);
    QCOMPARE(rig.deviceList()->currentText(), QString());
    QCOMPARE(rig.statusLine()->text(), QStringLiteral("Not find any device!"));
}

void MainDialogTest::setTime_data() {
    QTest::addColumn<std::vector<Fault>>("faults");
    QTest::addColumn<int>("downClicks");  // lower-arrow steps from the start value 10
    QTest::addColumn<QString>("status");
    QTest::addColumn<int>("stored");  // the interval the reader holds afterwards; -1: none
    QTest::addColumn<QString>("notes");

    // Every outcome and reason is the model's (tests/window); here the widgets show them.
    QTest::newRow("start value is what the field shows")
        << std::vector<Fault>{} << 0 << "Set Time Success!" << 10 << "";
    QTest::newRow("stepped value") << std::vector<Fault>{} << 3 << "Set Time Success!" << 7 << "";
    QTest::newRow("unplugged") << std::vector<Fault>{{1, FaultKind::Unplugged, 1}} << 0
                               << "Set Time Failure!" << -1 << "Reason: reader gone (emu:0)";
}

void MainDialogTest::setTime() {
    QFETCH(std::vector<Fault>, faults);
    QFETCH(int, downClicks);
    QFETCH(QString, status);
    QFETCH(int, stored);
    QFETCH(QString, notes);

    Rig rig({Reader(u"Tolvo Reader", faults)});
    for (int i = 0; i < downClicks; ++i) QTest::keyClick(rig.intervalEdit(), Qt::Key_Down);
    const std::uint8_t shown = static_cast<std::uint8_t>(rig.intervalEdit()->text().toInt());
    QCOMPARE(rig.window->keyInterval(), shown);

    QVERIFY(rig.runCommand("m_setTimeButton"));
    QCOMPARE(rig.statusLine()->text(), status);
    QCOMPARE(rig.noteLine()->text(), notes);
    QCOMPARE(rig.statusLine()->toolTip(), notes);
    QVERIFY(rig.prompts.messages.isEmpty());
    if (stored >= 0) {
        QCOMPARE(rig.requests(), (std::vector<Bytes>{{0xE2, shown, 0x00, 0x00}}));
        QCOMPARE(rig.bus.device(0).reader().keyInterval(), std::optional<std::uint8_t>(stored));
    } else {
        QVERIFY(!rig.bus.device(0).reader().keyInterval().has_value());
    }
    QCOMPARE(rig.bus.openHandles(), std::size_t{0});
}

void MainDialogTest::loadConfigWithoutScript() {
    Rig rig({Reader(u"Tolvo Reader")});
    // Typed text in the path field is never used: no script was chosen.
    rig.scriptPathEdit()->setText(QStringLiteral("/no/such/script.cfg"));

    QVERIFY(rig.runCommand("m_loadConfigButton"));
    QCOMPARE(rig.requests(),
             (std::vector<Bytes>{kReadIdent, kScriptBegin, kDefaultWrite, kScriptEnd}));
    QCOMPARE(rig.prompts.messages, QStringList{"Config Success!"});
    // The box comes first; the success line only after the operator has closed it.
    QCOMPARE(rig.prompts.statusWhenShown, QStringList{"TOLVO-EMU V2.0"});
    QCOMPARE(rig.statusLine()->text(), QStringLiteral("TOLVO-EMU V2.0\nConfig Success!"));
    QCOMPARE(rig.bus.device(0).reader().storedScript(), (std::vector<Bytes>{{0x33, 0x22, 0x00}}));
    QCOMPARE(rig.bus.openHandles(), std::size_t{0});
    QVERIFY(rig.button("m_loadConfigButton")->isEnabled());
    QVERIFY(!rig.find<QProgressBar>("m_progressBar")->isVisible());
}

void MainDialogTest::loadConfigUsesThePickedNameBytes() {
    // The second name holds a byte that is no UTF-8 (the low byte of U+00C5).
    Rig rig({Reader(u"Tolvo Reader A"), Reader(u"Tolvo Reader \u00C5")});
    QCOMPARE(rig.listedNames(),
             (QStringList{"Tolvo Reader A", QStringLiteral("Tolvo Reader \u00C5")}));
    rig.deviceList()->setCurrentIndex(1);
    QVERIFY(rig.runCommand("m_loadConfigButton"));
    QVERIFY(rig.requests(0).empty());
    QCOMPARE(rig.requests(1).size(), std::size_t{4});

    struct Case {
        QString typed;
        std::size_t reader;  // which reader gets the SetKeyInterval; 2: none
    };
    const Case cases[] = {
        {QStringLiteral("Tolvo Reader \u00C5"), 1},
        {QStringLiteral("Tolvo Reader A"), 0},
        {QStringLiteral("Tolvo Reader Z"), 2},
        {QStringLiteral("tolvo reader a"), 2},  // names match byte for byte
    };
    for (const Case& c : cases) {
        const std::size_t before[] = {rig.requests(0).size(), rig.requests(1).size()};
        rig.deviceList()->setEditText(c.typed);
        QVERIFY(rig.runCommand("m_setTimeButton"));
        for (std::size_t r = 0; r < 2; ++r)
            QVERIFY2(rig.requests(r).size() == before[r] + (c.reader == r ? 1 : 0),
                     qPrintable(c.typed));
        QVERIFY2(rig.statusLine()->text() == (c.reader < 2 ? QStringLiteral("Set Time Success!")
                                                           : QStringLiteral("Set Time Failure!")),
                 qPrintable(c.typed));
    }
}

void MainDialogTest::buttonsDisabledWhileACommandRuns() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString script = WriteFile(dir, "two.cfg", "SEND:0102\nSEND:0304\n");
    VirtualDeviceConfig slow = Reader(u"Tolvo Reader");
    slow.latencyPerReport = std::chrono::microseconds(1);
    Rig rig({slow}, /*gated=*/true);
    rig.prompts.choices.push_back(script);
    QTest::mouseClick(rig.button("m_openConfigButton"), Qt::LeftButton);

    QSignalSpy finished(rig.window.get(), &CTolvoConfigDlg::commandFinished);
    QTest::mouseClick(rig.button("m_loadConfigButton"), Qt::LeftButton);
    // The reader holds the first report; the GUI thread (this test) goes on meanwhile.
    QTRY_VERIFY(rig.gate.waiting() > 0);
    QVERIFY(rig.window->IsBusy());
    for (const char* name :
         {"m_refreshButton", "m_setTimeButton", "m_openConfigButton", "m_loadConfigButton"})
        QVERIFY2(!rig.button(name)->isEnabled(), name);
    QVERIFY(!rig.intervalEdit()->isEnabled());
    QVERIFY(!rig.deviceList()->isEnabled());
    QVERIFY(!rig.scriptPathEdit()->isEnabled());
    QVERIFY(rig.find<QProgressBar>("m_progressBar")->isVisible());
    QVERIFY(rig.button("m_cancelButton")->isVisible());
    QVERIFY(rig.button("m_cancelButton")->isEnabled());
    // Pressing a disabled button, or Enter, starts (or stops) nothing.
    QTest::keyClick(rig.deviceList(), Qt::Key_Return);
    QCOMPARE(finished.count(), 0);

    rig.gate.Open();
    QVERIFY(finished.wait(20000));
    QCOMPARE(finished.count(), 1);
    QCOMPARE(rig.requests().size(), std::size_t{5});
    QCOMPARE(rig.prompts.messages, QStringList{"Config Success!"});
    for (const char* name :
         {"m_refreshButton", "m_setTimeButton", "m_openConfigButton", "m_loadConfigButton"})
        QVERIFY2(rig.button(name)->isEnabled(), name);
    QVERIFY(rig.intervalEdit()->isEnabled());
    QVERIFY(rig.deviceList()->isEnabled());
    QVERIFY(!rig.button("m_cancelButton")->isVisible());

    // SetTime, one exchange long, shows the same busy indicator while it runs.
    Rig gated({slow}, /*gated=*/true);
    QSignalSpy setTimeFinished(gated.window.get(), &CTolvoConfigDlg::commandFinished);
    QTest::mouseClick(gated.button("m_setTimeButton"), Qt::LeftButton);
    QTRY_VERIFY(gated.gate.waiting() > 0);
    QVERIFY(gated.find<QProgressBar>("m_progressBar")->isVisible());
    gated.gate.Open();
    QVERIFY(setTimeFinished.wait(20000));
    QVERIFY(!gated.find<QProgressBar>("m_progressBar")->isVisible());
}

void MainDialogTest::sameNamedReadersPickedOrTyped() {
    VirtualDeviceConfig first = Reader(u"Tolvo Reader");
    first.identification = "FIRST";
    VirtualDeviceConfig second = Reader(u"Tolvo Reader");
    second.identification = "SECOND";
    Rig rig({first, second});
    QComboBox* list = rig.deviceList();
    QCOMPARE(rig.listedNames(), (QStringList{"Tolvo Reader", "Tolvo Reader"}));
    // The popup tells them apart by where they are attached.
    QCOMPARE(list->itemData(0, Qt::ToolTipRole).toString(), QStringLiteral("emu:0"));
    QCOMPARE(list->itemData(1, Qt::ToolTipRole).toString(), QStringLiteral("emu:1"));

    QCOMPARE(rig.addressLabel()->text(), QStringLiteral("at emu:0"));

    // Picked from the list: the second reader, although its name is the first one's too.
    list->setCurrentIndex(1);
    Q_EMIT list->activated(1);
    // Which one is picked shows with the list closed.
    QCOMPARE(rig.addressLabel()->text(), QStringLiteral("at emu:1"));
    QVERIFY(rig.addressLabel()->isVisible());
    QCOMPARE(list->toolTip(), QStringLiteral("at emu:1"));
    QVERIFY(rig.runCommand("m_loadConfigButton"));
    QVERIFY(rig.requests(0).empty());
    QCOMPARE(rig.requests(1).size(), std::size_t{4});
    QCOMPARE(rig.statusLine()->text(), QStringLiteral("SECOND\nConfig Success!"));

    // Refresh keeps the pick on that reader.
    QTest::mouseClick(rig.button("m_refreshButton"), Qt::LeftButton);
    QCOMPARE(list->currentIndex(), 1);
    QVERIFY(rig.runCommand("m_setTimeButton"));
    QVERIFY(rig.requests(0).empty());
    QCOMPARE(rig.requests(1).size(), std::size_t{5});

    // Typed by hand: a name, which selects the first reader of that name.
    list->lineEdit()->selectAll();
    QTest::keyClicks(list->lineEdit(), QStringLiteral("Tolvo Reader"));
    QCOMPARE(list->currentText(), QStringLiteral("Tolvo Reader"));
    QCOMPARE(rig.addressLabel()->text(), QStringLiteral("at emu:0"));
    QVERIFY(rig.runCommand("m_setTimeButton"));
    QCOMPARE(rig.requests(0).size(), std::size_t{1});
    QCOMPARE(rig.requests(1).size(), std::size_t{5});

    // A picked reader that went away leaves the pick; the list starts again at the first.
    list->setCurrentIndex(1);
    Q_EMIT list->activated(1);
    rig.bus.device(1).Unplug();
    QTest::mouseClick(rig.button("m_refreshButton"), Qt::LeftButton);
    QCOMPARE(list->count(), 1);
    QCOMPARE(list->currentIndex(), 0);
    QCOMPARE(rig.addressLabel()->text(), QStringLiteral("at emu:0"));
    QCOMPARE(rig.noteLine()->text(),
             QStringLiteral("The picked reader Tolvo Reader (emu:1) went away."));
}

void MainDialogTest::scriptPathFieldIsDisplayOnly() {
    Rig rig({Reader(u"Tolvo Reader")});
    QVERIFY(rig.scriptPathEdit()->isReadOnly());
    QTest::keyClicks(rig.scriptPathEdit(), QStringLiteral("/etc/passwd"));
    QCOMPARE(rig.scriptPathEdit()->text(), QString());
}

void MainDialogTest::cancelStopsBeforeTheNextExchange() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString script = WriteFile(dir, "three.cfg", "SEND:01\nSEND:02\nSEND:03\n");
    VirtualDeviceConfig slow = Reader(u"Tolvo Reader");
    slow.latencyPerReport = std::chrono::microseconds(1);
    Rig rig({slow}, /*gated=*/true);
    rig.prompts.choices.push_back(script);
    QTest::mouseClick(rig.button("m_openConfigButton"), Qt::LeftButton);

    QApplication::processEvents();
    const QSize size = rig.window->size();
    QSignalSpy finished(rig.window.get(), &CTolvoConfigDlg::commandFinished);
    QTest::mouseClick(rig.button("m_loadConfigButton"), Qt::LeftButton);
    QTRY_VERIFY(rig.gate.waiting() > 0);  // ReadIdent is on its way
    QTest::mouseClick(rig.button("m_cancelButton"), Qt::LeftButton);
    QVERIFY(!rig.button("m_cancelButton")->isEnabled());
    // Until the exchange under way has ended, the button says that it is stopping.
    QVERIFY(rig.button("m_cancelButton")->isVisible());
    QCOMPARE(rig.button("m_cancelButton")->text(), QStringLiteral("Cancelling..."));
    rig.gate.Open();
    QVERIFY(finished.wait(20000));
    QVERIFY(!rig.button("m_cancelButton")->isVisible());
    QCOMPARE(rig.button("m_cancelButton")->text(), QStringLiteral("Cancel"));
    // The long text wraps within the window instead of widening it.
    QApplication::processEvents();
    QCOMPARE(rig.window->size(), size);

    QCOMPARE(rig.requests().size(), std::size_t{1});
    QVERIFY(rig.prompts.messages.isEmpty());
    QCOMPARE(
        rig.statusLine()->text(),
        QStringLiteral("Interrupted before the script began: the reader's script is unchanged."));
    QCOMPARE(rig.bus.openHandles(), std::size_t{0});

    // The next command runs whole again.
    QVERIFY(rig.runCommand("m_loadConfigButton"));
    QCOMPARE(rig.prompts.messages, QStringList{"Config Success!"});
}

void MainDialogTest::closeDuringACommandCancelsIt() {
    VirtualDeviceConfig slow = Reader(u"Tolvo Reader");
    slow.latencyPerReport = std::chrono::microseconds(1);
    Rig rig({slow}, /*gated=*/true);
    QSignalSpy rejected(rig.window.get(), &QDialog::rejected);
    QSignalSpy finished(rig.window.get(), &CTolvoConfigDlg::commandFinished);

    QTest::mouseClick(rig.button("m_loadConfigButton"), Qt::LeftButton);
    QTRY_VERIFY(rig.gate.waiting() > 0);
    QTest::keyClick(rig.window.get(), Qt::Key_Escape);
    QVERIFY(!rig.window->isVisible());
    QCOMPARE(rejected.count(), 0);

    rig.gate.Open();
    QVERIFY(finished.wait(20000));
    QCOMPARE(rejected.count(), 1);
    // The exchange under way (ReadIdent) ended; nothing after it was sent, no box appeared
    // for a window already closed, and nothing stays open.
    QCOMPARE(rig.requests().size(), std::size_t{1});
    QVERIFY(rig.prompts.messages.isEmpty());
    QCOMPARE(rig.bus.openHandles(), std::size_t{0});
}

void MainDialogTest::intervalArrows_data() {
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("clicks");
    QTest::addColumn<QString>("field");

    QTest::newRow("255 up stays 255") << 255 << int(Qt::Key_Up) << 1 << "255";
    QTest::newRow("0 down stays 0") << 0 << int(Qt::Key_Down) << 1 << "0";
    QTest::newRow("9 up is 10") << 9 << int(Qt::Key_Up) << 1 << "10";
    QTest::newRow("100 down is 99") << 100 << int(Qt::Key_Down) << 1 << "99";
    QTest::newRow("250 up ten times is 255") << 250 << int(Qt::Key_Up) << 10 << "255";
    QTest::newRow("5 down ten times is 0") << 5 << int(Qt::Key_Down) << 10 << "0";
}

void MainDialogTest::intervalArrows() {
    QFETCH(int, start);
    QFETCH(int, key);
    QFETCH(int, clicks);
    QFETCH(QString, field);

    Rig rig({Reader(u"Tolvo Reader")});
    QCOMPARE(rig.intervalEdit()->text(), QStringLiteral("10"));
    QCOMPARE(rig.window->keyInterval(), std::uint8_t{10});
    rig.intervalEdit()->setValue(start);
    for (int i = 0; i < clicks; ++i) QTest::keyClick(rig.intervalEdit(), static_cast<Qt::Key>(key));
    QCOMPARE(rig.intervalEdit()->text(), field);
    QCOMPARE(rig.window->keyInterval(), static_cast<std::uint8_t>(field.toInt()));
}

void MainDialogTest::intervalFieldTakesNoTyping() {
    Rig rig({Reader(u"Tolvo Reader")});
    QTest::keyClicks(rig.intervalEdit(), QStringLiteral("300"));
    QTest::keyClick(rig.intervalEdit(), Qt::Key_Backspace);
    QCOMPARE(rig.intervalEdit()->text(), QStringLiteral("10"));
    QCOMPARE(rig.window->keyInterval(), std::uint8_t{10});
}

void MainDialogTest::intervalArrowButtonsStep() {
    Rig rig({Reader(u"Tolvo Reader")});
    QSpinBox* spin = rig.intervalEdit();
    QStyleOptionSpinBox option;
    option.initFrom(spin);
    option.subControls = QStyle::SC_SpinBoxUp | QStyle::SC_SpinBoxDown | QStyle::SC_SpinBoxFrame |
                         QStyle::SC_SpinBoxEditField;
    option.buttonSymbols = spin->buttonSymbols();
    option.frame = spin->hasFrame();
    const QRect up =
        spin->style()->subControlRect(QStyle::CC_SpinBox, &option, QStyle::SC_SpinBoxUp, spin);
    const QRect down =
        spin->style()->subControlRect(QStyle::CC_SpinBox, &option, QStyle::SC_SpinBoxDown, spin);
    QTest::mouseClick(spin, Qt::LeftButton, {}, up.center());
    QCOMPARE(spin->text(), QStringLiteral("11"));
    QTest::mouseClick(spin, Qt::LeftButton, {}, down.center());
    QTest::mouseClick(spin, Qt::LeftButton, {}, down.center());
    QCOMPARE(spin->text(), QStringLiteral("9"));
    QCOMPARE(rig.window->keyInterval(), std::uint8_t{9});
}

void MainDialogTest::openConfig() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString first = WriteFile(dir, "first.cfg", "SEND:01\n");
    const QString other = WriteFile(dir, "other.txt", "SEND:02\n");
    const QString missing = dir.filePath("missing.cfg");

    // Which files are refused, and why, is the model's (tests/window); here the chooser's
    // answer reaches the model and the widgets show what it kept.
    Rig rig({Reader(u"Tolvo Reader")});
    struct Step {
        std::optional<QString> answer;
        QString status;
        QString notes;
        QString storedAfter;
    };
    const Step steps[] = {
        {std::nullopt, "Open file failure!", "", ""},  // cancelled at first use
        {first, "Open file successful!", "", first},
        {missing, "Open file failure!", "Reason: no such file", first},  // the choice stays
        {other, "Open file successful!", "", other},
    };
    QString expectedInitial;
    for (const Step& step : steps) {
        const QString label = step.answer.value_or(QStringLiteral("<cancel>"));
        rig.scriptPathEdit()->setText(QStringLiteral("typed by hand"));
        rig.prompts.choices.push_back(step.answer);
        QTest::mouseClick(rig.button("m_openConfigButton"), Qt::LeftButton);
        QVERIFY2(rig.prompts.initialPaths.constLast() == expectedInitial, qPrintable(label));
        QVERIFY2(rig.statusLine()->text() == step.status, qPrintable(label));
        QVERIFY2(rig.noteLine()->text() == step.notes, qPrintable(label));
        QVERIFY2(rig.window->scriptPath() == step.storedAfter, qPrintable(label));
        QVERIFY2(rig.scriptPathEdit()->text() == step.storedAfter, qPrintable(label));
        expectedInitial = step.storedAfter;
    }

    // LoadConfig reads the stored file, not the field.
    rig.scriptPathEdit()->setText(first);
    QVERIFY(rig.runCommand("m_loadConfigButton"));
    QCOMPARE(rig.requests(),
             (std::vector<Bytes>{kReadIdent, kScriptBegin, {0xE4, 0x02}, kScriptEnd}));
}

void MainDialogTest::enterRunsLoadConfigAndEscapeCloses_data() {
    QTest::addColumn<QString>("focus");
    QTest::addColumn<QString>("typedName");  // typed into the device list first; empty: none
    QTest::addColumn<int>("requests");
    QTest::addColumn<QString>("message");

    QTest::newRow("device list") << "m_deviceList"
                                 << "" << 4 << "Config Success!";
    // Enter neither adds the typed name to the list nor changes what the command addresses.
    QTest::newRow("device list, unknown name typed") << "m_deviceList"
                                                     << "Unknown Reader" << 0 << "Config Failure!";
    QTest::newRow("script path field") << "m_scriptPathEdit"
                                       << "" << 4 << "Config Success!";
    QTest::newRow("interval field") << "m_intervalEdit"
                                    << "" << 4 << "Config Success!";
}

void MainDialogTest::enterRunsLoadConfigAndEscapeCloses() {
    QFETCH(QString, focus);
    QFETCH(QString, typedName);
    QFETCH(int, requests);
    QFETCH(QString, message);
    Rig rig({Reader(u"Tolvo Reader")});
    if (!typedName.isEmpty()) rig.deviceList()->setEditText(typedName);
    rig.window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(rig.window.get()));
    rig.window->findChild<QWidget*>(focus)->setFocus();
    QTRY_VERIFY(QApplication::focusWidget() != nullptr);

    QSignalSpy finished(rig.window.get(), &CTolvoConfigDlg::commandFinished);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QVERIFY(finished.wait(20000));
    QCOMPARE(rig.requests().size(), static_cast<std::size_t>(requests));
    QCOMPARE(rig.prompts.messages, QStringList{message});
    QCOMPARE(rig.listedNames(), QStringList{"Tolvo Reader"});

    QSignalSpy rejected(rig.window.get(), &QDialog::rejected);
    rig.window->findChild<QWidget*>(focus)->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    QCOMPARE(rejected.count(), 1);
    QVERIFY(!rig.window->isVisible());
}

void MainDialogTest::tabOrderFollowsTheTemplate() {
    Rig rig({Reader(u"Tolvo Reader")});
    rig.window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(rig.window.get()));
    QCOMPARE(QApplication::focusWidget(), rig.button("m_loadConfigButton"));

    const QStringList expected{"m_openConfigButton", "m_refreshButton",  "m_intervalEdit",
                               "m_deviceList",       "m_scriptPathEdit", "m_setTimeButton",
                               "m_loadConfigButton"};
    QStringList visited;
    for (int i = 0; i < expected.size(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        // A spin box and an editable combo box pass focus to their inner line edit.
        QWidget* w = QApplication::focusWidget();
        while (w != nullptr && w->objectName().isEmpty()) w = w->parentWidget();
        visited << (w ? w->objectName() : QStringLiteral("<none>"));
    }
    QCOMPARE(visited, expected);
}

void MainDialogTest::aboutItem() {
    Rig rig({});
    QAction* about = rig.window->aboutAction();
    QVERIFY(about != nullptr);
    QCOMPARE(about->text(), QStringLiteral("&About Orvane..."));
#ifndef Q_OS_WIN
    QVERIFY(rig.window->actions().contains(about));
    QCOMPARE(rig.window->contextMenuPolicy(), Qt::ActionsContextMenu);
#endif
    about->trigger();
    QCOMPARE(rig.prompts.aboutShown, 1);

    orvane::ui::CAboutDlg box(rig.window.get());
    QCOMPARE(box.windowTitle(), QStringLiteral("Orvane"));
    QStringList texts;
    bool hasIcon = false;
    for (QLabel* label : box.findChildren<QLabel*>()) {
        if (!label->pixmap().isNull())
            hasIcon = true;
        else
            texts << label->text();
    }
    QVERIFY(hasIcon);
    QVERIFY(texts.contains(QStringLiteral("Orvane V2.0.2.1")));
    QCOMPARE(texts.size(), 5);  // name and version, and the four texts of our own
}

// Hands the modal dialog of type T that the next exec() opens to `answer`, from inside the
// dialog's own loop, as the operator would meet it. `answer` must close the dialog. Keep the
// returned timer until the call that opens the dialog has returned.
template <typename T>
std::unique_ptr<QTimer> WhenModalOpens(std::function<void(T*)> answer) {
    auto poll = std::make_unique<QTimer>();
    poll->setInterval(5);
    QObject::connect(poll.get(), &QTimer::timeout, poll.get(), [timer = poll.get(), answer] {
        if (auto* dialog = qobject_cast<T*>(QApplication::activeModalWidget())) {
            timer->stop();
            answer(dialog);
        }
    });
    poll->start();
    return poll;
}

void MainDialogTest::realMessageBox() {
    std::unique_ptr<orvane::ui::OperatorPrompts> prompts = orvane::ui::CreateDialogPrompts();
    QWidget owner;
    QString title, text;
    Qt::TextFormat format = Qt::AutoText;
    QMessageBox::Icon icon = QMessageBox::Information;
    QMessageBox::StandardButtons buttons;
    const auto poll = WhenModalOpens<QMessageBox>([&](QMessageBox* box) {
        title = box->windowTitle();
        text = box->text();
        format = box->textFormat();
        icon = box->icon();
        buttons = box->standardButtons();
        box->button(QMessageBox::Ok)->click();
    });
    prompts->ShowMessage(&owner, QStringLiteral("<b>Config Success!</b>"));
    QCOMPARE(title, QStringLiteral("Message"));
    QCOMPARE(text, QStringLiteral("<b>Config Success!</b>"));
    QCOMPARE(format, Qt::PlainText);  // reader text is never taken as markup
    QCOMPARE(icon, QMessageBox::NoIcon);
    QCOMPARE(buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
}

void MainDialogTest::realScriptChooser() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString first = WriteFile(dir, "first.cfg", "SEND:01\n");
    std::unique_ptr<orvane::ui::OperatorPrompts> prompts = orvane::ui::CreateDialogPrompts();
    QWidget owner;

    struct Use {
        QString initialPath;
        bool confirm;
        std::optional<QString> result;
    };
    const Use uses[] = {
        {QString(), false, std::nullopt},  // first use, cancelled
        {first, true, first},              // opens on the previous choice, confirmed
    };
    for (const Use& use : uses) {
        QStringList filters, selected;
        QString filterInForce, suffix;
        bool open = false;
        const auto poll = WhenModalOpens<QFileDialog>([&](QFileDialog* dialog) {
            open = dialog->acceptMode() == QFileDialog::AcceptOpen;
            filters = dialog->nameFilters();
            filterInForce = dialog->selectedNameFilter();
            suffix = dialog->defaultSuffix();
            selected = dialog->selectedFiles();
            QDialog* box = dialog;
            if (use.confirm)
                box->accept();
            else
                box->reject();
        });
        const std::optional<QString> chosen = prompts->ChooseScriptFile(&owner, use.initialPath);
        QVERIFY(open);
        QCOMPARE(filters, (QStringList{"ZPK Binary(*.cfg)", "(*.*)"}));
        QCOMPARE(filterInForce, QStringLiteral("ZPK Binary(*.cfg)"));
        QCOMPARE(suffix, QStringLiteral("cfg"));
        if (!use.initialPath.isEmpty()) QCOMPARE(selected, QStringList{use.initialPath});
        QCOMPARE(chosen, use.result);
    }
}

namespace {

VirtualDeviceConfig Timed(const char16_t* name, const char* path, std::optional<int> attachMs,
                          std::optional<int> detachMs = std::nullopt) {
    VirtualDeviceConfig config = Reader(name);
    config.path = path;
    if (attachMs) config.attachAt = std::chrono::milliseconds(*attachMs);
    if (detachMs) config.detachAt = std::chrono::milliseconds(*detachMs);
    return config;
}

}  // namespace

void MainDialogTest::listFollowsHotplug() {
    Rig rig({});
    RigClock& clock = rig.clock;
    rig.bus.Add(Timed(u"Desk", "emu:desk", std::nullopt));
    rig.bus.Add(Timed(u"Plugged", "emu:new", 100, 300));
    QTest::mouseClick(rig.button("m_refreshButton"), Qt::LeftButton);
    QCOMPARE(rig.listedNames(), QStringList{"Desk"});
    rig.window->FollowHotplug(rig.bus.watch(), std::chrono::milliseconds(10));

    // The operator's pick stays on its reader while others come and go.
    rig.deviceList()->setCurrentIndex(0);
    Q_EMIT rig.deviceList()->activated(0);
    clock.advance(std::chrono::milliseconds(100));
    QTRY_COMPARE(rig.listedNames(), (QStringList{"Desk", "Plugged"}));
    QCOMPARE(rig.deviceList()->currentText(), QStringLiteral("Desk"));
    QCOMPARE(rig.statusLine()->text(), QStringLiteral("Find device successful."));

    // A name typed by hand stays in the field.
    rig.deviceList()->lineEdit()->selectAll();
    QTest::keyClicks(rig.deviceList()->lineEdit(), QStringLiteral("Typed"));
    clock.advance(std::chrono::milliseconds(200));
    QTRY_COMPARE(rig.listedNames(), QStringList{"Desk"});
    QCOMPARE(rig.deviceList()->currentText(), QStringLiteral("Typed"));
}

void MainDialogTest::hotplugWaitsForTheRunningCommand() {
    VirtualDeviceConfig slow = Reader(u"Desk");
    slow.latencyPerReport = std::chrono::microseconds(1);
    Rig rig({slow}, /*gated=*/true);
    RigClock& clock = rig.clock;
    rig.bus.Add(Timed(u"Plugged", "emu:new", 100));
    rig.window->FollowHotplug(rig.bus.watch(), std::chrono::hours(1));  // ticks by hand

    QSignalSpy finished(rig.window.get(), &CTolvoConfigDlg::commandFinished);
    QTest::mouseClick(rig.button("m_loadConfigButton"), Qt::LeftButton);
    QTRY_VERIFY(rig.gate.waiting() > 0);
    clock.advance(std::chrono::milliseconds(100));
    const std::size_t opens = rig.bus.totalOpens();
    rig.window->OnHotplugCheck();
    // Not during the command: the link is the worker's.
    QCOMPARE(rig.listedNames(), QStringList{"Desk"});
    QCOMPARE(rig.bus.totalOpens(), opens);

    rig.gate.Open();
    QVERIFY(finished.wait(20000));
    // Once it ended, the list follows, and the command's outcome stays in the status line.
    QCOMPARE(rig.listedNames(), (QStringList{"Desk", "Plugged"}));
    QCOMPARE(rig.statusLine()->text(), QStringLiteral("TOLVO-EMU V2.0\nConfig Success!"));
    QCOMPARE(rig.deviceList()->currentText(), QStringLiteral("Desk"));
}

void MainDialogTest::pickedReaderThatGoesIsNoLongerAddressed() {
    VirtualDeviceConfig first = Reader(u"Tolvo Reader");
    first.identification = "FIRST";
    Rig rig({first, Reader(u"Tolvo Reader")});
    QComboBox* list = rig.deviceList();
    list->setCurrentIndex(1);
    Q_EMIT list->activated(1);
    rig.window->FollowHotplug(rig.bus.watch(), std::chrono::milliseconds(10));

    rig.bus.device(1).Unplug();
    QTRY_COMPARE(list->count(), 1);
    QCOMPARE(list->currentText(), QString());
    QCOMPARE(rig.addressLabel()->text(), QStringLiteral("no reader picked"));
    const QString gone =
        QStringLiteral("The picked reader Tolvo Reader (emu:1) went away; pick a reader.");
    QCOMPARE(rig.noteLine()->text(), gone);
    QCOMPARE(rig.statusLine()->toolTip(), gone);

    // LoadConfig configures no other reader meanwhile.
    QVERIFY(rig.runCommand("m_loadConfigButton"));
    QVERIFY(rig.requests(0).empty());
    QCOMPARE(rig.prompts.messages, QStringList{"Config Failure!"});
    QCOMPARE(rig.noteLine()->text(), gone + QStringLiteral("\nReason: no reader addressed"));

    // A pick addresses a reader again.
    list->setCurrentIndex(0);
    Q_EMIT list->activated(0);
    QVERIFY(rig.runCommand("m_loadConfigButton"));
    QCOMPARE(rig.statusLine()->text(), QStringLiteral("FIRST\nConfig Success!"));
}

void MainDialogTest::readerTextShowsEscapedWithinTheWindow_data() {
    QTest::addColumn<QByteArray>("identification");
    QTest::addColumn<std::vector<Fault>>("faults");
    QTest::addColumn<QString>("status");  // the whole status text
    QTest::addColumn<bool>("cut");        // a word too wide for the window is cut
    QTest::addColumn<QString>("message");

    // ScriptEnd (exchange 4) refused: the box says failure, and so does the status line.
    QTest::newRow("a forged success line")
        << QByteArray("READER V1\r\nConfig Success!")
        << std::vector<Fault>{{4, FaultKind::RefusedSend, 1}}
        << QStringLiteral("READER V1\\x0D\\x0AConfig Success!") << false << "Config Failure!";
    const QByteArray longWord(56, 'W');  // as long as one answer carries
    QTest::newRow("a word wider than the window")
        << longWord << std::vector<Fault>{} << QString::fromLatin1(longWord + "\nConfig Success!")
        << true << "Config Success!";
    QTest::newRow("a long sentence")
        << QByteArray("Reader firmware 2.0 build 1234 for the north gate reader")
        << std::vector<Fault>{}
        << QStringLiteral(
               "Reader firmware 2.0 build 1234 for the north gate reader\nConfig "
               "Success!")
        << false << "Config Success!";
}

void MainDialogTest::readerTextShowsEscapedWithinTheWindow() {
    QFETCH(QByteArray, identification);
    QFETCH(std::vector<Fault>, faults);
    QFETCH(QString, status);
    QFETCH(bool, cut);
    QFETCH(QString, message);
    VirtualDeviceConfig reader = Reader(u"Tolvo Reader", faults);
    reader.identification = identification.toStdString();
    Rig rig({reader});
    QApplication::processEvents();
    const QSize size = rig.window->size();

    QVERIFY(rig.runCommand("m_loadConfigButton"));
    QCOMPARE(rig.prompts.messages, QStringList{message});
    QApplication::processEvents();
    QCOMPARE(rig.window->size(), size);
    QVERIFY(rig.statusLine()->wordWrap());
    if (cut) {
        // The whole text is in the tooltip, ahead of the notes.
        QVERIFY(rig.statusLine()->text().contains(QChar(0x2026)));
        QCOMPARE(rig.statusLine()->toolTip(), status);
    } else {
        QCOMPARE(rig.statusLine()->text(), status);
    }
}

void MainDialogTest::warningShowsBesideTheStatusLine() {
    // ScriptBegin's answer lost: the configuration succeeds, with a warning.
    Rig rig({Reader(u"Tolvo Reader", {{2, FaultKind::RefusedFetch, 1}})});
    QVERIFY(rig.runCommand("m_loadConfigButton"));
    QCOMPARE(rig.prompts.messages, QStringList{"Config Success!"});
    QCOMPARE(rig.statusLine()->text(), QStringLiteral("TOLVO-EMU V2.0\nConfig Success!"));
    const QString warning = QStringLiteral("Warning: ") +
                            QString::fromLatin1(orvane::config::kWarningScriptBeginUnacknowledged);
    QVERIFY(rig.noteLine()->isVisible());
    // The note line shows all of it (wrapped), as the tooltip does.
    QCOMPARE(rig.noteLine()->text(), warning);
    QCOMPARE(rig.statusLine()->toolTip(), warning);

    // Their text can be selected (and copied) once the pointer is over them.
    for (QLabel* label : {rig.statusLine(), rig.noteLine(), rig.addressLabel()}) {
        QEvent enter(QEvent::Enter);
        QApplication::sendEvent(label, &enter);
        QVERIFY(label->textInteractionFlags() & Qt::TextSelectableByMouse);
    }
}

QTEST_MAIN(MainDialogTest)
#include "main_dialog_test.moc"
