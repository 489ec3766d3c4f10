#include "platform/windows/hotplug_windows.h"

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cwchar>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/windows/hid_support_windows.h"
#include "platform/windows/win32_text.h"

namespace orvane::platform::windows {

namespace {

using RegisterCall = CONFIGRET(WINAPI*)(PCM_NOTIFY_FILTER, PVOID, PCM_NOTIFY_CALLBACK,
                                        PHCMNOTIFICATION);
using UnregisterCall = CONFIGRET(WINAPI*)(HCMNOTIFICATION);

struct NotificationCalls {
    RegisterCall registerCall = nullptr;
    UnregisterCall unregisterCall = nullptr;
};

// Looked up once; cfgmgr32.dll stays loaded for the rest of the process.
const NotificationCalls& SystemCalls() {
    static const NotificationCalls calls = [] {
        NotificationCalls found;
        const HMODULE module =
            ::LoadLibraryExW(L"cfgmgr32.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
        if (module == nullptr) return found;
        // Through FARPROC, which is how GetProcAddress gives any function.
        found.registerCall = reinterpret_cast<RegisterCall>(
            reinterpret_cast<void*>(::GetProcAddress(module, "CM_Register_Notification")));
        found.unregisterCall = reinterpret_cast<UnregisterCall>(
            reinterpret_cast<void*>(::GetProcAddress(module, "CM_Unregister_Notification")));
        if (found.registerCall == nullptr || found.unregisterCall == nullptr) {
            found = NotificationCalls{};
        }
        return found;
    }();
    return calls;
}

// What the notification callback hands over to Wait, across threads.
struct Mailbox {
    std::mutex mutex;
    // Set, under the mutex, together with `changed`; reset by Wait under the mutex.
    HANDLE event = nullptr;
    bool changed = false;
    std::vector<std::string> removed;
};

// More removals than this between two looks are not remembered (nobody unplugs that many
// readers at once); the enumeration still sees them gone.
constexpr std::size_t kMaxRemembered = 256;

DWORD CALLBACK OnNotification(HCMNOTIFICATION, PVOID context, CM_NOTIFY_ACTION action,
                              PCM_NOTIFY_EVENT_DATA data, DWORD size) {
    // Other actions (query-remove, custom events) leave the set of interfaces as it was.
    if (action != CM_NOTIFY_ACTION_DEVICEINTERFACEARRIVAL &&
        action != CM_NOTIFY_ACTION_DEVICEINTERFACEREMOVAL) {
        return ERROR_SUCCESS;
    }
    auto& mailbox = *static_cast<Mailbox*>(context);
    std::string path;
    constexpr std::size_t kLinkOffset =
        offsetof(CM_NOTIFY_EVENT_DATA, u.DeviceInterface.SymbolicLink);
    if (action == CM_NOTIFY_ACTION_DEVICEINTERFACEREMOVAL && data != nullptr &&
        data->FilterType == CM_NOTIFY_FILTER_TYPE_DEVICEINTERFACE && size > kLinkOffset) {
        // The link ends in a zero unit within `size`; never read past `size` if it does not.
        const std::size_t units = (size - kLinkOffset) / sizeof(WCHAR);
        const WCHAR* link = data->u.DeviceInterface.SymbolicLink;
        path = CanonicalPath(win32::Narrow(std::wstring_view(link, ::wcsnlen(link, units))));
    }
    const std::lock_guard<std::mutex> hold(mailbox.mutex);
    mailbox.changed = true;
    if (!path.empty() && mailbox.removed.size() < kMaxRemembered) {
        mailbox.removed.push_back(std::move(path));
    }
    ::SetEvent(mailbox.event);
    return ERROR_SUCCESS;
}

class NotificationMonitor final : public HotplugMonitor {
public:
    NotificationMonitor(std::shared_ptr<NotificationApi> api, std::unique_ptr<Mailbox> mailbox,
                        HCMNOTIFICATION registration, HANDLE wake)
        : api_(std::move(api)),
          mailbox_(std::move(mailbox)),
          registration_(registration),
          wake_(wake) {}
    ~NotificationMonitor() override {
        // First: once it returns no callback touches the mailbox.
        api_->Unregister(registration_);
        ::CloseHandle(mailbox_->event);
    }
    NotificationMonitor(const NotificationMonitor&) = delete;
    NotificationMonitor& operator=(const NotificationMonitor&) = delete;

    bool Wait(std::chrono::milliseconds timeout) override {
        const HANDLE handles[2] = {mailbox_->event, wake_};
        const DWORD count = wake_ != nullptr ? 2 : 1;
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            // INFINITE is no time-out: longer waits go in pieces.
            const auto ms = static_cast<DWORD>(
                std::clamp<long long>(left.count(), 0, static_cast<long long>(INFINITE) - 1));
            // A change comes first when an interruption came too, as on Linux.
            const DWORD waited = ::WaitForMultipleObjects(count, handles, FALSE, ms);
            if (waited == WAIT_OBJECT_0) return Take();
            if (waited != WAIT_TIMEOUT || left.count() <= static_cast<long long>(ms)) return false;
        }
    }

    std::vector<std::string> Removed() override { return std::exchange(removed_, {}); }

private:
    bool Take() {
        const std::lock_guard<std::mutex> hold(mailbox_->mutex);
        ::ResetEvent(mailbox_->event);
        for (std::string& path : mailbox_->removed) {
            if (removed_.size() < kMaxRemembered) removed_.push_back(std::move(path));
        }
        mailbox_->removed.clear();
        return std::exchange(mailbox_->changed, false);
    }

    std::shared_ptr<NotificationApi> api_;
    std::unique_ptr<Mailbox> mailbox_;
    HCMNOTIFICATION registration_;
    HANDLE wake_;
    std::vector<std::string> removed_;
};

}  // namespace

bool NotificationApi::Register(const GUID& interfaceClass, void* context,
                               PCM_NOTIFY_CALLBACK callback, HCMNOTIFICATION* registration) {
    const NotificationCalls& calls = SystemCalls();
    if (calls.registerCall == nullptr) return false;
    CM_NOTIFY_FILTER filter{};
    filter.cbSize = sizeof filter;
    filter.FilterType = CM_NOTIFY_FILTER_TYPE_DEVICEINTERFACE;
    filter.u.DeviceInterface.ClassGuid = interfaceClass;
    return calls.registerCall(&filter, context, callback, registration) == CR_SUCCESS;
}

void NotificationApi::Unregister(HCMNOTIFICATION registration) {
    const NotificationCalls& calls = SystemCalls();
    if (calls.unregisterCall != nullptr) calls.unregisterCall(registration);
}

std::unique_ptr<HotplugMonitor> CreateNotificationMonitor(std::shared_ptr<NotificationApi> api,
                                                          const GUID& interfaceClass, HANDLE wake) {
    auto mailbox = std::make_unique<Mailbox>();
    // Manual reset: it stays set until Wait has taken what the callbacks left.
    mailbox->event = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (mailbox->event == nullptr) return nullptr;
    HCMNOTIFICATION registration = nullptr;
    if (!api->Register(interfaceClass, mailbox.get(), OnNotification, &registration)) {
        ::CloseHandle(mailbox->event);
        return nullptr;
    }
    return std::make_unique<NotificationMonitor>(std::move(api), std::move(mailbox), registration,
                                                 wake);
}

}  // namespace orvane::platform::windows
