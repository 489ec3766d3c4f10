// The Qt test read dialog as docs/test-read.md shows it, saved as a PNG: a reader that types a
// card at a steady rhythm, then one whose keys overlap, each drawn under its lines, on the fr
// layout, drawn by Qt on whatever display it runs on (scripts/screenshot.sh gives it a virtual
// one).
//   orvane-test-read-screenshot OUTPUT.png
#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QPixmap>
#include <QScrollArea>

#include <cstdio>

#include "emulator/emulated_bus.h"
#include "emulator/emulated_keyboards.h"
#include "platform/keyboard_layout.h"
#include "ui/test_read_dialog.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: orvane-test-read-screenshot OUTPUT.png\n");
        return 2;
    }
    orvane::emulator::EmulatedBus bus;
    orvane::emulator::VirtualDeviceConfig reader;
    reader.path = "/dev/hidraw3";
    reader.taps = {{std::chrono::milliseconds(200), "0013748911\n"},
                   {std::chrono::milliseconds(900), "0013748911\n", std::nullopt, true}};
    bus.Add(reader);
    orvane::emulator::EmulatedKeyboards keyboards(bus);
    orvane::window::TestReadLayouts layouts;
    layouts.us = orvane::platform::LoadKeyboardLayout(orvane::platform::UsLayout()).layout;
    layouts.layout = orvane::platform::LoadKeyboardLayout({"fr", ""}).layout;
    layouts.source = "--layout";
    orvane::ui::TestReadDialog dialog(keyboards, "Tolvo Reader", "/dev/hidraw3",
                                      std::move(layouts));
    dialog.resize(620, 640);
    dialog.show();
    QElapsedTimer waited;
    waited.start();
    while (dialog.shownState().cards.size() < 2 && waited.elapsed() < 10000) {
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    // The layout settles, the view follows the newest card.
    for (int i = 0; i < 20; ++i) QApplication::processEvents(QEventLoop::AllEvents, 20);
    if (dialog.shownState().cards.size() < 2) {
        std::fprintf(stderr, "orvane-test-read-screenshot: the cards did not come: %s\n",
                     dialog.shownState().statusText.c_str());
        return 1;
    }
    return dialog.grab().save(QString::fromLocal8Bit(argv[1]), "PNG") ? 0 : 1;
}
