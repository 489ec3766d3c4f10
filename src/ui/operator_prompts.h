// How the window asks the operator something or tells them something in a box of its own.
// The window never opens these boxes itself, so tests can answer them without showing any.
#pragma once

#include <QString>
#include <memory>
#include <optional>

class QWidget;

namespace orvane::ui {

class OperatorPrompts {
public:
    virtual ~OperatorPrompts() = default;

    // A modal message box owned by `owner`: caption window::kMessageCaption, the text, an OK
    // button only, no icon. Returns once the operator has closed it. GUI thread only.
    virtual void ShowMessage(QWidget* owner, const QString& text) = 0;

    // The platform's file-open dialog for a script: filters window::kScriptFilterCfg (in
    // force) and kScriptFilterAll, default suffix kScriptDefaultSuffix, opening on
    // `initialPath` (empty: no file named). Returns the full path of the confirmed file, or
    // nullopt when the operator cancelled.
    virtual std::optional<QString> ChooseScriptFile(QWidget* owner, const QString& initialPath) = 0;

    // The about box, modal to `owner`.
    virtual void ShowAbout(QWidget* owner) = 0;
};

// The real boxes: QMessageBox, QFileDialog and the about box.
std::unique_ptr<OperatorPrompts> CreateDialogPrompts();

}  // namespace orvane::ui
