// Key capture on Windows: Raw Input. A message-only window registers for keyboards with the
// input sink flag, so it hears key strokes whichever window has the focus, and with RIDEV_DEVNOTIFY,
// so it hears keyboards come and go; each WM_INPUT names the device that sent it, and only the
// reader's keyboards (the keyboard collections of the same USB device as the reader's command
// interface, found through the configuration manager's parents) are taken. The reader's last
// keyboard removed (GIDC_REMOVAL) is the reader gone, as on Linux; one of the same USB device
// arriving before that was looked at is the reader found again. Key strokes are timed as their
// message is taken (the steady clock), and Windows gives no way to keep one device's key strokes
// from the focused window: a capture is never exclusive, which the front ends say. Used on the
// thread that opened it.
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
#include "platform/windows/raw_input_windows.h"
#include "platform/windows/win32_text.h"

namespace orvane::platform {

namespace {

using windows::RawInputApi;

constexpr const wchar_t* kWindowClass = L"OrvaneKeyCapture";
// The longest a wait goes without looking at the operator's interruptions.
constexpr DWORD kLookMs = 50;
// Keyboards (Generic Desktop / Keyboard), heard in the background and as they come and go.
constexpr DWORD kRegistration = RIDEV_INPUTSINK | RIDEV_DEVNOTIFY;

std::uintptr_t Key(HANDLE device) { return reinterpret_cast<std::uintptr_t>(device); }

class RawInputCapture final : public KeyCapture {
public:
    RawInputCapture(RawInputApi& api, HWND window, windows::ReaderKeyboards keyboards,
                    std::string source)
        : api_(api),
          window_(window),
          keyboards_(std::move(keyboards)),
          source_(std::move(source)) {}
    ~RawInputCapture() override {
        api_.Unregister();
        ::DestroyWindow(window_);
    }
    RawInputCapture(const RawInputCapture&) = delete;
    RawInputCapture& operator=(const RawInputCapture&) = delete;

    std::string source() const override { return source_; }
    bool exclusive() const override { return false; }
    LockKeys lockKeys() const override {
        return windows::LockKeysFromKeyStates(api_.KeyState(VK_CAPITAL), api_.KeyState(VK_NUMLOCK));
    }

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
            if (keyboards_.gone()) return CaptureStatus::Gone;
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
            // NOLINTBEGIN(performance-no-int-to-ptr): their lParam is a handle
            if (message.message == WM_INPUT) {
                Take(reinterpret_cast<HRAWINPUT>(message.lParam));
            } else if (message.message == WM_INPUT_DEVICE_CHANGE) {
                const auto device = reinterpret_cast<HANDLE>(message.lParam);
                if (message.wParam == GIDC_ARRIVAL) {
                    keyboards_.Arrived(Key(device), api_.UsbDeviceOfDevice(device));
                } else if (message.wParam == GIDC_REMOVAL) {
                    keyboards_.Removed(Key(device));
                }
            }
            // NOLINTEND(performance-no-int-to-ptr)
            // DefWindowProc frees a WM_INPUT's data.
            ::DispatchMessageW(&message);
        }
    }

    void Take(HRAWINPUT input) {
        const std::optional<windows::RawKeyRecord> record = api_.Read(input);
        if (!record || !keyboards_.IsReaders(Key(record->device))) return;  // never another's
        const auto event = windows::DecodeRawKeyboard(record->makeCode, record->flags,
                                                      std::chrono::steady_clock::now());
        if (event && pending_.size() < 4096) pending_.push_back(*event);
    }

    RawInputApi& api_;
    HWND window_;
    windows::ReaderKeyboards keyboards_;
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
    // A message-only window: never shown nor listed among the desktop's windows, and Raw Input
    // with RIDEV_INPUTSINK still reaches it.
    return ::CreateWindowExW(0, kWindowClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                             windowClass.hInstance, nullptr);
}

class RawInputKeyboards final : public KeyboardSource {
public:
    explicit RawInputKeyboards(std::unique_ptr<RawInputApi> api) : api_(std::move(api)) {}

    bool CanTakeExclusively() const override { return false; }

    CaptureOpen OpenReaderKeyboard(const std::string& readerPath, bool /*exclusive*/) override {
        const std::wstring usb = api_->UsbDeviceOfPath(win32::Widen(readerPath));
        if (usb.empty()) {
            return {nullptr, OpenErrorKind::Gone,
                    "cannot find the USB device of the reader at " + readerPath};
        }
        windows::ReaderKeyboards keyboards(usb);
        for (const HANDLE device : api_->Keyboards()) {
            keyboards.Arrived(Key(device), api_->UsbDeviceOfDevice(device));
        }
        if (!keyboards.any()) {
            return {nullptr, OpenErrorKind::Gone,
                    "found no keyboard of the reader's USB device " + win32::Narrow(usb)};
        }
        const HWND window = MakeWindow();
        if (window == nullptr) {
            return {nullptr, OpenErrorKind::Other,
                    "cannot make the capture's window: " + win32::ErrorText(::GetLastError())};
        }
        if (!api_->Register(window, kRegistration)) {
            const DWORD error = ::GetLastError();
            ::DestroyWindow(window);
            return {nullptr, OpenErrorKind::Other,
                    "cannot listen to keyboards: " + win32::ErrorText(error)};
        }
        return {std::make_unique<RawInputCapture>(*api_, window, std::move(keyboards),
                                                  "Raw Input, " + win32::Narrow(usb)),
                OpenErrorKind::None,
                {}};
    }

private:
    std::unique_ptr<RawInputApi> api_;
};

// The system's Raw Input and configuration manager calls.
class SystemRawInput final : public RawInputApi {
public:
    std::wstring UsbDeviceOfPath(const std::wstring& path) override {
        std::wstring id = windows::InstanceIdOfInterface(path);
        if (id.empty()) return {};
        DEVINST node = 0;
        if (::CM_Locate_DevNodeW(&node, id.data(), CM_LOCATE_DEVNODE_NORMAL) != CR_SUCCESS) {
            return {};
        }
        std::vector<std::wstring> chain{id};
        for (int depth = 0; depth < 8; ++depth) {
            DEVINST parent = 0;
            if (::CM_Get_Parent(&parent, node, 0) != CR_SUCCESS) break;
            wchar_t text[MAX_DEVICE_ID_LEN] = {};
            if (::CM_Get_Device_IDW(parent, text, MAX_DEVICE_ID_LEN, 0) != CR_SUCCESS) break;
            chain.emplace_back(text);
            node = parent;
        }
        return windows::UsbDeviceOf(chain);
    }

    std::wstring UsbDeviceOfDevice(HANDLE device) override {
        UINT size = 0;
        if (::GetRawInputDeviceInfoW(device, RIDI_DEVICENAME, nullptr, &size) != 0 || size == 0 ||
            size > 4096) {
            return {};
        }
        std::wstring name(size, L'\0');
        if (::GetRawInputDeviceInfoW(device, RIDI_DEVICENAME, name.data(), &size) ==
            static_cast<UINT>(-1)) {
            return {};
        }
        name.resize(std::wcslen(name.c_str()));
        return UsbDeviceOfPath(name);
    }

    std::vector<HANDLE> Keyboards() override {
        std::vector<HANDLE> found;
        UINT count = 0;
        if (::GetRawInputDeviceList(nullptr, &count, sizeof(RAWINPUTDEVICELIST)) != 0 ||
            count == 0 || count > 4096) {
            return found;
        }
        std::vector<RAWINPUTDEVICELIST> devices(count);
        const UINT got =
            ::GetRawInputDeviceList(devices.data(), &count, sizeof(RAWINPUTDEVICELIST));
        if (got == static_cast<UINT>(-1)) return found;
        for (UINT i = 0; i < got; ++i) {
            if (devices[i].dwType == RIM_TYPEKEYBOARD) found.push_back(devices[i].hDevice);
        }
        return found;
    }

    bool Register(HWND window, DWORD flags) override {
        RAWINPUTDEVICE device{0x01, 0x06, flags, window};
        return ::RegisterRawInputDevices(&device, 1, sizeof device) != FALSE;
    }

    void Unregister() override {
        RAWINPUTDEVICE device{0x01, 0x06, RIDEV_REMOVE, nullptr};
        ::RegisterRawInputDevices(&device, 1, sizeof device);
    }

    std::optional<windows::RawKeyRecord> Read(HRAWINPUT input) override {
        RAWINPUT record{};
        UINT size = sizeof record;
        if (::GetRawInputData(input, RID_INPUT, &record, &size, sizeof(RAWINPUTHEADER)) ==
                static_cast<UINT>(-1) ||
            record.header.dwType != RIM_TYPEKEYBOARD) {
            return std::nullopt;
        }
        return windows::RawKeyRecord{record.header.hDevice, record.data.keyboard.MakeCode,
                                     record.data.keyboard.Flags};
    }

    SHORT KeyState(int vk) override { return ::GetKeyState(vk); }
};

}  // namespace

std::unique_ptr<windows::RawInputApi> windows::CreateSystemRawInputApi() {
    return std::make_unique<SystemRawInput>();
}

std::unique_ptr<KeyboardSource> windows::CreateRawInputKeyboards(std::unique_ptr<RawInputApi> api) {
    return std::make_unique<RawInputKeyboards>(std::move(api));
}

std::unique_ptr<KeyboardSource> CreateSystemKeyboardSource() {
    return windows::CreateRawInputKeyboards(windows::CreateSystemRawInputApi());
}

bool SystemTakesKeyboards() { return false; }

}  // namespace orvane::platform
