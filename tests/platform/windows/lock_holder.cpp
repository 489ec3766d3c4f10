// windows_lock_holder PATH EVENT: takes the reader lock of PATH through the system bus, sets the
// named event EVENT once it holds it, then waits to be killed. The lock test's other process:
// a lock must keep out other processes, and the holder's death must free it.
#include <windows.h>

#include "platform/system.h"

int main(int argc, char** argv) {
    if (argc != 3) return 2;
    const auto bus = orvane::platform::CreateSystemHidBus();
    const orvane::platform::LockResult held = bus->lock(argv[1]);
    if (held.lock == nullptr) return 1;
    const HANDLE event = ::OpenEventA(EVENT_MODIFY_STATE, FALSE, argv[2]);
    if (event == nullptr || !::SetEvent(event)) return 1;
    ::Sleep(INFINITE);
    return 0;
}
