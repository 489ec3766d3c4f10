/*
 * Fills the generated about form with the shared program icon and the name and version text.
 */
#include "ui/about_dialog.h"

#include <QIcon>

#include "common/version.h"
#include "ui/app_resources.h"
#include "ui_about_dialog.h"

namespace orvane::ui {

QString ProgramNameAndVersion() {
    return QStringLiteral("Orvane V" ORVANE_VERSION);
}

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent), ui(std::make_unique<Ui::CAboutDlg>()) {
    ui->setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    ui->m_icon->setPixmap(ProgramIcon().pixmap(48, 48));
    ui->m_nameVersion->setText(ProgramNameAndVersion());
    // Holds the dialog at its layout's size hint, so the user cannot resize it.
    layout()->setSizeConstraint(QLayout::SetFixedSize);
}

// Defined here because unique_ptr needs the complete Ui::CAboutDlg to delete it.
CAboutDlg::~CAboutDlg() = default;

}  // namespace orvane::ui
