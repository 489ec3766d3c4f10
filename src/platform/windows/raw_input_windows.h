// The Raw Input calls the Windows key capture makes, behind one seam: what wine cannot produce
// (a reader's keyboard typing, a reader pulled out or plugged back in, its WM_INPUT and
// WM_INPUT_DEVICE_CHANGE) a test plays through a RawInputApi of its own, posting the messages
// to the capture's window as Windows would. The capture's window and message pump are the real
// ones either way.
#pragma once

#include <windows.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/key_capture.h"

namespace orvane::platform::windows {

// A keyboard's WM_INPUT record: the device that sent it and its key.
struct RawKeyRecord {
    HANDLE device = nullptr;
    USHORT makeCode = 0;
    USHORT flags = 0;
};

class RawInputApi {
public:
    virtual ~RawInputApi() = default;
    // The USB device (windows::UsbDeviceOf's form) of a device interface path, through the
    // configuration manager's parents; empty when it sits on none.
    virtual std::wstring UsbDeviceOfPath(const std::wstring& interfacePath) = 0;
    // The USB device of a Raw Input device (its RIDI_DEVICENAME's); empty when none.
    virtual std::wstring UsbDeviceOfDevice(HANDLE device) = 0;
    // Every Raw Input keyboard attached now (GetRawInputDeviceList).
    virtual std::vector<HANDLE> Keyboards() = 0;
    // RegisterRawInputDevices for keyboards to `window` with `flags` (RIDEV_INPUTSINK |
    // RIDEV_DEVNOTIFY); false, with GetLastError set, when refused.
    virtual bool Register(HWND window, DWORD flags) = 0;
    // The registration ends (RIDEV_REMOVE).
    virtual void Unregister() = 0;
    // GetRawInputData of a WM_INPUT: a keyboard's record; nullopt for other input.
    virtual std::optional<RawKeyRecord> Read(HRAWINPUT input) = 0;
    // GetKeyState(vk).
    virtual SHORT KeyState(int vk) = 0;
};

// The system's calls.
std::unique_ptr<RawInputApi> CreateSystemRawInputApi();

// The readers' keyboards heard through `api`; CreateSystemKeyboardSource() is this on the
// system's calls.
std::unique_ptr<KeyboardSource> CreateRawInputKeyboards(std::unique_ptr<RawInputApi> api);

}  // namespace orvane::platform::windows
