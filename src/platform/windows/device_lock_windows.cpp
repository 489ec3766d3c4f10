// The per-reader lock on Windows: a named semaphore of count 1, "Global\orvane-lock-<hash of
// the path>" (windows::LockObjectName), with the security descriptor windows::kLockSecurity.
//
// Why a semaphore: a mutex belongs to the thread that took it and only that thread may release
// it, but a DeviceLock may be destroyed on another thread than the one that took it (the
// window's worker threads come and go). A semaphore has no owner.
//
// Why a dead holder never leaves a reader locked: a named kernel object lives only while some
// process has a handle to it. Only a holder keeps one; an attempt that finds the count at 0
// closes its handle at once. When a holder dies, Windows closes its handle and the object
// (with its count of 0) goes, so the next attempt creates it afresh with a count of 1. (An
// attempt racing with the holder's death may find it busy once; the caller retries.)
//
// Why Global\ and this security descriptor (kLockSecurity): every Orvane process must honour the
// lock, whatever user and session it runs in, so every user may wait on it and release it; and
// nobody may change its security, which would let one user lock the others out. A null DACL
// allowed that; and a name someone made first with a DACL of their own used to make the lock
// fall back to the session's namespace silently, where it keeps out nobody of another session.
// Now a lock that cannot be had is an error: "reader lock unavailable". Windows cannot name the
// holder, so LockResult::holder stays empty.
#include <windows.h>
// After windows.h, which it needs.
#include <sddl.h>

#include "platform/windows/hid_bus_windows.h"
#include "platform/windows/hid_support_windows.h"
#include "platform/windows/win32_text.h"

namespace orvane::platform {

namespace {

class SemaphoreLock final : public DeviceLock {
public:
    explicit SemaphoreLock(HANDLE semaphore) : semaphore_(semaphore) {}
    ~SemaphoreLock() override {
        ::ReleaseSemaphore(semaphore_, 1, nullptr);
        ::CloseHandle(semaphore_);
    }
    SemaphoreLock(const SemaphoreLock&) = delete;
    SemaphoreLock& operator=(const SemaphoreLock&) = delete;

private:
    HANDLE semaphore_;
};

LockResult Unavailable(const std::string& path, DWORD error) {
    LockResult result;
    result.error = OpenErrorKind::Other;
    result.message = "reader lock unavailable: " + path + ": " + win32::ErrorText(error);
    return result;
}

}  // namespace

LockResult LockReader(const std::string& path) {
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(
            windows::kLockSecurity, SDDL_REVISION_1, &descriptor, nullptr)) {
        return Unavailable(path, ::GetLastError());
    }
    SECURITY_ATTRIBUTES attributes{};
    attributes.nLength = sizeof attributes;
    attributes.lpSecurityDescriptor = descriptor;
    attributes.bInheritHandle = FALSE;
    const std::wstring name = win32::Widen(windows::LockObjectName("Global\\", path));
    // Only the rights the descriptor gives everyone: asking for more (CreateSemaphoreW asks for
    // all) would fail on a lock another user made.
    const HANDLE semaphore =
        ::CreateSemaphoreExW(&attributes, 1, 1, name.c_str(), 0, windows::kLockAccess);
    const DWORD error = ::GetLastError();
    ::LocalFree(descriptor);
    if (semaphore == nullptr) return Unavailable(path, error);

    const DWORD waited = ::WaitForSingleObject(semaphore, 0);
    if (waited == WAIT_OBJECT_0) {
        LockResult taken;
        taken.lock = std::make_unique<SemaphoreLock>(semaphore);
        taken.error = OpenErrorKind::None;
        return taken;
    }
    LockResult result;
    if (waited == WAIT_TIMEOUT) {
        result.error = OpenErrorKind::Busy;
    } else {
        result = Unavailable(path, ::GetLastError());
    }
    ::CloseHandle(semaphore);
    return result;
}

}  // namespace orvane::platform
