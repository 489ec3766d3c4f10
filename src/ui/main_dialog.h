// The main window: lists the readers, sets the key interval, picks and loads a script.
//
// A thin front end: each handler reads the widgets, calls one core operation and shows the
// texts the core reports. SetTime and LoadConfig run through a CommandRunner (a worker thread)
// so a slow or silent reader never freezes the window; while one runs, every control that
// would change its input is disabled and Cancel stops it before its next exchange. Why a
// command failed (and warnings about its outcome) appear as the status line's tooltip, so the
// status texts stay as they are. A close request (Escape, the close box) during a command
// hides the window at once and cancels the command the same way; the program ends when it
// has stopped (its message boxes are not shown).
//
// Same-named readers: an entry picked from the device list addresses that entry (the reader
// at that position of the list; its path is the entry's tooltip), text typed into the field
// is matched by name (the first listed reader of that name). Refresh keeps the pick on the
// same reader while it is still attached.
//
// Hot-plug (FollowHotplug): the list refreshes itself when a reader is attached or removed, as
// Refresh does, but never during a command: a change seen then refreshes the list once the
// command has ended, leaving the command's status line and notes in place. A name the operator
// typed stays in the field.
#pragma once

#include <QDialog>
#include <QPointer>
#include <chrono>
#include <QString>
#include <QStringList>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "config/configuration_run.h"
#include "config/reporter.h"
#include "link/device_link.h"
#include "platform/hotplug.h"

class QAction;
class QTimer;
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

    // Asks `monitor` (the link's bus's) every `period` whether readers came or went.
    void FollowHotplug(std::unique_ptr<platform::HotplugMonitor> monitor,
                       std::chrono::milliseconds period = std::chrono::milliseconds(250));

Q_SIGNALS:
    // A SetTime or LoadConfig has ended and the window takes input again.
    void commandFinished();

public Q_SLOTS:
    void OnRefresh();
    // One look at the hot-plug monitor (the timer's tick): refreshes the list when readers
    // came or went, or after the running command when one runs.
    void OnHotplugCheck();
    void OnSetTime();
    void OnLoadConfig();
    void OnOpenConfig();
    void OnAbout();
    // Stops the running command before its next exchange.
    void OnCancel();
    // Escape and the close box; during a command the window hides and the command is cancelled.
    void reject() override;

protected:
#ifdef Q_OS_WIN
    bool nativeEvent(const QByteArray& eventType, void* message, qintptr* result) override;
#endif

private:
    void OnIntervalDeltaPos(int value);
    // What Refresh does. `automatic`: a name the operator typed stays in the field;
    // `keepStatus`: the status line and the latest command's notes stay.
    void RefreshList(bool automatic, bool keepStatus);
    // The device-list text as the core expects it: the listed name's exact bytes when the
    // field shows a listed name, else the typed text as name bytes.
    std::string DeviceListText() const;
    // The reader the next command addresses: the picked entry, or the field's text by name.
    config::DeviceSelector Selection() const;
    // The status line's tooltip: the refresh's note, then reasons and warnings of the latest
    // command.
    void UpdateStatusNotes();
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
    int m_pickedIndex = -1;          // the list entry the operator picked; -1: none (typed)
    bool m_typed = false;            // the field holds text the operator typed
    std::unique_ptr<platform::HotplugMonitor> m_hotplug;
    QTimer* m_hotplugTimer = nullptr;
    bool m_refreshAfterCommand = false;  // readers came or went while a command ran
    QString m_refreshNote;           // e.g. that more readers are attached than listed
    QStringList m_commandNotes;      // reasons and warnings of the latest command
    std::shared_ptr<std::atomic<bool>> m_cancel = std::make_shared<std::atomic<bool>>(false);
    // Last, so it goes first: it waits for a running command while the widgets still exist.
    std::unique_ptr<CommandRunner> m_runner;
};

}  // namespace orvane::ui
