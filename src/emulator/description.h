// Emulator description files: a JSON object {"devices": [...]} listing virtual HID devices
// (docs/emulator.md documents every key).
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "emulator/emulated_bus.h"

namespace orvane::emulator {

// The virtual devices a description file lists. On a malformed file returns nullopt and sets
// `error` to a message naming what is wrong (the device index and the key).
std::optional<std::vector<VirtualDeviceConfig>> LoadEmulatorDescription(const std::string& path,
                                                                         std::string& error);

// A bus with the devices of a description file, or with one default reader when `path` is
// empty. nullptr on a malformed file, with `error` set.
std::unique_ptr<EmulatedBus> MakeEmulatedBus(const std::string& path, std::string& error);

}  // namespace orvane::emulator
