// The main window in Qt: the view of window::DialogModel, which holds every rule of the window
// (window/dialog_model.h). This class only renders the model's state into the widgets of
// main_dialog.ui and turns widget signals into the model's inputs; its boxes go through
// OperatorPrompts, so tests answer them without showing any.
#pragma once

#include <QDialog>
#include <QPointer>
#include <QString>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "link/device_link.h"
#include "platform/hotplug.h"
#include "platform/key_capture.h"
#include "window/dialog_model.h"
#include "window/dialog_view.h"

class QAction;
class QTimer;
class QComboBox;
class QLabel;
class QPushButton;
class QSpinBox;

namespace Ui {
class CTolvoConfigDlg;
}

namespace orvane::ui {

class OperatorPrompts;

class CTolvoConfigDlg : public QDialog, private window::DialogView {
    Q_OBJECT

public:
    // `link` and `prompts` must outlive the window. Runs the first refresh, so the device list
    // and the status line are filled before the window is shown.
    CTolvoConfigDlg(link::DeviceLink& link, OperatorPrompts& prompts, QWidget* parent = nullptr);
    // Stops a command still running (its message boxes are no longer shown).
    ~CTolvoConfigDlg() override;

    // True from the start of SetTime or LoadConfig until commandFinished.
    bool IsBusy() const { return m_model->IsBusy(); }
    std::uint8_t keyInterval() const { return m_model->keyInterval(); }
    QString scriptPath() const;
    QAction* aboutAction() const { return m_aboutAction; }

    // The keyboards "Test read..." listens to (the session's); the control shows from then on.
    // `keyboards` must outlive the window.
    void SetKeyboards(platform::KeyboardSource& keyboards);
    QPushButton* testReadButton() const { return m_testReadButton; }

    // Asks `monitor` (the link's bus's) every `period` whether readers came or went.
    void FollowHotplug(std::unique_ptr<platform::HotplugMonitor> monitor,
                       std::chrono::milliseconds period = window::DialogModel::kHotplugPeriod);

Q_SIGNALS:
    // A SetTime or LoadConfig has ended and the window takes input again.
    void commandFinished();

public Q_SLOTS:
    void OnRefresh() { m_model->OnRefresh(); }
    // One look at the hot-plug monitor now (the timer looks once a period).
    void OnHotplugCheck() { m_model->OnHotplugCheck(); }
    void OnSetTime() { m_model->OnSetTime(); }
    void OnLoadConfig() { m_model->OnLoadConfig(); }
    void OnOpenConfig() { m_model->OnOpenConfig(); }
    void OnAbout() { m_model->OnAbout(); }
    void OnCancel() { m_model->OnCancel(); }
    void OnTestRead() { m_model->OnTestRead(); }
    // Escape and the close box.
    void reject() override { m_model->OnCloseRequest(); }
    // The program was interrupted (a signal): what Escape does during a command. A box or
    // dialog open over the window is closed first, as nobody may be there to close it.
    void OnInterrupted();

public:
    // After OnInterrupted and the window's end: what the status line said when the stopped
    // command ended; nullopt when no command was running (window/dialog_model.h).
    std::optional<std::string> InterruptionReport() const { return m_model->InterruptionReport(); }

public Q_SLOTS:

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
#ifdef Q_OS_WIN
    bool nativeEvent(const QByteArray& eventType, void* message, qintptr* result) override;
#endif

private:
    void ConnectInputs();
    void AddAboutItem();
    void OnHotplugTick();

    // window::DialogView
    void Render(const window::DialogState& state) override;
    void ShowMessage(const std::string& text) override;
    std::optional<std::string> ChooseScriptFile(const std::string& initialPath) override;
    void ShowAbout() override;
    void Close() override { QDialog::reject(); }
    void CommandEnded() override { Q_EMIT commandFinished(); }
    void ShowTestRead(const std::string& name, const std::string& path) override;

    void RenderDeviceList(const window::DialogState& state);
    void RenderStatus(const window::DialogState& state);
    void RenderCommand(const window::DialogState& state);

    std::unique_ptr<Ui::CTolvoConfigDlg> ui;
    OperatorPrompts& m_prompts;

    QComboBox* m_deviceList = nullptr;
    QLabel* m_statusLine = nullptr;
    QSpinBox* m_intervalEdit = nullptr;
    QAction* m_aboutAction = nullptr;
    QTimer* m_hotplugTimer = nullptr;
    QPushButton* m_testReadButton = nullptr;
    platform::KeyboardSource* m_keyboards = nullptr;

    std::vector<window::DeviceItem> m_shownEntries;  // what the device list holds
    bool m_shownBusy = false;
    QPointer<QWidget> m_focusBeforeCommand;
    // Last, so it goes first: it stops its command while the widgets still exist.
    std::unique_ptr<window::DialogModel> m_model;
};

}  // namespace orvane::ui
