// Key capture on Windows: Raw Input. A hidden window registers for keyboards with the input
// sink flag, so it hears key strokes whichever window has the focus; each WM_INPUT names the
// device that sent it, and only the reader's keyboard (the keyboard collection of the same USB
// device as the reader's command interface, found through the configuration manager's
// parents) is taken. Key strokes are timed as their message is taken (the steady clock), and
// Windows gives no way to keep one device's key strokes from the focused window: a capture is
// never exclusive, which the front ends say. Used on the thread that opened it.
#include <windows.h>

#include <cfgmgr32.h>

#include <algorithm>
#include <chrono>
#include <cwchar>
#include <deque>
#include <string>
#include <vector>

#include "platform/key_capture.h"
#include "platform/process.h"
#include "platform/windows/key_capture_support_windows.h"
#include "platform/windows/win32_text.h"

namespace orvane::platform {

namespace {

using windows::InstanceIdOfInterface;
using windows::UsbDeviceOf;

constexpr const wchar_t* kWindowClass = L"OrvaneKeyCapture";
// The longest a wait goes without looking at the operator's interruptions.
constexpr DWORD kLookMs = 50;

// The USB device an interface path belongs to, through its device node's parents.
std::wstring UsbDeviceOfInterface(const std::wstring& path) {
    std::wstring id = InstanceIdOfInterface(path);
    if (id.empty()) return {};
    DEVINST node = 0;
    if (::CM_Locate_DevNodeW(&node, id.data(), CM_LOCATE_DEVNODE_NORMAL) != CR_SUCCESS) return {};
    std::vector<std::wstring> chain{id};
    for (int depth = 0; depth < 8; ++depth) {
        DEVINST parent = 0;
        if (::CM_Get_Parent(&parent, node, 0) != CR_SUCCESS) break;
        wchar_t text[MAX_DEVICE_ID_LEN] = {};
        if (::CM_Get_Device_IDW(parent, text, MAX_DEVICE_ID_LEN, 0) != CR_SUCCESS) break;
        chain.emplace_back(text);
        node = parent;
    }
    return UsbDeviceOf(chain);
}

std::wstring RawDeviceName(HANDLE device) {
    UINT size = 0;
    if (::GetRawInputDeviceInfoW(device, RIDI_DEVICENAME, nullptr, &size) != 0 || size == 0 ||
        size > 4096) {
        return {};
    }
    std::wstring name(size, L'\0');
    const UINT got = ::GetRawInputDeviceInfoW(device, RIDI_DEVICENAME, name.data(), &size);
    if (got == static_cast<UINT>(-1)) return {};
    name.resize(std::wcslen(name.c_str()));
    return name;
}

// The Raw Input keyboards of the USB device `usb`.
std::vector<HANDLE> KeyboardsOf(const std::wstring& usb) {
    std::vector<HANDLE> found;
    UINT count = 0;
    if (::GetRawInputDeviceList(nullptr, &count, sizeof(RAWINPUTDEVICELIST)) != 0 || count == 0 ||
        count > 4096) {
        return found;
    }
    std::vector<RAWINPUTDEVICELIST> devices(count);
    const UINT got = ::GetRawInputDeviceList(devices.data(), &count, sizeof(RAWINPUTDEVICELIST));
    if (got == static_cast<UINT>(-1)) return found;
    for (UINT i = 0; i < got; ++i) {
        if (devices[i].dwType != RIM_TYPEKEYBOARD) continue;
        if (UsbDeviceOfInterface(RawDeviceName(devices[i].hDevice)) == usb) {
            found.push_back(devices[i].hDevice);
        }
    }
    return found;
}

class RawInputCapture final : public KeyCapture {
public:
    RawInputCapture(HWND window, std::vector<HANDLE> keyboards, std::string source)
        : window_(window), keyboards_(std::move(keyboards)), source_(std::move(source)) {}
    ~RawInputCapture() override {
        RAWINPUTDEVICE device{0x01, 0x06, RIDEV_REMOVE, nullptr};
        ::RegisterRawInputDevices(&device, 1, sizeof device);
        ::DestroyWindow(window_);
    }
    RawInputCapture(const RawInputCapture&) = delete;
    RawInputCapture& operator=(const RawInputCapture&) = delete;

    std::string source() const override { return source_; }
    bool exclusive() const override { return false; }

    CaptureStatus Read(std::chrono::milliseconds timeout, std::vector<KeyEvent>& events) override {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        for (;;) {
            Pump();
            if (!pending_.empty()) {
                for (std::size_t n = 0; n < kMaxEventsPerRead && !pending_.empty(); ++n) {
                    events.push_back(pending_.front());
                    pending_.pop_front();
                }
                return CaptureStatus::Events;
            }
            if (InterruptionStatus() != 0) return CaptureStatus::Interrupted;
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) return CaptureStatus::Timeout;
            const DWORD wait = static_cast<DWORD>(std::min<long long>(left.count(), kLookMs));
            ::MsgWaitForMultipleObjects(0, nullptr, FALSE, wait, QS_ALLINPUT);
        }
    }

private:
    void Pump() {
        MSG message{};
        while (::PeekMessageW(&message, window_, 0, 0, PM_REMOVE)) {
            if (message.message == WM_INPUT) {
                // NOLINTNEXTLINE(performance-no-int-to-ptr): WM_INPUT's lParam is the handle
                Take(reinterpret_cast<HRAWINPUT>(message.lParam));
            }
            ::DispatchMessageW(&message);
        }
    }

    void Take(HRAWINPUT input) {
        RAWINPUT record{};
        UINT size = sizeof record;
        if (::GetRawInputData(input, RID_INPUT, &record, &size, sizeof(RAWINPUTHEADER)) ==
                static_cast<UINT>(-1) ||
            record.header.dwType != RIM_TYPEKEYBOARD) {
            return;
        }
        if (std::find(keyboards_.begin(), keyboards_.end(), record.header.hDevice) ==
            keyboards_.end()) {
            return;  // another keyboard: never the reader's
        }
        const auto event =
            windows::DecodeRawKeyboard(record.data.keyboard.MakeCode, record.data.keyboard.Flags,
                                       std::chrono::steady_clock::now());
        if (event && pending_.size() < 4096) pending_.push_back(*event);
    }

    HWND window_;
    std::vector<HANDLE> keyboards_;
    std::string source_;
    std::deque<KeyEvent> pending_;
};

HWND MakeWindow() {
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = ::DefWindowProcW;
    windowClass.hInstance = ::GetModuleHandleW(nullptr);
    windowClass.lpszClassName = kWindowClass;
    ::RegisterClassExW(&windowClass);  // fails harmlessly when already registered
    return ::CreateWindowExW(0, kWindowClass, L"", 0, 0, 0, 0, 0, nullptr, nullptr,
                             windowClass.hInstance, nullptr);
}

class RawInputKeyboards final : public KeyboardSource {
public:
    bool CanTakeExclusively() const override { return false; }

    CaptureOpen OpenReaderKeyboard(const std::string& readerPath, bool /*exclusive*/) override {
        const std::wstring usb = UsbDeviceOfInterface(win32::Widen(readerPath));
        if (usb.empty()) {
            return {nullptr, OpenErrorKind::Gone,
                    "cannot find the USB device of the reader at " + readerPath};
        }
        std::vector<HANDLE> keyboards = KeyboardsOf(usb);
        if (keyboards.empty()) {
            return {nullptr, OpenErrorKind::Gone,
                    "found no keyboard of the reader's USB device " + win32::Narrow(usb)};
        }
        const HWND window = MakeWindow();
        if (window == nullptr) {
            return {nullptr, OpenErrorKind::Other,
                    "cannot make the capture's window: " + win32::ErrorText(::GetLastError())};
        }
        RAWINPUTDEVICE device{0x01, 0x06, RIDEV_INPUTSINK, window};
        if (!::RegisterRawInputDevices(&device, 1, sizeof device)) {
            const DWORD error = ::GetLastError();
            ::DestroyWindow(window);
            return {nullptr, OpenErrorKind::Other,
                    "cannot listen to keyboards: " + win32::ErrorText(error)};
        }
        return {std::make_unique<RawInputCapture>(window, std::move(keyboards),
                                                  "Raw Input, " + win32::Narrow(usb)),
                OpenErrorKind::None,
                {}};
    }
};

}  // namespace

std::unique_ptr<KeyboardSource> CreateSystemKeyboardSource() {
    return std::make_unique<RawInputKeyboards>();
}

}  // namespace orvane::platform
