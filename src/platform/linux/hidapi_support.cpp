#include "platform/linux/hidapi_support.h"

#include <cerrno>
#include <cstring>
#include <unordered_set>

namespace orvane::platform::hidapi {

std::vector<HidInterfaceInfo> SelectInterfaces(const std::vector<HidInterfaceInfo>& all) {
    std::vector<HidInterfaceInfo> kept;
    std::unordered_set<std::string> paths;
    for (const HidInterfaceInfo& info : all) {
        if (IsInputCollection(info.usagePage, info.usage)) {
            continue;
        }
        if (paths.insert(info.path).second) {
            kept.push_back(info);
        }
    }
    return kept;
}

OpenResult DescribeOpenFailure(const std::string& path, int probeErrno,
                               const std::string& detail) {
    OpenResult result;
    switch (probeErrno) {
    case ENOENT:
    case ENOTDIR:
    case ENODEV:
    case ENXIO:
        result.error = OpenErrorKind::Gone;
        result.message = path + ": no such device (unplugged, or not a device node)";
        return result;
    case EACCES:
    case EPERM:
        // What to do about it is AccessHint's to say, once, where the failure is shown.
        result.error = OpenErrorKind::PermissionDenied;
        result.message = path + ": permission denied";
        return result;
    default:
        break;
    }
    result.error = OpenErrorKind::Other;
    std::string reason = detail;
    if (reason.empty()) {
        reason = probeErrno != 0 ? std::strerror(probeErrno) : "cannot be opened";
    }
    result.message = path + ": " + reason;
    return result;
}

}  // namespace orvane::platform::hidapi
