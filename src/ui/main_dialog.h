// The main window: lists the readers, sets the key interval, picks and loads a script.
//
// A thin front end: each handler reads the widgets, calls one core operation and shows the
// texts the core reports. SetTime and LoadConfig run through a CommandRunner (a worker thread)
// so a slow or silent reader never freezes the window; while one runs the buttons are
// disabled. A close request (Escape, the close box) during a command hides the window at
// once; the command cannot be stopped half-way, so the program ends when it has (its message
// boxes are not shown).
#pragma once

#include <QDialog>
#include <QPointer>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "config/reporter.h"
#include "link/device_table.h"

class QAction;
class QComboBox;
class QLabel;
class QSpinBox;

namespace Ui {
class CTolvoConfigDlg;
}

namespace orvane::ui {

class CommandRunner;
class OperatorPrompts;

// The about item's text and, on Windows, its system-menu command value.
inline constexpr const char* kAboutItemText = "&About Orvane...";
inline constexpr unsigned kAboutCommand = 0x0010;

class CTolvoConfigDlg : public QDialog {
    Q_OBJECT

public:
    // `link` and `prompts` must outlive the window. Runs the first refresh, so the device list
    // and the status line are filled before the window is shown.
    CTolvoConfigDlg(link::DeviceLink& link, OperatorPrompts& prompts, QWidget* parent = nullptr);
    // Waits for a command still running (its message boxes are no longer shown).
    ~CTolvoConfigDlg() override;

    // True from the start of SetTime or LoadConfig until commandFinished.
    bool IsBusy() const;
    std::uint8_t keyInterval() const { return m_keyInterval; }
    const QString& scriptPath() const { return m_scriptPath; }
    QAction* aboutAction() const { return m_aboutAction; }

Q_SIGNALS:
    // A SetTime or LoadConfig has ended and the window takes input again.
    void commandFinished();

public Q_SLOTS:
    void OnRefresh();
    void OnSetTime();
    void OnLoadConfig();
    void OnOpenConfig();
    void OnAbout();
    // Escape and the close box; during a command the window hides and the command finishes.
    void reject() override;

protected:
#ifdef Q_OS_WIN
    bool nativeEvent(const QByteArray& eventType, void* message, qintptr* result) override;
#endif

private:
    void OnIntervalDeltaPos(int value);
    // The device-list text as the core expects it: the listed name's exact bytes when the
    // field shows a listed name, else the typed text as name bytes.
    std::string DeviceListText() const;
    void RunCommand(bool showProgress, std::function<void(config::Reporter&)> command);
    void OnCommandEnded();
    void SetBusy(bool busy);

    // Called on the GUI thread, directly or on behalf of the worker.
    void ShowStatus(const QString& text);
    void ShowMessageBox(const QString& text);
    void ShowProgress(qint64 done, qint64 total);

    std::unique_ptr<Ui::CTolvoConfigDlg> ui;
    link::DeviceLink& m_link;
    OperatorPrompts& m_prompts;

    QComboBox* m_deviceList = nullptr;
    QLabel* m_statusLine = nullptr;
    QSpinBox* m_intervalEdit = nullptr;
    QString m_scriptPath;  // set only by OpenConfig; the path field's typed text is never read
    std::uint8_t m_keyInterval = 10;  // 10 ms units; the interval field starts at 10 as well
    QAction* m_aboutAction = nullptr;

    bool m_closeRequested = false;
    QPointer<QWidget> m_focusBeforeCommand;
    // Last, so it goes first: it waits for a running command while the widgets still exist.
    std::unique_ptr<CommandRunner> m_runner;
};

}  // namespace orvane::ui
