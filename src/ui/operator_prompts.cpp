#include "ui/operator_prompts.h"

#include <QFileDialog>
#include <QMessageBox>

#include "ui/about_dialog.h"
#include "window/dialog_view.h"

namespace orvane::ui {
namespace {

class DialogPrompts final : public OperatorPrompts {
public:
    void ShowMessage(QWidget* owner, const QString& text) override {
        QMessageBox box(QMessageBox::NoIcon, QString::fromLatin1(window::kMessageCaption), text,
                        QMessageBox::Ok, owner);
        // The text comes partly from the reader: never let it be taken as markup.
        box.setTextFormat(Qt::PlainText);
        box.exec();
    }

    std::optional<QString> ChooseScriptFile(QWidget* owner, const QString& initialPath) override {
        QFileDialog dialog(owner);
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setFileMode(QFileDialog::ExistingFile);
        dialog.setNameFilters({QString::fromLatin1(window::kScriptFilterCfg),
                               QString::fromLatin1(window::kScriptFilterAll)});
        // Qt takes each entry's pattern from its last parentheses and shows it as written.
        dialog.selectNameFilter(QString::fromLatin1(window::kScriptFilterCfg));
        dialog.setDefaultSuffix(QString::fromLatin1(window::kScriptDefaultSuffix));
        if (!initialPath.isEmpty()) dialog.selectFile(initialPath);
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return std::nullopt;
        return dialog.selectedFiles().constFirst();
    }

    void ShowAbout(QWidget* owner) override {
        CAboutDlg about(owner);
        about.exec();
    }
};

}  // namespace

std::unique_ptr<OperatorPrompts> CreateDialogPrompts() { return std::make_unique<DialogPrompts>(); }

}  // namespace orvane::ui
