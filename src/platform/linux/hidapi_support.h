// The hidapi backend's pure parts: which enumerated collections to list and how an open
// failure is worded. No hidapi, no I/O, so tests reach them without a device.
#pragma once

#include <string>
#include <vector>

#include "platform/hid_bus.h"

namespace orvane::platform::hidapi {

// Drops input collections (IsInputCollection), then keeps the first record of every path, in
// the given order: hidapi lists one record per top-level collection of a device.
std::vector<HidInterfaceInfo> SelectInterfaces(const std::vector<HidInterfaceInfo>& all);

// Why opening `path` failed, from the errno that probing the node gave (0: the node looked
// fine and `detail` is hidapi's or the OS's own text).
OpenResult DescribeOpenFailure(const std::string& path, int probeErrno, const std::string& detail);

}  // namespace orvane::platform::hidapi
