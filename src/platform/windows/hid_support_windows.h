// The Windows HID backend's pure parts: which enumerated interfaces to list, how open and
// report failures are sorted and worded, what an interface path tells without opening it, and the
// name of a reader's lock. No Win32 calls, so tests reach them without a device.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/hid_bus.h"

namespace orvane::platform::windows {

// Win32 error codes the backends sort, as winerror.h has them (kept here so the pure parts
// and their tests need no Windows header).
inline constexpr std::uint32_t kErrorFileNotFound = 2;
inline constexpr std::uint32_t kErrorPathNotFound = 3;
inline constexpr std::uint32_t kErrorAccessDenied = 5;
inline constexpr std::uint32_t kErrorSharingViolation = 32;
inline constexpr std::uint32_t kErrorGenFailure = 31;
inline constexpr std::uint32_t kErrorNoSuchDevice = 433;
inline constexpr std::uint32_t kErrorDeviceNotConnected = 1167;
inline constexpr std::uint32_t kErrorDeviceRemoved = 1617;

inline constexpr std::uint32_t kErrorNoMoreItems = 259;

// Walks the indexes 0, 1, ... of a SetupAPI interface list, calling `at` for each: true when
// the index gave an interface, false (with the error) when it did not. Only ERROR_NO_MORE_ITEMS
// ends the list; any other failure skips that index alone (an interface removed while the list
// is walked, say). Never more than kMaxInterfaceIndexes indexes, so a list that fails for ever
// still ends.
inline constexpr std::uint32_t kMaxInterfaceIndexes = 4096;
void WalkInterfaceList(const std::function<bool(std::uint32_t index, std::uint32_t& error)>& at);

// An interface path as the backend hands it out: in lower case. Windows compares paths without
// regard to ASCII case, and spells one path differently in enumerations and in notifications;
// one spelling lets a removal name the path an enumeration listed.
std::string CanonicalPath(const std::string& path);

// The sizes of a top-level collection's reports, with the report ID byte, as HidP_GetCaps
// tells them.
struct ReportLengths {
    std::uint16_t input = 0;
    std::uint16_t output = 0;
};

struct EnumeratedInterface {
    HidInterfaceInfo info;
    // nullopt when the interface could not be opened even to read its capabilities.
    std::optional<ReportLengths> reports;
};

// The interfaces to list, in the given order. Windows gives every top-level collection of a
// device an interface path of its own; a reader is listed once, by its command collection,
// whose input and output reports are kReportSize bytes, so it has one entry and one lock.
// Dropped: collections with other report sizes and input collections (IsInputCollection).
// Kept: an interface whose capabilities could not be read (a reader this user may not open is
// reported rather than missed). Of several records of one path (SamePath) the first is kept.
std::vector<HidInterfaceInfo> SelectInterfaces(const std::vector<EnumeratedInterface>& all);

// Whether two interface paths name one interface: Windows compares them without regard to
// ASCII case.
bool SamePath(const std::string& a, const std::string& b);

// Gone, whatever the error said: `present` is false (SetupAPI no longer lists the interface),
// or the error is one only a removed device gives (not connected, no such device, removed).
// Around a surprise removal Windows also fails requests with errors a present device gives
// (access denied, file not found, a general failure), so the error alone cannot tell.
bool IsGone(std::uint32_t error, bool present);

// The kind of a HID open failure from GetLastError() and whether the interface is still
// `present` (IsGone): gone, then access denied is PermissionDenied (AccessHint says why), a
// sharing violation is Busy, a path that names no interface (file or path not found) is Gone;
// anything else is Other, with the system's text (`systemText`) in the message.
OpenResult DescribeOpenFailure(const std::string& path, std::uint32_t error,
                               const std::string& systemText, bool present);

// What a failed report request came to: Gone (IsGone); NoAnswer when it was not done within
// the wait (`timedOut`, cancelled); otherwise a refusal.
ReportFailure ReportFailureFor(bool timedOut, std::uint32_t error, bool present);

// Vendor and product ID as an interface path spells them ("...#vid_1234&pid_1009&..."), for
// an interface that could not be opened even to read its attributes; nullopt when the path
// does not carry both.
std::optional<HidAttributes> IdsFromPath(const std::string& path);

// The name of the kernel object that is the lock of the reader at `path`: "orvane-lock-" and
// 16 hex digits of a hash of the path in lower case, so every spelling of one path names one
// lock. `scope` is "Global\\" or "Local\\".
std::string LockObjectName(const std::string& scope, const std::string& path);

// The rights on a reader's lock: waiting on it (SYNCHRONIZE, 0x00100000), releasing it
// (SEMAPHORE_MODIFY_STATE, 0x0002) and reading its security (READ_CONTROL, 0x00020000).
inline constexpr std::uint32_t kLockAccess = 0x00120002;

// The lock's security descriptor, in SDDL: a protected DACL that gives everyone (WD) the rights
// of kLockAccess and nothing more, and the same to OWNER RIGHTS (OW), which takes from whoever
// made the object the right to change its DACL that an owner otherwise has. So no user, its
// maker included, can change who may take the lock.
inline constexpr const wchar_t* kLockSecurity = L"D:P(A;;0x00120002;;;WD)(A;;0x00120002;;;OW)";

}  // namespace orvane::platform::windows
