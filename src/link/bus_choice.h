// Where a program finds its readers: the one choice orvane-cli's and the window's command lines
// make (--simulate, --serial), kept as it is from the parsed options to session::Session::Open,
// which builds the bus from it.
#pragma once

#include <string>

namespace orvane::link {

enum class BusKind {
    System,    // the readers attached to this computer
    Emulator,  // the built-in reader emulator (--simulate[=FILE])
    Serial,    // no HID bus: one reader on a serial port (--serial PORT)
};

struct BusChoice {
    BusKind kind = BusKind::System;
    std::string emulatorFile;  // BusKind::Emulator: the description; empty: one default reader

    bool operator==(const BusChoice&) const = default;
};

}  // namespace orvane::link
