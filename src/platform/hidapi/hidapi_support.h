// The hidapi backend's pure parts: which enumerated collections to list, how an open
// failure is worded, and the wide-string conversion. No hidapi, no I/O, so tests reach
// them without a device.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/hid_bus.h"

namespace orvane::platform::hidapi {

// Generic Desktop keyboard, keypad and mouse collections: the OS keeps them for its input
// stack, and a reader that types key strokes lists once, by its command collection.
bool IsInputCollection(std::uint16_t usagePage, std::uint16_t usage);

// Drops input collections, then keeps the first record of every path, in the given order.
std::vector<HidInterfaceInfo> SelectInterfaces(const std::vector<HidInterfaceInfo>& all);

// wchar_t text (UTF-32 where wchar_t is 32 bits, UTF-16 where it is 16) as UTF-16 code units.
// Code points above 0xFFFF become surrogate pairs; values beyond 0x10FFFF become U+FFFD.
std::u16string WideToUtf16(std::wstring_view text);

// The same text as UTF-8, for messages.
std::string WideToUtf8(std::wstring_view text);

// Why opening `path` failed, from the errno that probing the node gave (0: the node looked
// fine and `detail` is hidapi's or the OS's own text).
OpenResult DescribeOpenFailure(const std::string& path, int probeErrno, const std::string& detail);

}  // namespace orvane::platform::hidapi
