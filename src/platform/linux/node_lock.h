// The Linux form of the per-device lock: flock() on a descriptor of the device node itself.
// Every process that can open the node can take it, whatever user it runs as, and the kernel
// drops it with the descriptor, so a killed holder never leaves a reader locked.
#pragma once

#include <string>

#include "platform/hid_bus.h"

namespace orvane::platform::linux_node {

// Takes the exclusive lock on the node at `path` without waiting.
LockResult LockNode(const std::string& path);

// Who holds a lock on the file (device, inode) according to /proc/locks, e.g.
// "pid 1234 (orvane-cli)"; empty when that cannot be told.
std::string LockHolder(unsigned long long device, unsigned long long inode);

}  // namespace orvane::platform::linux_node
