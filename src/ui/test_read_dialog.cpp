/*
 * Builds the test read window and keeps its widgets in step with the model that drives it. The
 * constructor makes the widgets, then the model, and starts it. From then on Stop and Close go to
 * the model, and its new states come back through Render, which compares each with m_shown, the
 * state on screen, and stores it at the end. Each card is a text label over a strip painted from
 * the model's geometry.
 */
#include "ui/test_read_dialog.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace orvane::ui {
namespace {

QString FromModel(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// The second colour of the strip: overlapping key strokes and holds under 2 ms.
constexpr QRgb kMarkedColour = qRgb(0xD0, 0x40, 0x10);
// One lane of bars; the strip has two.
constexpr int kLaneHeight = 9;

// The picture of one card's key strokes, painted from the model's geometry.
class KeyStripWidget final : public QWidget {
public:
    KeyStripWidget(window::KeyStrip strip, QWidget* parent)
        : QWidget(parent), m_strip(std::move(strip)) {
        setObjectName(QStringLiteral("m_testReadStrip"));
        // Both lanes, one pixel for the axis and a line of label text: with a 16-pixel font, 2 * 9
        // + 1 + 16 = 35. The Fixed vertical policy below holds the strip at this height, through
        // sizeHint.
        setMinimumHeight(2 * kLaneHeight + 1 + fontMetrics().height());
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setAccessibleName(QStringLiteral("Key strokes: ") + FromModel(m_strip.label));
    }
    const window::KeyStrip& strip() const { return m_strip; }

protected:
    QSize sizeHint() const override { return {360, minimumHeight()}; }

    void paintEvent(QPaintEvent*) override {
        // Worked out at each paint from the current width, so the bars follow a resize. Whatever
        // height the lanes and the axis leave goes to the label.
        const window::StripGeometry geometry = window::KeyStripGeometry(
            m_strip, width(), 2 * kLaneHeight, height() - 2 * kLaneHeight - 1);
        QPainter painter(this);
        const QColor plain = palette().color(QPalette::Highlight);
        for (const window::StripGeometry::Bar& bar : geometry.bars) {
            painter.fillRect(bar.rect.x, bar.rect.y, bar.rect.width, bar.rect.height,
                             bar.marked ? QColor(kMarkedColour) : plain);
        }
        painter.fillRect(geometry.axis.x, geometry.axis.y, geometry.axis.width,
                         geometry.axis.height, palette().color(QPalette::Mid));
        painter.setPen(palette().color(QPalette::WindowText));
        painter.drawText(
            QRect(geometry.label.x, geometry.label.y, geometry.label.width, geometry.label.height),
            Qt::AlignCenter, FromModel(geometry.labelText));
    }

private:
    window::KeyStrip m_strip;
};

// A card: its lines, then its strip.
QWidget* CardWidget(const window::CardLines& card, QWidget* parent) {
    auto* block = new QWidget(parent);
    auto* layout = new QVBoxLayout(block);
    layout->setContentsMargins(0, 0, 0, 6);
    layout->setSpacing(2);
    QStringList lines;
    for (const std::string& line : card.Lines()) lines.append(FromModel(line));
    auto* text = new QLabel(lines.join(QLatin1Char('\n')), block);
    text->setObjectName(QStringLiteral("m_testReadCard"));
    text->setTextFormat(Qt::PlainText);
    text->setWordWrap(true);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(text);
    layout->addWidget(new KeyStripWidget(card.strip, block));
    return block;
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
    m_cards = new QScrollArea(this);
    m_cards->setObjectName(QStringLiteral("m_testReadCards"));
    m_cards->setWidgetResizable(true);
    m_cards->setMinimumSize(480, 240);
    auto* list = new QWidget(m_cards);
    list->setBackgroundRole(QPalette::Base);
    list->setAutoFillBackground(true);
    m_cardList = new QVBoxLayout(list);
    // This stretch stays the last item of the list; RenderCards counts on it being there.
    m_cardList->addStretch(1);
    m_cards->setWidget(list);
    // The view follows the newest card while it is at the end, as a log does; scrolled back, it
    // stays where the operator put it.
    QScrollBar* scroll = m_cards->verticalScrollBar();
    // The range changes only once the layout has grown for a new card, so the jump to the end
    // waits for this signal; made in RenderCards, it would use the old maximum.
    connect(scroll, &QScrollBar::rangeChanged, this, [this, scroll](int, int max) {
        if (m_followNewest) scroll->setValue(max);
    });
    connect(scroll, &QScrollBar::valueChanged, this,
            [this, scroll](int value) { m_followNewest = value >= scroll->maximum(); });
    auto* buttons = new QDialogButtonBox(this);
    m_stop = buttons->addButton(QString::fromUtf8(window::kStopText), QDialogButtonBox::ActionRole);
    m_stop->setObjectName(QStringLiteral("m_testReadStop"));
    QPushButton* close =
        buttons->addButton(QString::fromUtf8(window::kCloseText), QDialogButtonBox::RejectRole);
    connect(m_stop, &QPushButton::clicked, this, &TestReadDialog::OnStop);
    // Close goes through the overridden reject(), as Escape does, so the model hears of it;
    // Close() is what runs QDialog::reject.
    connect(close, &QPushButton::clicked, this, &TestReadDialog::reject);
    layout->addWidget(m_status);
    layout->addWidget(m_note);
    layout->addWidget(m_cards, 1);
    layout->addWidget(buttons);

    window::TestReadModel::Settings settings;
    // Closures run later on the dialog's own thread, from its event queue, so they may touch
    // widgets whatever thread posts them. Qt drops those still queued when the dialog is
    // destroyed.
    settings.post = [this](std::function<void()> closure) {
        QMetaObject::invokeMethod(this, std::move(closure), Qt::QueuedConnection);
    };
    // TestReadView is a private base, so the conversion has to be made here inside a member;
    // make_unique has no access to it.
    window::TestReadView& view = *this;
    m_model = std::make_unique<window::TestReadModel>(keyboards, view, std::move(settings));
    m_model->Start(name, path, std::move(layouts));
}

TestReadDialog::~TestReadDialog() = default;

void TestReadDialog::Render(const window::TestReadState& state) {
    m_status->setText(FromModel(state.statusText));
    m_note->setText(FromModel(state.note));
    m_note->setVisible(!state.note.empty());
    // A change of status or note alone leaves the card widgets, and any text selected in them,
    // untouched.
    if (state.cards != m_shown.cards) RenderCards(state.cards);
    m_stop->setEnabled(state.stopEnabled);
    // Where the keyboard cannot be taken, the dialog holds the focus so a card types here.
    if (state.keepFocus && isVisible()) {
        raise();
        activateWindow();
    }
    // Last, since the comparisons above and in RenderCards need the previous state.
    m_shown = state;
}

void TestReadDialog::RenderCards(const std::vector<window::CardLines>& cards) {
    // The cards only grow while the dialog lives; anything else is shown afresh.
    const auto& shown = m_shown.cards;
    // The size test comes first so that std::equal has enough elements to read in cards. With two
    // cards shown and three given, the first two alike, only index 2 is added; a changed or
    // shorter list is rebuilt from 0.
    const bool grown =
        cards.size() > shown.size() && std::equal(shown.begin(), shown.end(), cards.begin());
    if (!grown) {
        while (m_cardList->count() > 1) {
            // takeAt only detaches the item, so both the widget and the item are deleted here, the
            // widget first because the item leads to it.
            QLayoutItem* item = m_cardList->takeAt(0);
            delete item->widget();
            delete item;
        }
    }
    QWidget* list = m_cards->widget();
    for (std::size_t i = grown ? shown.size() : 0; i < cards.size(); ++i) {
        // Before the stretch, which keeps the cards at the top.
        m_cardList->insertWidget(m_cardList->count() - 1, CardWidget(cards[i], list));
    }
}

}  // namespace orvane::ui
