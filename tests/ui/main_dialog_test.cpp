// The Qt view's own: what only its widgets have (the title and default button, Enter and
// Escape, the tab order, the about item, the real message box and file dialog, the interval's
// spin box, the fields that only show, text fitted within the window), and the window's
// scenarios (tests/support/window_scenarios.h) through the widgets (qt_window_driver.h).
//
// Message boxes, the script chooser and the about box go through a recording OperatorPrompts,
// so nothing modal opens. Commands run on the window's worker thread; the tests wait for
// commandFinished (or poll with QTRY_), never for a fixed time.
#include <QAccessible>
#include <QAction>
#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QStyle>
#include <QStyleOptionSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <deque>
#include <functional>
#include <memory>
#include <optional>

#include "emulator/emulated_bus.h"
#include "exchange_clock.h"
#include "link/device_link.h"
#include "link/serial_link.h"
#include "platform/system.h"
#include "qt_window_driver.h"
#include "test_support.h"
#include "ui/about_dialog.h"
#include "ui/main_dialog.h"
#include "ui/operator_prompts.h"

using orvane::emulator::EmulatedBus;
using orvane::emulator::Fault;
using orvane::emulator::FaultKind;
using orvane::emulator::VirtualDeviceConfig;
using orvane::test_support::Bytes;
using orvane::test_support::ExchangeClock;
using orvane::test_support::Gate;
using orvane::test_support::kDefaultWrite;
using orvane::test_support::kReadIdent;
using orvane::test_support::kScriptBegin;
using orvane::test_support::kScriptEnd;
using orvane::ui::CTolvoConfigDlg;

namespace {

// Answers the window's boxes and remembers what they were asked.
class RecordingPrompts final : public orvane::ui::OperatorPrompts {
public:
    QStringList messages;
    std::deque<std::optional<QString>> choices;  // the chooser's answers, in turn
    int aboutShown = 0;

    void ShowMessage(QWidget*, const QString& text) override { messages << text; }
    std::optional<QString> ChooseScriptFile(QWidget*, const QString&) override {
        if (choices.empty()) return std::nullopt;
        std::optional<QString> answer = choices.front();
        choices.pop_front();
        return answer;
    }
    void ShowAbout(QWidget*) override { ++aboutShown; }
};

VirtualDeviceConfig Reader(const char16_t* name, std::vector<Fault> faults = {}) {
    VirtualDeviceConfig config;
    config.productString = name;
    config.identification = "TOLVO-EMU V2.0";
    config.faults = std::move(faults);
    return config;
}

// One window over an emulated bus with the given devices, shown on the offscreen platform.
// Gated, the first report a reader sends waits in the gate (the emulator calls the clock for a
// reader's latency on the thread that sends the report) until the test opens it.
class Rig {
public:
    explicit Rig(const std::vector<VirtualDeviceConfig>& devices, bool gated = false)
        : serial(orvane::platform::CreateSystemSerialPort()), link(bus, serial) {
        bus.SetClock(clock);
        for (VirtualDeviceConfig device : devices) {
            if (gated) device.latencyPerReport = std::chrono::microseconds(1);
            bus.Add(device);
        }
        if (gated) clock.At(1, [this] { gate.Pass(); });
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
    ExchangeClock clock;
    EmulatedBus bus;
    orvane::link::CxComm serial;
    orvane::link::DeviceLink link;
    RecordingPrompts prompts;
    std::unique_ptr<CTolvoConfigDlg> window;
};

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
    void windowScenarios_data();
    void windowScenarios();
    void titleAndDefaultButton();
    void enterStartsNothingWhileACommandRuns();
    void theAddressShowsWithTheListClosed();
    void loadConfigReadsTheChosenScriptNotTheField();
    void intervalFieldTakesNoTyping();
    void intervalArrowButtonsStep();
    void enterRunsLoadConfigAndEscapeCloses_data();
    void enterRunsLoadConfigAndEscapeCloses();
    void tabOrderFollowsTheTemplate();
    void aboutItem();
    void realMessageBox();
    void realScriptChooser();
    void scriptPathFieldIsDisplayOnly();
    void readerTextShowsEscapedWithinTheWindow_data();
    void readerTextShowsEscapedWithinTheWindow();
    void notesShowBesideTheStatusLineAndCanBeSelected();
};

// The window's scenarios (tests/support/window_scenarios.h) through the widgets.
void MainDialogTest::windowScenarios_data() {
    namespace scenarios = orvane::test_support::scenarios;
    QTest::addColumn<int>("index");
    const auto table = scenarios::ScenariosFor(scenarios::MakeQtWindowDriver()->capabilities());
    for (std::size_t i = 0; i < table.size(); ++i)
        QTest::newRow(table[i].name) << static_cast<int>(i);
}

void MainDialogTest::windowScenarios() {
    namespace scenarios = orvane::test_support::scenarios;
    QFETCH(int, index);
    const std::unique_ptr<scenarios::WindowDriver> driver = scenarios::MakeQtWindowDriver();
    const auto table = scenarios::ScenariosFor(driver->capabilities());
    const std::vector<std::string> failures =
        scenarios::RunScenario(table[static_cast<std::size_t>(index)], *driver);
    QString report;
    for (const std::string& failure : failures) report += QString::fromStdString(failure) + '\n';
    QVERIFY2(failures.empty(), qPrintable(report));
}

void MainDialogTest::titleAndDefaultButton() {
    Rig rig({});
    QCOMPARE(rig.window->windowTitle(), QStringLiteral("Orvane"));
    QVERIFY(rig.button("m_loadConfigButton")->isDefault());
}

void MainDialogTest::enterStartsNothingWhileACommandRuns() {
    Rig rig({Reader(u"Tolvo Reader")}, /*gated=*/true);
    QSignalSpy finished(rig.window.get(), &CTolvoConfigDlg::commandFinished);
    QTest::mouseClick(rig.button("m_loadConfigButton"), Qt::LeftButton);
    // The reader holds the first report; the GUI thread (this test) goes on meanwhile.
    QTRY_VERIFY(rig.gate.waiting() > 0);
    QVERIFY(rig.window->IsBusy());
    QTest::keyClick(rig.deviceList(), Qt::Key_Return);
    QCOMPARE(finished.count(), 0);

    rig.gate.Open();
    QVERIFY(finished.wait(20000));
    QCOMPARE(finished.count(), 1);
    QCOMPARE(rig.requests().size(), std::size_t{4});
    QCOMPARE(rig.prompts.messages, QStringList{"Config Success!"});
}

// Which of two same-named readers is picked shows with the list closed.
void MainDialogTest::theAddressShowsWithTheListClosed() {
    Rig rig({Reader(u"Tolvo Reader"), Reader(u"Tolvo Reader")});
    QComboBox* list = rig.deviceList();
    list->setCurrentIndex(1);
    Q_EMIT list->activated(1);
    QCOMPARE(rig.addressLabel()->text(), QStringLiteral("at emu:1"));
    QVERIFY(rig.addressLabel()->isVisible());
    QCOMPARE(list->toolTip(), QStringLiteral("at emu:1"));
}

// Text in the path field is never used: LoadConfig loads what OpenConfig chose.
void MainDialogTest::loadConfigReadsTheChosenScriptNotTheField() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString chosen = WriteFile(dir, "chosen.cfg", "SEND:01\n");
    const QString other = WriteFile(dir, "other.cfg", "SEND:02\n");
    Rig rig({Reader(u"Tolvo Reader")});
    rig.scriptPathEdit()->setText(QStringLiteral("/no/such/script.cfg"));
    QVERIFY(rig.runCommand("m_loadConfigButton"));
    QCOMPARE(rig.requests(),
             (std::vector<Bytes>{kReadIdent, kScriptBegin, kDefaultWrite, kScriptEnd}));

    rig.prompts.choices.push_back(chosen);
    QTest::mouseClick(rig.button("m_openConfigButton"), Qt::LeftButton);
    rig.scriptPathEdit()->setText(other);
    QVERIFY(rig.runCommand("m_loadConfigButton"));
    const std::vector<Bytes> requests = rig.requests();
    QCOMPARE((std::vector<Bytes>(requests.begin() + 4, requests.end())),
             (std::vector<Bytes>{kReadIdent, kScriptBegin, {0xE4, 0x01}, kScriptEnd}));
}

void MainDialogTest::scriptPathFieldIsDisplayOnly() {
    Rig rig({Reader(u"Tolvo Reader")});
    QLineEdit* field = rig.scriptPathEdit();
    QVERIFY(field->isReadOnly());
    QTest::keyClicks(field, QStringLiteral("/etc/passwd"));
    QCOMPARE(field->text(), QString());
    // It looks read-only too: the window's background, not an editable field's. It keeps its
    // Tab stop for screen readers, which are told it is read-only.
    const QLineEdit editable;
    QCOMPARE(field->palette().color(QPalette::Base), field->palette().color(QPalette::Window));
    QVERIFY(field->palette().color(QPalette::Base) != editable.palette().color(QPalette::Base));
    QAccessibleInterface* announced = QAccessible::queryAccessibleInterface(field);
    QVERIFY(announced != nullptr);
    QVERIFY(announced->state().readOnly);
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
    // Name and version, and three texts of our own: the project has no public home, so no web
    // address, and a shipped program names no example domain.
    QCOMPARE(texts.size(), 4);
    for (const QString& text : texts)
        QVERIFY2(!text.contains(QStringLiteral("example.")), qPrintable(text));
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

// The notes (here a warning) show on a line of their own beside the status line, all of it,
// and the texts can be selected (and copied) once the pointer is over them.
void MainDialogTest::notesShowBesideTheStatusLineAndCanBeSelected() {
    Rig rig({Reader(u"Tolvo Reader", {{2, FaultKind::RefusedFetch, 1}})});
    QVERIFY(rig.runCommand("m_loadConfigButton"));
    QVERIFY(rig.noteLine()->isVisible());
    QVERIFY(rig.noteLine()->wordWrap());
    QCOMPARE(rig.noteLine()->text(), rig.statusLine()->toolTip());
    for (QLabel* label : {rig.statusLine(), rig.noteLine(), rig.addressLabel()}) {
        QEvent enter(QEvent::Enter);
        QApplication::sendEvent(label, &enter);
        QVERIFY(label->textInteractionFlags() & Qt::TextSelectableByMouse);
    }
}

QTEST_MAIN(MainDialogTest)
#include "main_dialog_test.moc"
