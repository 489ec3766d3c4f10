// The device-name rule: how a reader's HID product string becomes the name the device list
// shows and SelectDevice matches. Listing and matching both go through ReadDeviceName, so a
// name is the same bytes everywhere.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/hid_bus.h"

namespace orvane::link {

inline constexpr std::size_t kProductStringBufferSize = 64;
inline constexpr std::uint8_t kProductStringFill = 0xCC;
using ProductStringBuffer = std::array<std::uint8_t, kProductStringBufferSize>;
// A device name holds at most this many of its product string's code units: the rest is cut.
inline constexpr std::size_t kDeviceNameCodeUnits = kProductStringBufferSize / 2;

// The 64-byte buffer as the OS leaves it after reading the product string into it: filled with
// 0xCC, then the string's UTF-16LE code units followed by a zero code unit. A string of 32 or
// more code units fills the buffer with its first 32 code units and gets no terminator;
// nullopt (no product string) leaves the fill untouched.
ProductStringBuffer FillProductStringBuffer(const std::optional<std::u16string>& productString);

// The scan rule over the buffer: returns the device name (a byte string, at most 64 bytes).
std::string DeviceNameFromBuffer(const ProductStringBuffer& buffer);

// The device name of an open device: FillProductStringBuffer + DeviceNameFromBuffer.
std::string ReadDeviceName(platform::HidDevice& device);

}  // namespace orvane::link
