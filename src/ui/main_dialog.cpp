#include "ui/main_dialog.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
#include <limits>

#include "config/configuration_run.h"
#include "config/script_reader.h"
#include "platform/system.h"
#include "ui/command_runner.h"
#include "ui/operator_prompts.h"
#include "ui_main_dialog.h"

#ifdef Q_OS_WIN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#endif

namespace orvane::ui {
namespace {

// Where discovery found a listed reader, kept with its entry.
constexpr int kPathRole = Qt::UserRole + 1;

// A device name holds the low bytes of the reader's UTF-16 product string, so Latin-1 shows
// it as the reader names itself (for characters up to U+00FF) and maps every byte to exactly
// one character and back: a name typed into the list reaches the core byte for byte.
QString NameFromCore(const std::string& name) {
    return QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size()));
}

std::string NameToCore(const QString& text) {
    for (QChar c : text)
        if (c.unicode() > 0xFF)
            return text.toUtf8().toStdString();  // matches no listed name, like any typo
    return text.toLatin1().toStdString();
}

}  // namespace

CTolvoConfigDlg::CTolvoConfigDlg(link::DeviceLink& link, OperatorPrompts& prompts, QWidget* parent)
    : QDialog(parent),
      ui(std::make_unique<Ui::CTolvoConfigDlg>()),
      m_link(link),
      m_prompts(prompts),
      m_runner(std::make_unique<CommandRunner>()) {
    ui->setupUi(this);
    m_deviceList = ui->m_deviceList;
    m_statusLine = ui->m_statusLine;
    m_intervalEdit = ui->m_intervalEdit;

    // A dialog with a minimise box and no maximise box, with a taskbar entry of its own.
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    // The icon is the application's (CTolvoConfigApp sets it), decoded once for every window.

    // The interval field is written only by the program; its arrows (and the Up and Down
    // keys) step it by one within 0..255 and stop at either end.
    if (auto* edit = m_intervalEdit->findChild<QLineEdit*>())
        edit->setReadOnly(true);
    m_intervalEdit->setValue(m_keyInterval);
    connect(m_intervalEdit, &QSpinBox::valueChanged, this, &CTolvoConfigDlg::OnIntervalDeltaPos);

    // Room for two lines: the status after a successful LoadConfig holds CR LF.
    m_statusLine->setMinimumHeight(2 * m_statusLine->fontMetrics().lineSpacing());

    QSizePolicy keepPlace = ui->m_progressBar->sizePolicy();
    keepPlace.setRetainSizeWhenHidden(true);
    ui->m_progressBar->setSizePolicy(keepPlace);
    ui->m_progressBar->hide();

    connect(ui->m_refreshButton, &QPushButton::clicked, this, &CTolvoConfigDlg::OnRefresh);
    connect(ui->m_setTimeButton, &QPushButton::clicked, this, &CTolvoConfigDlg::OnSetTime);
    connect(ui->m_openConfigButton, &QPushButton::clicked, this, &CTolvoConfigDlg::OnOpenConfig);
    connect(ui->m_loadConfigButton, &QPushButton::clicked, this, &CTolvoConfigDlg::OnLoadConfig);
    connect(ui->m_cancelButton, &QPushButton::clicked, this, &CTolvoConfigDlg::OnCancel);
    // Cancel is for the mouse: when a command disables the other controls, keyboard focus
    // must not land on it, or Enter meant for LoadConfig would stop the command instead.
    ui->m_cancelButton->setAutoDefault(false);
    ui->m_cancelButton->setFocusPolicy(Qt::ClickFocus);
    ui->m_cancelButton->hide();

    // What the field shows is what LoadConfig loads: only OpenConfig sets it.
    ui->m_scriptPathEdit->setReadOnly(true);

    // A pick from the list addresses that entry; typing makes the text a name again.
    connect(m_deviceList, &QComboBox::activated, this, [this](int index) {
        m_pickedIndex = index;
        m_typed = false;
    });
    if (QLineEdit* edit = m_deviceList->lineEdit())
        connect(edit, &QLineEdit::textEdited, this, [this] {
            m_pickedIndex = -1;
            m_typed = true;
        });

    // Commands stop between two exchanges once Cancel (or a close) asks them to.
    m_link.SetInterruptCheck([cancel = m_cancel] { return cancel->load(); });

    connect(m_runner.get(), &CommandRunner::status, this, &CTolvoConfigDlg::ShowStatus);
    connect(m_runner.get(), &CommandRunner::progress, this, &CTolvoConfigDlg::ShowProgress);
    connect(m_runner.get(), &CommandRunner::message, this, &CTolvoConfigDlg::ShowMessageBox);
    connect(m_runner.get(), &CommandRunner::finished, this, &CTolvoConfigDlg::OnCommandEnded);
    connect(m_runner.get(), &CommandRunner::reason, this, [this](const QString& text) {
        m_commandNotes << QStringLiteral("Reason: %1").arg(text);
        UpdateStatusNotes();
    });
    connect(m_runner.get(), &CommandRunner::warning, this, [this](const QString& text) {
        m_commandNotes << QStringLiteral("Warning: %1").arg(text);
        UpdateStatusNotes();
    });

    m_aboutAction = new QAction(QString::fromLatin1(kAboutItemText), this);
    connect(m_aboutAction, &QAction::triggered, this, &CTolvoConfigDlg::OnAbout);
#ifdef Q_OS_WIN
    if (HMENU menu = ::GetSystemMenu(reinterpret_cast<HWND>(winId()), FALSE)) {
        ::AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
        ::AppendMenuW(menu, MF_STRING, kAboutCommand, L"&About Orvane...");
    }
#else
    // No system menu to extend here: the item goes into the window's context menu.
    addAction(m_aboutAction);
    setContextMenuPolicy(Qt::ActionsContextMenu);
#endif

    OnRefresh();
    ui->m_loadConfigButton->setFocus();
}

// m_runner, destroyed first, waits for a command still running and silences its messages;
// the command is asked to stop first, so that wait is one exchange at most.
CTolvoConfigDlg::~CTolvoConfigDlg() {
    m_cancel->store(true);
}

bool CTolvoConfigDlg::IsBusy() const {
    return m_runner->IsBusy();
}

void CTolvoConfigDlg::FollowHotplug(std::unique_ptr<platform::HotplugMonitor> monitor,
                                    std::chrono::milliseconds period) {
    m_hotplug = std::move(monitor);
    if (m_hotplugTimer == nullptr) {
        m_hotplugTimer = new QTimer(this);
        connect(m_hotplugTimer, &QTimer::timeout, this, &CTolvoConfigDlg::OnHotplugCheck);
    }
    m_hotplugTimer->start(period);
}

void CTolvoConfigDlg::OnHotplugCheck() {
    // A zero wait never blocks the GUI thread; the monitor is used on this thread only.
    if (!m_hotplug || !m_hotplug->Wait(std::chrono::milliseconds(0)))
        return;
    // The link belongs to the running command until it ends.
    if (IsBusy()) {
        m_refreshAfterCommand = true;
        return;
    }
    RefreshList(true, false);
}

void CTolvoConfigDlg::OnRefresh() {
    if (IsBusy())
        return;
    RefreshList(false, false);
}

void CTolvoConfigDlg::RefreshList(bool automatic, bool keepStatus) {
    m_refreshAfterCommand = false;
    const QString typedText = m_deviceList->currentText();
    const bool keepTyped = automatic && m_typed;
    // The pick follows its reader (by the path it was found at) across the refresh.
    QString pickedPath;
    if (m_pickedIndex >= 0 && m_pickedIndex < m_deviceList->count())
        pickedPath = m_deviceList->itemData(m_pickedIndex, kPathRole).toString();
    m_pickedIndex = -1;
    m_deviceList->clear();
    m_deviceList->clearEditText();
    const std::vector<std::string> names = m_link.RefreshDevices();
    const link::DeviceTable& table = m_link.table();
    for (std::size_t i = 0; i < names.size(); ++i) {
        const std::string& name = names[i];
        const QString path = QString::fromLocal8Bit(table.entries[i].path.c_str());
        m_deviceList->addItem(NameFromCore(name),
                              QByteArray(name.data(), static_cast<qsizetype>(name.size())));
        const int row = m_deviceList->count() - 1;
        m_deviceList->setItemData(row, path, kPathRole);
        // Same-named readers are told apart by where they are attached.
        m_deviceList->setItemData(row, path, Qt::ToolTipRole);
        if (!pickedPath.isEmpty() && path == pickedPath)
            m_pickedIndex = row;
    }
    for (const link::UnopenedReader& reader : m_link.unopened())
        qWarning("orvane: a reader at %s could not be opened (%s); %s", reader.path.c_str(),
                 link::DescribeFailure(reader.failure).c_str(), platform::AccessHint().c_str());
    m_refreshNote.clear();
    if (m_link.readersBeyondTable() > 0) {
        m_refreshNote = QString::fromStdString(
                            link::BeyondTableText(table.count + m_link.readersBeyondTable())) +
                        QLatin1Char('.');
    }
    if (!keepStatus) {
        m_commandNotes.clear();
        ShowStatus(QString::fromLatin1(names.empty() ? config::kTextNoDevice
                                                     : config::kTextFindDeviceSuccess));
    }
    if (!names.empty()) {
        const int shown = m_pickedIndex >= 0 ? m_pickedIndex : 0;
        m_deviceList->setCurrentIndex(shown);
        m_deviceList->setEditText(m_deviceList->itemText(shown));
    }
    if (keepTyped) {
        m_deviceList->setEditText(typedText);
    } else {
        m_typed = false;
    }
    UpdateStatusNotes();
}

void CTolvoConfigDlg::UpdateStatusNotes() {
    QStringList notes;
    if (!m_refreshNote.isEmpty())
        notes << m_refreshNote;
    notes << m_commandNotes;
    m_statusLine->setToolTip(notes.join(QLatin1Char('\n')));
}

config::DeviceSelector CTolvoConfigDlg::Selection() const {
    if (m_pickedIndex >= 0 && m_pickedIndex < m_deviceList->count() &&
        m_deviceList->currentText() == m_deviceList->itemText(m_pickedIndex))
        return config::DeviceSelector::ByIndex(static_cast<std::uint32_t>(m_pickedIndex));
    return config::DeviceSelector::ByName(DeviceListText());
}

std::string CTolvoConfigDlg::DeviceListText() const {
    const QString text = m_deviceList->currentText();
    // The picked entry first: two names whose bytes differ may still show alike.
    int listed = m_deviceList->currentIndex();
    if (listed < 0 || m_deviceList->itemText(listed) != text)
        listed = m_deviceList->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (listed >= 0)
        return m_deviceList->itemData(listed).toByteArray().toStdString();
    return NameToCore(text);
}

void CTolvoConfigDlg::OnSetTime() {
    if (IsBusy())
        return;
    const config::DeviceSelector selector = Selection();
    const std::uint8_t interval = m_keyInterval;
    RunCommand(true, [this, selector, interval](config::Reporter& reporter) {
        config::SetKeyIntervalCommand(m_link, selector, interval, reporter);
    });
}

void CTolvoConfigDlg::OnLoadConfig() {
    if (IsBusy())
        return;
    const config::DeviceSelector selector = Selection();
    const std::string scriptPath = QFile::encodeName(m_scriptPath).toStdString();
    RunCommand(true, [this, selector, scriptPath](config::Reporter& reporter) {
        config::RunConfiguration(m_link, selector, scriptPath, reporter);
    });
}

void CTolvoConfigDlg::OnOpenConfig() {
    if (IsBusy())
        return;
    const std::optional<QString> chosen = m_prompts.ChooseScriptFile(this, m_scriptPath);
    // A confirmed file that cannot be read would only load as an empty script later: refuse
    // it now and keep the previous choice.
    if (chosen && !chosen->isEmpty() &&
        config::ScriptFileProblem(QFile::encodeName(*chosen).toStdString()).empty()) {
        m_scriptPath = *chosen;
        ShowStatus(QString::fromLatin1(config::kTextOpenFileSuccess));
    } else {
        ShowStatus(QString::fromLatin1(config::kTextOpenFileFailure));
    }
    // Both outcomes: the field shows the stored path again, replacing anything typed there.
    ui->m_scriptPathEdit->setText(m_scriptPath);
}

void CTolvoConfigDlg::OnAbout() {
    m_prompts.ShowAbout(this);
}

void CTolvoConfigDlg::OnIntervalDeltaPos(int value) {
    // The spin box keeps the value within 0..255, so this never truncates.
    m_keyInterval = static_cast<std::uint8_t>(value);
}

void CTolvoConfigDlg::OnCancel() {
    if (!IsBusy())
        return;
    m_cancel->store(true);
    ui->m_cancelButton->setEnabled(false);
}

void CTolvoConfigDlg::reject() {
    if (IsBusy()) {
        // The window goes at once; the running command stops before its next exchange, its
        // messages answered without a box, and the program ends when it has.
        m_closeRequested = true;
        m_cancel->store(true);
        m_runner->SilenceMessages();
        hide();
        return;
    }
    QDialog::reject();
}

void CTolvoConfigDlg::RunCommand(bool showProgress,
                                 std::function<void(config::Reporter&)> command) {
    SetBusy(true);
    m_cancel->store(false);
    m_commandNotes.clear();
    UpdateStatusNotes();
    if (showProgress) {
        ui->m_progressBar->setRange(0, 0);  // busy until the core reports a total
        ui->m_progressBar->show();
    }
    ui->m_cancelButton->setEnabled(true);
    ui->m_cancelButton->show();
    m_runner->Start(std::move(command));
}

void CTolvoConfigDlg::OnCommandEnded() {
    ui->m_progressBar->hide();
    ui->m_cancelButton->hide();
    SetBusy(false);
    if (m_refreshAfterCommand && !m_closeRequested)
        RefreshList(true, true);
    Q_EMIT commandFinished();
    if (m_closeRequested)
        QDialog::reject();
}

void CTolvoConfigDlg::SetBusy(bool busy) {
    if (busy)
        m_focusBeforeCommand = QApplication::focusWidget();
    for (QWidget* w : {static_cast<QWidget*>(ui->m_refreshButton),
                       static_cast<QWidget*>(ui->m_setTimeButton),
                       static_cast<QWidget*>(ui->m_openConfigButton),
                       static_cast<QWidget*>(ui->m_loadConfigButton),
                       static_cast<QWidget*>(m_intervalEdit),
                       static_cast<QWidget*>(m_deviceList),
                       static_cast<QWidget*>(ui->m_scriptPathEdit)})
        w->setEnabled(!busy);
    if (!busy && m_focusBeforeCommand && m_focusBeforeCommand->window() == this)
        m_focusBeforeCommand->setFocus();
}

void CTolvoConfigDlg::ShowStatus(const QString& text) {
    // The core separates lines with CR LF; a label breaks lines at LF.
    QString shown = text;
    shown.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    m_statusLine->setText(shown);
}

void CTolvoConfigDlg::ShowMessageBox(const QString& text) {
    m_prompts.ShowMessage(this, text);
}

void CTolvoConfigDlg::ShowProgress(qint64 done, qint64 total) {
    constexpr qint64 kMax = std::numeric_limits<int>::max();
    ui->m_progressBar->setRange(0, static_cast<int>(std::min(total, kMax)));
    ui->m_progressBar->setValue(static_cast<int>(std::min(done, kMax)));
}

#ifdef Q_OS_WIN
bool CTolvoConfigDlg::nativeEvent(const QByteArray& eventType, void* message, qintptr* result) {
    if (eventType == "windows_generic_MSG") {
        const MSG* msg = static_cast<const MSG*>(message);
        // The system uses the four low bits of a system command for itself.
        if (msg->message == WM_SYSCOMMAND && (msg->wParam & 0xFFF0) == kAboutCommand) {
            // Out of the native handler, so the about box's own loop does not run inside it.
            QMetaObject::invokeMethod(this, &CTolvoConfigDlg::OnAbout, Qt::QueuedConnection);
            *result = 0;
            return true;
        }
    }
    return QDialog::nativeEvent(eventType, message, result);
}
#endif

}  // namespace orvane::ui
