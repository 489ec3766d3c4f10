/*
 * Sorts what the Windows HID calls return into the backend's own terms, using only its arguments
 * and keeping no state between calls. One ASCII lower-casing step underlies path comparison,
 * duplicate removal, ID parsing and lock names, so these agree on which spellings are the same
 * path. Open and report failures both go through one test for a removed device before the error
 * code or the time-out is considered.
 */
#include "platform/windows/hid_support_windows.h"

#include <cstdio>
#include <unordered_set>

namespace orvane::platform::windows {

namespace {

// Changes only A to Z, whatever the locale; bytes of multi-byte characters pass through unchanged.
std::string AsciiLower(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

// The four hex digits after `key` in `lower`, or nullopt.
std::optional<std::uint16_t> HexAfter(const std::string& lower, const std::string& key) {
    std::size_t at = 0;
    // An occurrence inside a longer word, or one with fewer than four hex digits after it, is
    // passed over and the search goes on behind it. Digits beyond the fourth are ignored.
    while ((at = lower.find(key, at)) != std::string::npos) {
        // The key starts a component: after '#', '&' or '\', or at the start.
        const bool starts =
            at == 0 || lower[at - 1] == '#' || lower[at - 1] == '&' || lower[at - 1] == '\\';
        std::uint32_t value = 0;
        std::size_t digits = 0;
        for (std::size_t i = at + key.size(); starts && i < lower.size() && digits < 4; ++i) {
            const char c = lower[i];
            int nibble = -1;
            if (c >= '0' && c <= '9') nibble = c - '0';
            if (c >= 'a' && c <= 'f') nibble = c - 'a' + 10;
            if (nibble < 0) break;
            // For "1009" the value runs 1, 16, 256, 4105 (0x1009); four digits cannot exceed 16
            // bits, so the cast below loses nothing.
            value = value * 16 + static_cast<std::uint32_t>(nibble);
            ++digits;
        }
        if (digits == 4) return static_cast<std::uint16_t>(value);
        at += key.size();
    }
    return std::nullopt;
}

}  // namespace

void WalkInterfaceList(const std::function<bool(std::uint32_t index, std::uint32_t& error)>& at) {
    for (std::uint32_t index = 0; index < kMaxInterfaceIndexes; ++index) {
        std::uint32_t error = 0;
        // A callback that returns false without setting the error leaves it 0, which counts as a
        // skipped index, not as the end.
        if (!at(index, error) && error == kErrorNoMoreItems) return;
    }
}

std::string CanonicalPath(const std::string& path) { return AsciiLower(path); }

std::vector<HidInterfaceInfo> SelectInterfaces(const std::vector<EnumeratedInterface>& all) {
    std::vector<HidInterfaceInfo> kept;
    std::unordered_set<std::string> paths;
    for (const EnumeratedInterface& found : all) {
        const HidInterfaceInfo& info = found.info;
        if (IsInputCollection(info.usagePage, info.usage)) continue;
        if (found.reports &&
            (found.reports->input != kReportSize || found.reports->output != kReportSize)) {
            continue;
        }
        // The path is recorded only after both filters, so a dropped record does not hide a later
        // acceptable one with the same path.
        if (paths.insert(AsciiLower(info.path)).second) kept.push_back(info);
    }
    return kept;
}

bool SamePath(const std::string& a, const std::string& b) { return AsciiLower(a) == AsciiLower(b); }

bool IsGone(std::uint32_t error, bool present) {
    return !present || error == kErrorDeviceNotConnected || error == kErrorNoSuchDevice ||
           error == kErrorDeviceRemoved;
}

OpenResult DescribeOpenFailure(const std::string& path, std::uint32_t error,
                               const std::string& systemText, bool present) {
    OpenResult result;
    // Must come before the switch: access denied on an interface that is no longer present is
    // reported as Gone, not as a permission problem.
    if (IsGone(error, present) || error == kErrorFileNotFound || error == kErrorPathNotFound) {
        result.error = OpenErrorKind::Gone;
        result.message = path + ": no such device (unplugged, or not a HID interface path)";
        return result;
    }
    switch (error) {
        case kErrorAccessDenied:
            // What to do about it is AccessHint's to say, once, where the failure is shown.
            result.error = OpenErrorKind::PermissionDenied;
            result.message = path + ": access denied";
            return result;
        case kErrorSharingViolation:
            result.error = OpenErrorKind::Busy;
            result.message = path + ": another program holds the device";
            return result;
        default: break;
    }
    result.error = OpenErrorKind::Other;
    result.message =
        path + ": " + (systemText.empty() ? "error " + std::to_string(error) : systemText);
    return result;
}

ReportFailure ReportFailureFor(bool timedOut, std::uint32_t error, bool present) {
    // Tested before the time-out, so a request that timed out because the reader was unplugged
    // gives Gone rather than NoAnswer.
    if (IsGone(error, present)) return ReportFailure::Gone;
    // ERROR_GEN_FAILURE and ERROR_BAD_COMMAND are what a device that stalls the request gives:
    // it is still there.
    return timedOut ? ReportFailure::NoAnswer : ReportFailure::Refused;
}

std::optional<HidAttributes> IdsFromPath(const std::string& path) {
    const std::string lower = AsciiLower(path);
    const auto vendor = HexAfter(lower, "vid_");
    const auto product = HexAfter(lower, "pid_");
    if (!vendor || !product) return std::nullopt;
    return HidAttributes{*vendor, *product};
}

std::string LockObjectName(const std::string& scope, const std::string& path) {
    // FNV-1a, 64 bits: stable across builds and processes, which std::hash is not required
    // to be.
    std::uint64_t hash = 0xCBF29CE484222325ULL;
    for (const char c : AsciiLower(path)) {
        // Without the cast, a byte above 0x7F would be sign-extended where char is signed and
        // would change the hash's upper bits.
        hash ^= static_cast<unsigned char>(c);
        hash *= 0x100000001B3ULL;
    }
    // Sixteen zero-padded digits and the terminating zero.
    char digits[17];
    std::snprintf(digits, sizeof digits, "%016llx", static_cast<unsigned long long>(hash));
    return scope + "orvane-lock-" + digits;
}

}  // namespace orvane::platform::windows
