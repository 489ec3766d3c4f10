#include "ui/main_dialog.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QFile>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTimer>
#include <algorithm>
#include <limits>

#include "platform/system.h"
#include "ui/operator_prompts.h"
#include "ui/test_read_dialog.h"
#include "ui_main_dialog.h"

#ifdef Q_OS_WIN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#endif

namespace orvane::ui {
namespace {

// The model's texts are UTF-8.
QString FromModel(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

std::string ToModel(const QString& text) { return text.toUtf8().toStdString(); }

int ClampToInt(std::size_t value) {
    return static_cast<int>(std::min<std::size_t>(value, std::numeric_limits<int>::max()));
}

// A label's whole text and tooltip, kept on it while it shows them fitted to its width.
constexpr const char* kWholeText = "orvaneWholeText";
constexpr const char* kWholeToolTip = "orvaneWholeToolTip";

// A label wraps only between words: a word wider than `width` is cut in its middle instead.
QString FitWords(const QString& text, const QFontMetrics& metrics, int width) {
    QStringList lines = text.split(QLatin1Char('\n'));
    for (QString& line : lines) {
        if (metrics.horizontalAdvance(line) <= width) continue;
        QStringList words = line.split(QLatin1Char(' '));
        for (QString& word : words) {
            if (metrics.horizontalAdvance(word) > width)
                word = metrics.elidedText(word, Qt::ElideMiddle, width);
        }
        line = words.join(QLatin1Char(' '));
    }
    return lines.join(QLatin1Char('\n'));
}

// Shows the label's whole text fitted to its present width; when a word had to be cut, the
// tooltip holds the whole text first.
void Refit(QLabel* label) {
    const QString text = label->property(kWholeText).toString();
    const QString toolTip = label->property(kWholeToolTip).toString();
    // Until the layout first gives the label its size, it has no width to fit to; that
    // resize fits the text.
    const QString shown = label->testAttribute(Qt::WA_Resized)
                              ? FitWords(text, label->fontMetrics(), label->contentsRect().width())
                              : text;
    label->setText(shown);
    if (shown == text || toolTip.isEmpty()) {
        label->setToolTip(shown == text ? toolTip : text);
    } else {
        label->setToolTip(text + QLatin1Char('\n') + toolTip);
    }
}

// Labels the model's texts go to: they never widen the window (main_dialog.ui gives them no
// width of their own), so what does not fit on a line wraps, or is cut as Refit says.
void ShowFitted(QLabel* label, const QString& text, const QString& toolTip) {
    label->setProperty(kWholeText, text);
    label->setProperty(kWholeToolTip, toolTip);
    Refit(label);
}

}  // namespace

CTolvoConfigDlg::CTolvoConfigDlg(link::DeviceLink& link, OperatorPrompts& prompts, QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Ui::CTolvoConfigDlg>()), m_prompts(prompts) {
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
    if (auto* edit = m_intervalEdit->findChild<QLineEdit*>()) edit->setReadOnly(true);
    // What the field shows is what LoadConfig loads: only OpenConfig sets it. It looks read-only
    // as well (the window's background, as a read-only field has on Windows), and keeps its Tab
    // stop: a screen reader reaches the path there and is told the field is read-only.
    ui->m_scriptPathEdit->setReadOnly(true);
    QPalette readOnly = ui->m_scriptPathEdit->palette();
    readOnly.setColor(QPalette::Base, readOnly.color(QPalette::Window));
    ui->m_scriptPathEdit->setPalette(readOnly);

    // Two lines each: the status after a successful LoadConfig, and a reason with a warning.
    // Both wrap within the window's width instead of widening it.
    const int twoLines = 2 * m_statusLine->fontMetrics().lineSpacing();
    m_statusLine->setMinimumHeight(twoLines);
    ui->m_noteLine->setMinimumHeight(twoLines);

    QSizePolicy keepPlace = ui->m_progressBar->sizePolicy();
    keepPlace.setRetainSizeWhenHidden(true);
    ui->m_progressBar->setSizePolicy(keepPlace);
    ui->m_progressBar->hide();
    // Cancel is for the mouse: when a command disables the other controls, keyboard focus
    // must not land on it, or Enter meant for LoadConfig would stop the command instead.
    ui->m_cancelButton->setAutoDefault(false);
    ui->m_cancelButton->setFocusPolicy(Qt::ClickFocus);
    ui->m_cancelButton->hide();

    // Labels fit their texts to their width again whenever it changes, and their text can be
    // selected with the mouse.
    for (QLabel* label : {m_statusLine, ui->m_noteLine, ui->m_addressLabel})
        label->installEventFilter(this);

    ConnectInputs();
    AddAboutItem();

    window::ModelSettings settings;
    settings.post = [this](std::function<void()> closure) {
        QMetaObject::invokeMethod(this, std::move(closure), Qt::QueuedConnection);
    };
    settings.accessHint = platform::AccessHint();
    window::DialogView& view = *this;
    m_model = std::make_unique<window::DialogModel>(link, view, std::move(settings));
    m_model->OnInitDialog();
    ui->m_loadConfigButton->setFocus();
}

CTolvoConfigDlg::~CTolvoConfigDlg() = default;

bool CTolvoConfigDlg::eventFilter(QObject* watched, QEvent* event) {
    auto* label = static_cast<QLabel*>(watched);
    if (event->type() == QEvent::Resize) Refit(label);
    // Selectable text needs a text document of its own per label: it is made when the pointer
    // first comes over the label, not at start-up (a sixtieth of the window's start-up).
    if (event->type() == QEvent::Enter) label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return QDialog::eventFilter(watched, event);
}

void CTolvoConfigDlg::ConnectInputs() {
    connect(ui->m_refreshButton, &QPushButton::clicked, this, &CTolvoConfigDlg::OnRefresh);
    connect(ui->m_setTimeButton, &QPushButton::clicked, this, &CTolvoConfigDlg::OnSetTime);
    connect(ui->m_openConfigButton, &QPushButton::clicked, this, &CTolvoConfigDlg::OnOpenConfig);
    connect(ui->m_loadConfigButton, &QPushButton::clicked, this, &CTolvoConfigDlg::OnLoadConfig);
    connect(ui->m_cancelButton, &QPushButton::clicked, this, &CTolvoConfigDlg::OnCancel);
    connect(m_intervalEdit, &QSpinBox::valueChanged, this,
            [this](int value) { m_model->OnIntervalChanged(value); });
    // A row chosen in the popup (activated) or set by the program (currentIndexChanged) is a
    // pick; any other change of the field's text is typing. Render blocks these signals.
    connect(m_deviceList, &QComboBox::activated, this, [this](int row) { m_model->OnPick(row); });
    connect(m_deviceList, &QComboBox::currentIndexChanged, this,
            [this](int row) { m_model->OnPick(row); });
    connect(m_deviceList, &QComboBox::editTextChanged, this,
            [this](const QString& text) { m_model->OnType(ToModel(text)); });
}

void CTolvoConfigDlg::AddAboutItem() {
    m_aboutAction = new QAction(QString::fromLatin1(window::kAboutItemText), this);
    connect(m_aboutAction, &QAction::triggered, this, &CTolvoConfigDlg::OnAbout);
#ifdef Q_OS_WIN
    if (HMENU menu = ::GetSystemMenu(reinterpret_cast<HWND>(winId()), FALSE)) {
        ::AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
        ::AppendMenuW(menu, MF_STRING, window::kAboutCommand, L"&About Orvane...");
    }
#else
    // No system menu to extend here: the item goes into the window's context menu.
    addAction(m_aboutAction);
    setContextMenuPolicy(Qt::ActionsContextMenu);
#endif
}

void CTolvoConfigDlg::OnInterrupted() {
    // Each nested dialog's own loop ends once it is closed; a box of a command answers it.
    for (int guard = 0; guard < 8; ++guard) {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal == nullptr || modal == this) break;
        modal->close();
    }
    m_model->OnInterrupted();
}

QString CTolvoConfigDlg::scriptPath() const {
    return QFile::decodeName(m_model->scriptPath().c_str());
}

void CTolvoConfigDlg::FollowHotplug(std::unique_ptr<platform::HotplugMonitor> monitor,
                                    std::chrono::milliseconds period) {
    m_model->FollowHotplug(std::move(monitor), period);
    if (m_hotplugTimer == nullptr) {
        m_hotplugTimer = new QTimer(this);
        m_hotplugTimer->setSingleShot(true);
        connect(m_hotplugTimer, &QTimer::timeout, this, &CTolvoConfigDlg::OnHotplugTick);
    }
    m_hotplugTimer->start(period);
}

void CTolvoConfigDlg::OnHotplugTick() {
    const auto wait = m_model->OnHotplugTick();
    m_hotplugTimer->start(std::chrono::ceil<std::chrono::milliseconds>(wait));
}

void CTolvoConfigDlg::Render(const window::DialogState& state) {
    RenderDeviceList(state);
    if (m_intervalEdit->value() != state.keyInterval) {
        const QSignalBlocker quiet(m_intervalEdit);
        m_intervalEdit->setValue(state.keyInterval);
    }
    const QString scriptPath = QFile::decodeName(state.scriptPath.c_str());
    if (ui->m_scriptPathEdit->text() != scriptPath) ui->m_scriptPathEdit->setText(scriptPath);
    RenderStatus(state);
    RenderCommand(state);
    if (m_testReadButton != nullptr) m_testReadButton->setEnabled(state.inputsEnabled);
}

void CTolvoConfigDlg::SetKeyboards(platform::KeyboardSource& keyboards) {
    m_keyboards = &keyboards;
    if (m_testReadButton != nullptr) return;
    // Beside the notes, under LoadConfig: the grid of main_dialog.ui leaves that cell free.
    for (QGridLayout* grid : findChildren<QGridLayout*>()) {
        int row = 0, column = 0, rows = 0, columns = 0;
        const int at = grid->indexOf(ui->m_loadConfigButton);
        if (at < 0) continue;
        grid->getItemPosition(at, &row, &column, &rows, &columns);
        m_testReadButton = new QPushButton(QString::fromUtf8(window::kTestReadButtonText), this);
        m_testReadButton->setObjectName(QStringLiteral("m_testReadButton"));
        m_testReadButton->setMinimumWidth(ui->m_loadConfigButton->minimumWidth());
        m_testReadButton->setAutoDefault(false);
        grid->addWidget(m_testReadButton, row + 1, column, Qt::AlignTop);
        connect(m_testReadButton, &QPushButton::clicked, this, &CTolvoConfigDlg::OnTestRead);
        m_testReadButton->setEnabled(m_model->state().inputsEnabled);
        break;
    }
}

void CTolvoConfigDlg::ShowTestRead(const std::string& name, const std::string& path) {
    if (m_keyboards == nullptr) return;
    TestReadDialog dialog(*m_keyboards, name, path, platform::LoadTestReadLayouts(), this);
    dialog.exec();
}

void CTolvoConfigDlg::RenderDeviceList(const window::DialogState& state) {
    const QSignalBlocker quiet(m_deviceList);
    const bool rebuild = state.entries != m_shownEntries;
    if (rebuild) {
        m_deviceList->clear();
        for (const window::DeviceItem& item : state.entries) {
            m_deviceList->addItem(FromModel(item.text));
            // Same-named readers are told apart by where they are attached.
            m_deviceList->setItemData(m_deviceList->count() - 1, FromModel(item.path),
                                      Qt::ToolTipRole);
        }
        m_shownEntries = state.entries;
    }
    // While the operator types, the row stays, so the text cursor does not jump.
    if (rebuild || (state.listIndex >= 0 && m_deviceList->currentIndex() != state.listIndex))
        m_deviceList->setCurrentIndex(state.listIndex);
    const QString field = FromModel(state.fieldText);
    if (m_deviceList->currentText() != field) m_deviceList->setEditText(field);
    const QString address = FromModel(state.addressText);
    ShowFitted(ui->m_addressLabel, address, QString());
    m_deviceList->setToolTip(address);
}

void CTolvoConfigDlg::RenderStatus(const window::DialogState& state) {
    const QString notes = FromModel(state.statusToolTip);
    ShowFitted(m_statusLine, FromModel(state.statusText), notes);
    ShowFitted(ui->m_noteLine, notes, QString());
}

void CTolvoConfigDlg::RenderCommand(const window::DialogState& state) {
    // The focus goes back where it was when the command started.
    if (state.busy && !m_shownBusy) m_focusBeforeCommand = QApplication::focusWidget();
    for (QWidget* w :
         {static_cast<QWidget*>(ui->m_refreshButton), static_cast<QWidget*>(ui->m_setTimeButton),
          static_cast<QWidget*>(ui->m_openConfigButton),
          static_cast<QWidget*>(ui->m_loadConfigButton), static_cast<QWidget*>(m_intervalEdit),
          static_cast<QWidget*>(m_deviceList), static_cast<QWidget*>(ui->m_scriptPathEdit)})
        w->setEnabled(state.inputsEnabled);
    if (!state.busy && m_shownBusy && m_focusBeforeCommand &&
        m_focusBeforeCommand->window() == this)
        m_focusBeforeCommand->setFocus();
    m_shownBusy = state.busy;

    ui->m_cancelButton->setVisible(state.cancelShown);
    ui->m_cancelButton->setEnabled(state.cancelEnabled);
    ui->m_cancelButton->setText(FromModel(state.cancelText));

    QProgressBar* bar = ui->m_progressBar;
    using Mode = window::ProgressState::Mode;
    bar->setVisible(state.progress.mode != Mode::Hidden);
    if (state.progress.mode == Mode::Busy) bar->setRange(0, 0);
    if (state.progress.mode == Mode::Steps) {
        bar->setRange(0, ClampToInt(state.progress.total));
        bar->setValue(ClampToInt(state.progress.done));
    }
    // A close request hides the window at once; it closes when the command has stopped.
    if (state.closing) hide();
}

void CTolvoConfigDlg::ShowMessage(const std::string& text) {
    m_prompts.ShowMessage(this, FromModel(text));
}

std::optional<std::string> CTolvoConfigDlg::ChooseScriptFile(const std::string& initialPath) {
    const std::optional<QString> chosen =
        m_prompts.ChooseScriptFile(this, QFile::decodeName(initialPath.c_str()));
    if (!chosen) return std::nullopt;
    return QFile::encodeName(*chosen).toStdString();
}

void CTolvoConfigDlg::ShowAbout() { m_prompts.ShowAbout(this); }

#ifdef Q_OS_WIN
bool CTolvoConfigDlg::nativeEvent(const QByteArray& eventType, void* message, qintptr* result) {
    if (eventType == "windows_generic_MSG") {
        const MSG* msg = static_cast<const MSG*>(message);
        // The system uses the four low bits of a system command for itself.
        if (msg->message == WM_SYSCOMMAND && (msg->wParam & 0xFFF0) == window::kAboutCommand) {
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
