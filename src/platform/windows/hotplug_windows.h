// Hot-plug on Windows: the configuration manager's device-interface notifications for the HID
// interface class (CM_Register_Notification, Windows 8 and later), arrivals and removals by
// symbolic link. The bus polls (PollingMonitor) where registration fails.
#pragma once

#include <windows.h>
// After windows.h, which it needs.
#include <cfgmgr32.h>

#include <memory>

#include "platform/hotplug.h"

namespace orvane::platform::windows {

// CM_Register_Notification and CM_Unregister_Notification, looked up in cfgmgr32.dll at run
// time: Debian 12's mingw-w64 headers do not declare them, and wine 8's cfgmgr32.dll lacks them,
// where a program that imports them would not even start. Tests derive to play the system.
class NotificationApi {
public:
    virtual ~NotificationApi() = default;
    // Has `callback` called with `context` for interfaces of `interfaceClass`, on a thread of
    // the system's. false when the calls are missing or the registration is refused.
    virtual bool Register(const GUID& interfaceClass, void* context, PCM_NOTIFY_CALLBACK callback,
                          HCMNOTIFICATION* registration);
    // Ends a registration. When it returns, no callback of it runs any more (the system waits
    // for one under way), so its context may go.
    virtual void Unregister(HCMNOTIFICATION registration);
};

// A monitor fed by `api`'s notifications for `interfaceClass`; nullptr when the registration
// fails. Wait says "look again" after an arrival or a removal, and Removed() gives the removed
// interfaces' paths as the bus lists them (CanonicalPath). Wait also ends, saying nothing
// changed, once `wake` is set (windows_wake::InterruptionEvent(); nullptr: never). `api` is
// kept until the monitor goes.
std::unique_ptr<HotplugMonitor> CreateNotificationMonitor(std::shared_ptr<NotificationApi> api,
                                                          const GUID& interfaceClass, HANDLE wake);

}  // namespace orvane::platform::windows
