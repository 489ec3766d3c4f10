// The keyboards of the emulator's readers: the same seam as the system's readers' keyboards
// (platform::KeyboardSource), so a test read runs unchanged on --simulate. A reader's keyboard
// types the cards of its description's "taps", each at its time after the keyboard was opened,
// at the key interval the reader holds when the card starts (SetKeyInterval changes it;
// emulator::kDefaultKeyInterval before). Time is the clock given, which should be the bus's.
#pragma once

#include <memory>
#include <string>

#include "common/clock.h"
#include "emulator/emulated_bus.h"
#include "platform/key_capture.h"

namespace orvane::emulator {

class EmulatedKeyboards final : public platform::KeyboardSource {
public:
    // `bus` and `clock` must outlive this source and every capture it opens.
    explicit EmulatedKeyboards(EmulatedBus& bus, common::Clock& clock = common::SteadyClock())
        : bus_(bus), clock_(clock) {}

    // Every reader device has a keyboard; a device that is not a reader has none (Gone), and
    // one whose opens fail (description "openError") fails the same way here.
    platform::CaptureOpen OpenReaderKeyboard(const std::string& readerPath,
                                             bool exclusive) override;

private:
    EmulatedBus& bus_;
    common::Clock& clock_;
};

}  // namespace orvane::emulator
