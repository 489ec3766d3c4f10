/*
 * Turns raw enumeration records, wide strings and errno values into what callers can list or show,
 * keeping no state between calls. SelectInterfaces asks IsInputCollection about each record before
 * it looks at paths. WideToUtf8 works on the output of WideToUtf16, so one surrogate decoder
 * serves both widths of wchar_t. DescribeOpenFailure sorts an errno into an OpenErrorKind and
 * words the message to match.
 */
#include "platform/hidapi/hidapi_support.h"

#include <cerrno>
#include <cstring>
#include <type_traits>
#include <unordered_set>

namespace orvane::platform::hidapi {

namespace {

constexpr std::uint16_t kGenericDesktopPage = 0x01;
constexpr std::uint16_t kMouseUsage = 0x02;
constexpr std::uint16_t kKeyboardUsage = 0x06;
constexpr std::uint16_t kKeypadUsage = 0x07;

constexpr char32_t kReplacement = 0xFFFD;

// A wchar_t as a code point; 16-bit wchar_t values pass through as code units.
char32_t CodePoint(wchar_t c) {
    // The unsigned step prevents sign extension: on a signed 16-bit wchar_t, 0xD83D would
    // otherwise widen to 0xFFFFD83D.
    return static_cast<char32_t>(static_cast<std::make_unsigned_t<wchar_t>>(c));
}

}  // namespace

bool IsInputCollection(std::uint16_t usagePage, std::uint16_t usage) {
    return usagePage == kGenericDesktopPage &&
           (usage == kKeyboardUsage || usage == kKeypadUsage || usage == kMouseUsage);
}

std::vector<HidInterfaceInfo> SelectInterfaces(const std::vector<HidInterfaceInfo>& all) {
    std::vector<HidInterfaceInfo> kept;
    std::unordered_set<std::string> paths;
    for (const HidInterfaceInfo& info : all) {
        // Skipped before its path is recorded, so a path whose first record is a keyboard
        // collection is still listed by a later record of another collection.
        if (IsInputCollection(info.usagePage, info.usage)) {
            continue;
        }
        if (paths.insert(info.path).second) {
            kept.push_back(info);
        }
    }
    return kept;
}

std::u16string WideToUtf16(std::wstring_view text) {
    std::u16string out;
    out.reserve(text.size());
    for (const wchar_t c : text) {
        char32_t cp = CodePoint(c);
        if constexpr (sizeof(wchar_t) == 2) {
            out.push_back(static_cast<char16_t>(cp));
            continue;
        }
        // Also catches negative 32-bit wchar_t values, which CodePoint has turned into very large
        // ones.
        if (cp > 0x10FFFF) {
            cp = kReplacement;
        }
        if (cp < 0x10000) {
            out.push_back(static_cast<char16_t>(cp));
        } else {
            // U+1F600 leaves 0xF600 here: the top ten bits, 0x3D, give 0xD83D and the low ten,
            // 0x200, give 0xDE00.
            cp -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        }
    }
    return out;
}

std::string WideToUtf8(std::wstring_view text) {
    const std::u16string units = WideToUtf16(text);
    std::string out;
    out.reserve(units.size());
    for (std::size_t i = 0; i < units.size(); ++i) {
        char32_t cp = units[i];
        if (cp >= 0xD800 && cp < 0xDC00 && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
            units[i + 1] < 0xE000) {
            // Undoes the split in WideToUtf16: 0xD83D 0xDE00 gives 0x10000 + 0xF400 + 0x200 =
            // 0x1F600. The extra increment then steps over the low half, which would otherwise be
            // read again as a lone surrogate.
            cp = 0x10000 + ((cp - 0xD800) << 10) + (units[i + 1] - 0xDC00);
            ++i;
        } else if (cp >= 0xD800 && cp < 0xE000) {
            cp = kReplacement;  // a lone surrogate has no UTF-8 form
        }
        if (cp < 0x80) {
            out.push_back(static_cast<char>(cp));
        } else if (cp < 0x800) {
            // U+00E9 becomes 0xC3 0xA9: the top bits go in the lead byte, six bits in each byte
            // after it.
            out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
    }
    return out;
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
        result.error = OpenErrorKind::PermissionDenied;
        result.message = path + ": permission denied. The udev rule res/70-orvane.rules " +
                         "grants the logged-in user access to the readers' hidraw nodes; " +
                         "install it and replug the reader.";
        return result;
    default:
        break;
    }
    // An errno of 0 lands here too. The caller's detail wins over strerror, and the fixed text is
    // used only when both are lacking.
    result.error = OpenErrorKind::Other;
    std::string reason = detail;
    if (reason.empty()) {
        reason = probeErrno != 0 ? std::strerror(probeErrno) : "cannot be opened";
    }
    result.message = path + ": " + reason;
    return result;
}

}  // namespace orvane::platform::hidapi
