// Hot-plug on Windows: the monitor fed by device-interface notifications. wine 8 has no
// CM_Register_Notification and plugs in no readers, so a scripted NotificationApi stands in for
// the system: it calls the monitor's callback as the system would, from a thread of its own,
// with the event records Windows documents. Under wine the real bus then shows the fallback.
#include <windows.h>
// After windows.h, which they need.
#include <cfgmgr32.h>

extern "C" {
#include <hidsdi.h>
}

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/system.h"
#include "platform/windows/hid_bus_windows.h"
#include "platform/windows/hid_io_windows.h"
#include "platform/windows/hotplug_windows.h"

namespace orvane::platform {
namespace {

using namespace std::chrono_literals;

// Long enough never to run out in a passing test: every Wait below ends because of an event.
constexpr auto kNever = std::chrono::minutes(10);

const std::wstring kReaderLink =
    L"\\\\?\\HID#VID_1209&PID_1009&MI_01#7&2A3C1E&0&0000#{4D1E55B2-F16F-11CF-88CB-001111000030}";
const std::string kReaderPath =
    R"(\\?\hid#vid_1209&pid_1009&mi_01#7&2a3c1e&0&0000#{4d1e55b2-f16f-11cf-88cb-001111000030})";
const std::wstring kOtherLink =
    L"\\\\?\\HID#VID_046D&PID_C077#7&1B4E&0&0000#{4D1E55B2-F16F-11CF-88CB-001111000030}";
const std::string kOtherPath =
    R"(\\?\hid#vid_046d&pid_c077#7&1b4e&0&0000#{4d1e55b2-f16f-11cf-88cb-001111000030})";

class ScriptedNotifications final : public windows::NotificationApi {
public:
    bool refuse = false;
    GUID registeredClass{};
    int registrations = 0;
    std::vector<HCMNOTIFICATION> unregistered;

    bool Register(const GUID& interfaceClass, void* context, PCM_NOTIFY_CALLBACK callback,
                  HCMNOTIFICATION* registration) override {
        if (refuse) return false;
        ++registrations;
        registeredClass = interfaceClass;
        context_ = context;
        callback_ = callback;
        *registration = handle();
        return true;
    }
    void Unregister(HCMNOTIFICATION registration) override { unregistered.push_back(registration); }

    static HCMNOTIFICATION handle() { return reinterpret_cast<HCMNOTIFICATION>(0x5EED); }

    // The system announcing `action` for the interface `link`, on a thread of its own; the
    // record is as long as the link needs, its zero unit included.
    void Announce(CM_NOTIFY_ACTION action, const std::wstring& link) const {
        const std::size_t size = offsetof(CM_NOTIFY_EVENT_DATA, u.DeviceInterface.SymbolicLink) +
                                 (link.size() + 1) * sizeof(WCHAR);
        std::vector<DWORD> storage(size / sizeof(DWORD) + 1);
        auto* data = reinterpret_cast<CM_NOTIFY_EVENT_DATA*>(storage.data());
        data->FilterType = CM_NOTIFY_FILTER_TYPE_DEVICEINTERFACE;
        ::HidD_GetHidGuid(&data->u.DeviceInterface.ClassGuid);
        std::memcpy(data->u.DeviceInterface.SymbolicLink, link.c_str(),
                    (link.size() + 1) * sizeof(WCHAR));
        std::thread([&] {
            callback_(handle(), context_, action, data, static_cast<DWORD>(size));
        }).join();
    }

private:
    void* context_ = nullptr;
    PCM_NOTIFY_CALLBACK callback_ = nullptr;
};

struct Fixture {
    std::shared_ptr<ScriptedNotifications> notifications =
        std::make_shared<ScriptedNotifications>();
    std::unique_ptr<HidBus> bus =
        CreateWindowsHidBus(std::make_shared<windows::HidIo>(), notifications);
};

TEST(WindowsHotplug, ArrivalsAndRemovalsSayLookAgainAndRemovalsNameTheListedPath) {
    struct Event {
        CM_NOTIFY_ACTION action;
        std::wstring link;
    };
    struct Case {
        const char* what;
        std::vector<Event> events;
        bool lookAgain;
        std::vector<std::string> removed;
    };
    const std::vector<Case> cases = {
        {"nothing", {}, false, {}},
        {"a reader plugged in", {{CM_NOTIFY_ACTION_DEVICEINTERFACEARRIVAL, kReaderLink}}, true, {}},
        {"a reader pulled out",
         {{CM_NOTIFY_ACTION_DEVICEINTERFACEREMOVAL, kReaderLink}},
         true,
         {kReaderPath}},
        {"pulled out and plugged in again between two looks",
         {{CM_NOTIFY_ACTION_DEVICEINTERFACEREMOVAL, kReaderLink},
          {CM_NOTIFY_ACTION_DEVICEINTERFACEARRIVAL, kReaderLink}},
         true,
         {kReaderPath}},
        {"two pulled out",
         {{CM_NOTIFY_ACTION_DEVICEINTERFACEREMOVAL, kReaderLink},
          {CM_NOTIFY_ACTION_DEVICEINTERFACEREMOVAL, kOtherLink}},
         true,
         {kReaderPath, kOtherPath}},
        {"events that change no interface",
         {{CM_NOTIFY_ACTION_DEVICEQUERYREMOVE, kReaderLink},
          {CM_NOTIFY_ACTION_DEVICECUSTOMEVENT, kReaderLink},
          {CM_NOTIFY_ACTION_DEVICEINSTANCESTARTED, kReaderLink}},
         false,
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fixture f;
        const auto monitor = f.bus->watch();
        ASSERT_EQ(f.notifications->registrations, 1);
        for (const Event& event : c.events) f.notifications->Announce(event.action, event.link);
        EXPECT_TRUE(monitor->Removed().empty()) << "removals are seen by a Wait";
        EXPECT_EQ(monitor->Wait(0ms), c.lookAgain);
        EXPECT_EQ(monitor->Removed(), c.removed);
        // Taken: the next look finds nothing new.
        EXPECT_FALSE(monitor->Wait(0ms));
        EXPECT_TRUE(monitor->Removed().empty());
    }
}

TEST(WindowsHotplug, AWaitEndsWhenTheSystemAnnouncesAChange) {
    Fixture f;
    const auto monitor = f.bus->watch();
    std::thread system(
        [&] { f.notifications->Announce(CM_NOTIFY_ACTION_DEVICEINTERFACEREMOVAL, kReaderLink); });
    const bool lookAgain = monitor->Wait(kNever);
    system.join();
    EXPECT_TRUE(lookAgain);
    EXPECT_EQ(monitor->Removed(), std::vector<std::string>{kReaderPath});
}

// An interruption sets the wake event: a Wait ends at once, saying nothing changed, but a
// change that came first is still told.
TEST(WindowsHotplug, AnInterruptionEndsAWaitAtOnce) {
    const HANDLE wake = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ASSERT_NE(wake, nullptr);
    const auto notifications = std::make_shared<ScriptedNotifications>();
    GUID hidClass{};
    ::HidD_GetHidGuid(&hidClass);
    const auto monitor = windows::CreateNotificationMonitor(notifications, hidClass, wake);
    ASSERT_NE(monitor, nullptr);

    std::thread operatorPressesCtrlC([&] { ::SetEvent(wake); });
    EXPECT_FALSE(monitor->Wait(kNever));
    operatorPressesCtrlC.join();

    notifications->Announce(CM_NOTIFY_ACTION_DEVICEINTERFACEARRIVAL, kReaderLink);
    EXPECT_TRUE(monitor->Wait(kNever));
    EXPECT_FALSE(monitor->Wait(kNever));
    ::CloseHandle(wake);
}

TEST(WindowsHotplug, RegistersForTheHidClassAndUnregistersWhenDone) {
    Fixture f;
    GUID hidClass{};
    ::HidD_GetHidGuid(&hidClass);
    {
        const auto monitor = f.bus->watch();
        EXPECT_EQ(std::memcmp(&f.notifications->registeredClass, &hidClass, sizeof hidClass), 0);
        EXPECT_TRUE(f.notifications->unregistered.empty());
    }
    EXPECT_EQ(f.notifications->unregistered,
              std::vector<HCMNOTIFICATION>{ScriptedNotifications::handle()});
}

TEST(WindowsHotplug, WhereRegistrationFailsTheBusPolls) {
    Fixture f;
    f.notifications->refuse = true;
    const auto monitor = f.bus->watch();
    EXPECT_NE(dynamic_cast<PollingMonitor*>(monitor.get()), nullptr);
}

// wine 8's cfgmgr32.dll has no CM_Register_Notification: the system's bus polls there (and a
// program that imported the call would not have started at all).
TEST(WindowsHotplug, UnderWineTheSystemsBusPolls) {
    const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
    if (ntdll == nullptr || ::GetProcAddress(ntdll, "wine_get_version") == nullptr) {
        GTEST_SKIP() << "not under wine";
    }
    const HMODULE cfgmgr = ::LoadLibraryW(L"cfgmgr32.dll");
    ASSERT_NE(cfgmgr, nullptr);
    if (::GetProcAddress(cfgmgr, "CM_Register_Notification") != nullptr) {
        GTEST_SKIP() << "this wine has CM_Register_Notification";
    }
    const auto monitor = CreateSystemHidBus()->watch();
    EXPECT_NE(dynamic_cast<PollingMonitor*>(monitor.get()), nullptr);
    EXPECT_FALSE(monitor->Wait(0ms));
}

}  // namespace
}  // namespace orvane::platform
