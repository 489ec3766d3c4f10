// The per-reader lock on Windows: a named semaphore of count 1, "Global\orvane-lock-<hash of
// the path>" (windows::LockObjectName).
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
// Why Global\ with an open security descriptor: every Orvane process must honour the lock,
// whatever user and session it runs in. Where the global namespace is refused, the lock falls
// back to the session's own namespace (Local\), which still keeps the processes of one
// session apart. Windows cannot name the holder, so LockResult::holder stays empty.
#include <windows.h>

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

HANDLE CreateLockObject(const std::string& name) {
    // A null DACL: any user may wait on and release the lock of a reader.
    SECURITY_DESCRIPTOR descriptor{};
    ::InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION);
    ::SetSecurityDescriptorDacl(&descriptor, TRUE, nullptr, FALSE);
    SECURITY_ATTRIBUTES attributes{};
    attributes.nLength = sizeof attributes;
    attributes.lpSecurityDescriptor = &descriptor;
    attributes.bInheritHandle = FALSE;
    const std::wstring wide = win32::Widen(name);
    return ::CreateSemaphoreW(&attributes, 1, 1, wide.c_str());
}

}  // namespace

LockResult LockReader(const std::string& path) {
    LockResult result;
    HANDLE semaphore = CreateLockObject(windows::LockObjectName("Global\\", path));
    if (semaphore == nullptr) {
        semaphore = CreateLockObject(windows::LockObjectName("Local\\", path));
    }
    if (semaphore == nullptr) {
        result.message =
            path + ": cannot make the reader's lock: " + win32::ErrorText(::GetLastError());
        return result;
    }
    const DWORD waited = ::WaitForSingleObject(semaphore, 0);
    if (waited == WAIT_OBJECT_0) {
        result.lock = std::make_unique<SemaphoreLock>(semaphore);
        result.error = OpenErrorKind::None;
        return result;
    }
    if (waited == WAIT_TIMEOUT) {
        result.error = OpenErrorKind::Busy;
    } else {
        result.message =
            path + ": cannot take the reader's lock: " + win32::ErrorText(::GetLastError());
    }
    ::CloseHandle(semaphore);
    return result;
}

}  // namespace orvane::platform
