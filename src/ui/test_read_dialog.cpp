/*
 * Builds the dialog's widgets in code and lets window::TestReadModel drive them: the constructor
 * wires the buttons, creates the model and starts it, the model hands its state to Render, and
 * clicks go back to the model. Closing takes the same route, since reject() only passes the
 * request on and the dialog ends when the model calls Close(). The last rendered state stays in
 * m_shown, where Render compares it with the next one.
 */
#include "ui/test_read_dialog.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>


namespace orvane::ui {
namespace {

QString FromModel(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// One line a field, so five lines a card or six with a warning, and an empty line between cards.
// No cards give an empty string.
QString CardsText(const std::vector<window::CardLines>& cards) {
    QStringList blocks;
    for (const window::CardLines& card : cards) {
        QStringList lines{FromModel(card.title), FromModel(card.keys), FromModel(card.usText),
                          FromModel(card.layout), FromModel(card.timing)};
        if (!card.warning.empty()) lines.append(FromModel(card.warning));
        blocks.append(lines.join(QLatin1Char('\n')));
    }
    return blocks.join(QStringLiteral("\n\n"));
}

}  // namespace

TestReadDialog::TestReadDialog(platform::KeyboardSource& keyboards, const std::string& name,
                               const std::string& path, window::TestReadLayouts layouts,
                               QWidget* parent)
    : QDialog(parent) {
    setWindowTitle(QString::fromUtf8(window::kTestReadTitle));
    auto* layout = new QVBoxLayout(this);
    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("m_testReadStatus"));
    m_status->setWordWrap(true);
    m_status->setTextFormat(Qt::PlainText);
    m_note = new QLabel(this);
    m_note->setObjectName(QStringLiteral("m_testReadNote"));
    m_note->setWordWrap(true);
    m_note->setTextFormat(Qt::PlainText);
    m_note->hide();
    m_cards = new QPlainTextEdit(this);
    m_cards->setObjectName(QStringLiteral("m_testReadCards"));
    m_cards->setReadOnly(true);
    m_cards->setMinimumSize(480, 200);
    auto* buttons = new QDialogButtonBox(this);
    m_stop = buttons->addButton(QString::fromUtf8(window::kStopText), QDialogButtonBox::ActionRole);
    m_stop->setObjectName(QStringLiteral("m_testReadStop"));
    QPushButton* close =
        buttons->addButton(QString::fromUtf8(window::kCloseText), QDialogButtonBox::RejectRole);
    connect(m_stop, &QPushButton::clicked, this, &TestReadDialog::OnStop);
    connect(close, &QPushButton::clicked, this, &TestReadDialog::reject);
    layout->addWidget(m_status);
    layout->addWidget(m_note);
    layout->addWidget(m_cards);
    layout->addWidget(buttons);

    window::TestReadModel::Settings settings;
    // Queued to the dialog's own thread, so a closure never runs inside the call that posts it.
    // The dialog is the context object: closures still waiting when it is destroyed are dropped.
    settings.post = [this](std::function<void()> closure) {
        QMetaObject::invokeMethod(this, std::move(closure), Qt::QueuedConnection);
    };
    // TestReadView is a private base, so the conversion has to happen here, in a member;
    // std::make_unique could not do it.
    window::TestReadView& view = *this;
    m_model = std::make_unique<window::TestReadModel>(keyboards, view, std::move(settings));
    // Must stay last: Render uses the widgets unchecked, and OnStop and reject() go through
    // m_model.
    m_model->Start(name, path, std::move(layouts));
}

TestReadDialog::~TestReadDialog() = default;

void TestReadDialog::Render(const window::TestReadState& state) {
    m_status->setText(FromModel(state.statusText));
    m_note->setText(FromModel(state.note));
    m_note->setVisible(!state.note.empty());
    // Replacing the text loses the operator's selection and scroll position, so it is done only
    // when the cards differ; the cursor then moves to the end to bring the last card into view.
    if (state.cards != m_shown.cards) {
        m_cards->setPlainText(CardsText(state.cards));
        m_cards->moveCursor(QTextCursor::End);
    }
    m_stop->setEnabled(state.stopEnabled);
    // Where the keyboard cannot be taken, the dialog holds the focus so a card types here.
    if (state.keepFocus && isVisible()) {
        raise();
        activateWindow();
    }
    m_shown = state;
}

}  // namespace orvane::ui
