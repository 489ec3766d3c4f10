// The about box: the program's icon, name and version, and who makes it.
#pragma once

#include <QDialog>
#include <memory>

namespace Ui {
class CAboutDlg;
}

namespace orvane::ui {

// "Orvane V" followed by the program version.
QString ProgramNameAndVersion();

class CAboutDlg : public QDialog {
    Q_OBJECT

public:
    explicit CAboutDlg(QWidget* parent = nullptr);
    ~CAboutDlg() override;

private:
    std::unique_ptr<Ui::CAboutDlg> ui;
};

}  // namespace orvane::ui
