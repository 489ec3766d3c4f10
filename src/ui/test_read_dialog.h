// The test read dialog in Qt: the view of window::TestReadModel, which holds its rules
// (window/test_read_model.h). Shows the status, the note, each card's lines as they come with
// the picture of its key strokes under them (window::KeyStripGeometry lays it out; this view
// only paints it), Stop and Close; it decides nothing.
#pragma once

#include <QDialog>
#include <memory>
#include <string>

#include "platform/key_capture.h"
#include "window/test_read_model.h"

class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace orvane::ui {

class TestReadDialog : public QDialog, private window::TestReadView {
    Q_OBJECT

public:
    // Starts listening to the keyboard of the reader `name` at `path` from `keyboards` (which
    // must outlive the dialog). The layouts are the US one and the desktop's.
    TestReadDialog(platform::KeyboardSource& keyboards, const std::string& name,
                   const std::string& path, window::TestReadLayouts layouts,
                   QWidget* parent = nullptr);
    ~TestReadDialog() override;

    const window::TestReadState& shownState() const { return m_shown; }

public Q_SLOTS:
    void OnStop() { m_model->OnStop(); }
    void reject() override { m_model->OnClose(); }

private:
    void Render(const window::TestReadState& state) override;
    void Close() override { QDialog::reject(); }
    void RenderCards(const std::vector<window::CardLines>& cards);

    QLabel* m_status = nullptr;
    QLabel* m_note = nullptr;
    QScrollArea* m_cards = nullptr;
    QVBoxLayout* m_cardList = nullptr;
    QPushButton* m_stop = nullptr;
    bool m_followNewest = true;  // the view is at its end, so it follows the newest card
    window::TestReadState m_shown;
    // Last, so it goes first: it stops listening while the widgets still exist.
    std::unique_ptr<window::TestReadModel> m_model;
};

}  // namespace orvane::ui
