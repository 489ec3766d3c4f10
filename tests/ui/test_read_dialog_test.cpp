// The test read dialog in Qt, offscreen: the main window's "Test read..." control, and the
// dialog showing the cards an emulated reader types, then Stop. The rules themselves are
// tested in tests/window (test_read_model_test.cpp); here only that the view shows them.
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>

#include "emulator/emulated_bus.h"
#include "emulator/emulated_keyboards.h"
#include "link/device_link.h"
#include "link/serial_link.h"
#include "platform/keyboard_layout.h"
#include "platform/null_backends.h"
#include "ui/main_dialog.h"
#include "ui/operator_prompts.h"
#include "ui/test_read_dialog.h"

namespace {

using orvane::emulator::EmulatedBus;
using orvane::emulator::VirtualDeviceConfig;

// Lets the main window be built with no box or chooser opening: messages and the about box are
// dropped, and the script chooser answers with an empty optional.
class NoPrompts final : public orvane::ui::OperatorPrompts {
public:
    void ShowMessage(QWidget*, const QString&) override {}
    std::optional<QString> ChooseScriptFile(QWidget*, const QString&) override { return {}; }
    void ShowAbout(QWidget*) override {}
};

// Both layouts come from the platform's loader. The source text set here comes back on the card,
// in "fr layout (from the test)".
orvane::window::TestReadLayouts FrenchDesk() {
    orvane::window::TestReadLayouts layouts;
    layouts.us = orvane::platform::LoadKeyboardLayout(orvane::platform::UsLayout()).layout;
    layouts.layout = orvane::platform::LoadKeyboardLayout({"fr", ""}).layout;
    layouts.source = "the test";
    return layouts;
}

// Qt Test runs each private slot as a test of its own, so both build their own bus and windows and
// share nothing.
class TestReadDialogTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void theMainWindowOffersTestReadOnceItHasKeyboards() {
        EmulatedBus bus;
        bus.Add(VirtualDeviceConfig{});
        orvane::link::CxComm serial(std::make_unique<orvane::platform::NoSerialPort>());
        orvane::link::DeviceLink link(bus, serial);
        NoPrompts prompts;
        orvane::ui::CTolvoConfigDlg window(link, prompts);
        // Checked before SetKeyboards, so that the check after it shows the call itself brings the
        // button.
        QCOMPARE(window.testReadButton(), nullptr);
        orvane::emulator::EmulatedKeyboards keyboards(bus);
        window.SetKeyboards(keyboards);
        QPushButton* button = window.testReadButton();
        QVERIFY(button != nullptr);
        QCOMPARE(button->text(), QStringLiteral("Test read..."));
        QVERIFY(button->isEnabled());
    }

    void theDialogShowsEachCardAndStops() {
        EmulatedBus bus;
        VirtualDeviceConfig reader;
        // One tap with no delay: ten digits and the line end. The expected texts below all derive
        // from this string.
        reader.taps = {{std::chrono::milliseconds(0), "0013748911\n"}};
        bus.Add(reader);
        orvane::emulator::EmulatedKeyboards keyboards(bus);
        // Declared last, so it is destroyed before the keyboards and the bus.
        orvane::ui::TestReadDialog dialog(keyboards, "Tolvo Reader", "emu:0", FrenchDesk());
        dialog.show();
        auto* status = dialog.findChild<QLabel*>(QStringLiteral("m_testReadStatus"));
        auto* cards = dialog.findChild<QScrollArea*>(QStringLiteral("m_testReadCards"));
        auto* stop = dialog.findChild<QPushButton*>(QStringLiteral("m_testReadStop"));
        QVERIFY(status != nullptr && cards != nullptr && stop != nullptr);
        // Looks the labels up again on each call, because a card's label appears only once its
        // keys have been read. All card labels share one object name.
        const auto cardText = [&] {
            QStringList texts;
            for (const QLabel* card :
                 cards->findChildren<QLabel*>(QStringLiteral("m_testReadCard"))) {
                texts.append(card->text());
            }
            return texts.join(QStringLiteral("\n\n"));
        };
        // Polls while the event loop runs, since the card arrives after show() returns. The later
        // checks rely on this wait and read the text once.
        QTRY_VERIFY_WITH_TIMEOUT(cardText().contains(QStringLiteral("Card 1: 10 keys")), 10000);
        const QString text = cardText();
        QVERIFY2(text.contains(QStringLiteral("US layout: 0013748911")), qPrintable(text));
        // The same keys on a French layout without Shift: 0 gives à, 1 gives & and 3 gives a
        // double quote, so 0013 reads àà&". The accented letters are written as UTF-8 bytes.
        QVERIFY2(text.contains(QString::fromUtf8("fr layout (from the test): \xC3\xA0\xC3\xA0&\"")),
                 qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("Warning: on the fr layout")), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("Keys held: min 5.0 ms")), qPrintable(text));
        // 13748911 is D1CAAF in hex (209 * 65536 + 202 * 256 + 175), padded here to eight digits.
        QVERIFY2(text.contains(QStringLiteral("Number: as hex 00D1CAAF")), qPrintable(text));
        // Under the card, its strip: the model's bars, laid out to the widget's width.
        const QList<QWidget*> strips =
            cards->findChildren<QWidget*>(QStringLiteral("m_testReadStrip"));
        // Must pass before strips[0] is used; QCOMPARE leaves the test when it fails.
        QCOMPARE(strips.size(), 1);
        QVERIFY(strips[0]->isVisible());
        QVERIFY(strips[0]->height() > 0 && strips[0]->width() > 100);
        // Eleven bars against the "10 keys" of the text: the ten digits and the line end.
        QCOMPARE(dialog.shownState().cards.at(0).strip.bars.size(), std::size_t{11});
        QVERIFY(status->text().startsWith(QStringLiteral("Tap a card on Tolvo Reader (emu:0)")));
        QVERIFY(stop->isEnabled());
        QTest::mouseClick(stop, Qt::LeftButton);
        // Waited for as well, since the stop need not show as soon as the click returns.
        QTRY_VERIFY_WITH_TIMEOUT(status->text().startsWith(QStringLiteral("Stopped. 1 card read.")),
                                 10000);
        QVERIFY(!stop->isEnabled());
    }
};

}  // namespace

QTEST_MAIN(TestReadDialogTest)
#include "test_read_dialog_test.moc"
