#include "platform/linux/node_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

namespace orvane::platform::linux_node {

namespace {

class NodeLock final : public DeviceLock {
public:
    explicit NodeLock(int fd) : fd_(fd) {}
    ~NodeLock() override { ::close(fd_); }  // closing the descriptor drops the lock
    NodeLock(const NodeLock&) = delete;
    NodeLock& operator=(const NodeLock&) = delete;

private:
    int fd_;
};

}  // namespace

std::string LockHolder(unsigned long long device, unsigned long long inode) {
    // Lines look like "3: FLOCK  ADVISORY  WRITE 1234 00:05:123 0 EOF", the file given as
    // major:minor:inode of its file system, the first two in hex.
    std::ifstream locks("/proc/locks");
    std::string line;
    char wanted[64];
    std::snprintf(wanted, sizeof wanted, "%02x:%02x:%llu", major(device), minor(device), inode);
    while (std::getline(locks, line)) {
        std::istringstream fields(line);
        std::string number, kind, mode, access, pid, file;
        if (!(fields >> number >> kind)) continue;
        if (kind == "->") continue;  // a waiter, not a holder
        if (!(fields >> mode >> access >> pid >> file)) continue;
        if (kind != "FLOCK" || file != wanted) continue;
        std::string name;
        std::ifstream comm("/proc/" + pid + "/comm");
        std::getline(comm, name);
        return "pid " + pid + (name.empty() ? "" : " (" + name + ")");
    }
    return {};
}

LockResult LockNode(const std::string& path) {
    LockResult result;
    // Read-only is enough for flock, and O_NONBLOCK keeps the open from waiting on anything.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        const int err = errno;
        result.message = path + ": " + std::strerror(err);
        if (err == ENOENT || err == ENODEV || err == ENXIO) result.error = OpenErrorKind::Gone;
        if (err == EACCES || err == EPERM) result.error = OpenErrorKind::PermissionDenied;
        return result;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
        result.lock = std::make_unique<NodeLock>(fd);
        result.error = OpenErrorKind::None;
        return result;
    }
    const int err = errno;
    if (err == EWOULDBLOCK) {
        result.error = OpenErrorKind::Busy;
        struct stat st {};
        if (::fstat(fd, &st) == 0) result.holder = LockHolder(st.st_dev, st.st_ino);
    } else {
        result.message = path + ": " + std::strerror(err);
    }
    ::close(fd);
    return result;
}

}  // namespace orvane::platform::linux_node
