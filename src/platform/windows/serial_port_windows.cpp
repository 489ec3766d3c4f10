#include "platform/windows/serial_port_windows.h"

#include <windows.h>

#include "platform/windows/hid_support_windows.h"
#include "platform/windows/win32_text.h"

namespace orvane::platform {

namespace {

class WindowsSerialPort final : public SerialPort {
public:
    ~WindowsSerialPort() override { close(); }

    bool open(const std::string& name) override {
        close();
        openError_ = OpenErrorKind::Other;
        const std::wstring device = win32::Widen(SerialDeviceName(name));
        // Share mode 0: the port's only user, as on Linux.
        const HANDLE handle = ::CreateFileW(device.c_str(), GENERIC_READ | GENERIC_WRITE, 0,
                                            nullptr, OPEN_EXISTING, 0, nullptr);
        if (handle == INVALID_HANDLE_VALUE) {
            const DWORD error = ::GetLastError();
            openError_ = OpenKind(error);
            lastError_ =
                name + ": " +
                (openError_ == OpenErrorKind::Busy
                     ? "port is in use by another program (" + win32::ErrorText(error) + ")"
                     : win32::ErrorText(error));
            return false;
        }
        if (!configure(handle, name)) {
            ::CloseHandle(handle);
            return false;
        }
        handle_ = handle;
        openError_ = OpenErrorKind::None;
        return true;
    }

    OpenErrorKind openError() const override { return openError_; }

    bool isOpen() const override { return handle_ != INVALID_HANDLE_VALUE; }

    void close() override {
        if (handle_ == INVALID_HANDLE_VALUE) return;
        ::CloseHandle(handle_);
        handle_ = INVALID_HANDLE_VALUE;
    }

    bool setupQueues(std::uint32_t inputSize, std::uint32_t outputSize) override {
        return requireOpen() && check(::SetupComm(handle_, inputSize, outputSize));
    }

    bool getTimeouts(CommTimeouts& out) override {
        COMMTIMEOUTS t{};
        if (!requireOpen() || !check(::GetCommTimeouts(handle_, &t))) return false;
        out = CommTimeouts{t.ReadIntervalTimeout, t.ReadTotalTimeoutMultiplier,
                           t.ReadTotalTimeoutConstant, t.WriteTotalTimeoutMultiplier,
                           t.WriteTotalTimeoutConstant};
        return true;
    }

    bool setTimeouts(const CommTimeouts& timeouts) override {
        if (!requireOpen()) return false;
        COMMTIMEOUTS t{timeouts.ReadIntervalTimeout, timeouts.ReadTotalTimeoutMultiplier,
                       timeouts.ReadTotalTimeoutConstant, timeouts.WriteTotalTimeoutMultiplier,
                       timeouts.WriteTotalTimeoutConstant};
        return check(::SetCommTimeouts(handle_, &t));
    }

    bool purge(std::uint32_t flags) override {
        // The kPurge* values are PurgeComm's own.
        return requireOpen() && check(::PurgeComm(handle_, flags));
    }

    std::size_t write(std::span<const std::uint8_t> bytes) override {
        if (!requireOpen() || bytes.empty()) return 0;
        DWORD written = 0;
        if (!::WriteFile(handle_, bytes.data(), static_cast<DWORD>(bytes.size()), &written,
                         nullptr)) {
            lastError_ = win32::ErrorText(::GetLastError());
        } else if (written < bytes.size()) {
            lastError_ = "write timed out";
        }
        return written;
    }

    std::size_t read(std::span<std::uint8_t> out) override {
        if (!requireOpen() || out.empty()) return 0;
        DWORD got = 0;
        if (!::ReadFile(handle_, out.data(), static_cast<DWORD>(out.size()), &got, nullptr)) {
            lastError_ = win32::ErrorText(::GetLastError());
        }
        return got;
    }

    std::string lastError() const override { return lastError_; }

private:
    bool configure(HANDLE handle, const std::string& name) {
        // Raw 8N1 without flow control, DTR and RTS raised (some adapters power the reader from
        // them); the baud rate stays as it is.
        DCB dcb{};
        dcb.DCBlength = sizeof dcb;
        if (!::GetCommState(handle, &dcb)) {
            lastError_ = name + ": not a serial port (" + win32::ErrorText(::GetLastError()) + ")";
            return false;
        }
        dcb.fBinary = TRUE;
        dcb.fParity = FALSE;
        dcb.fOutxCtsFlow = FALSE;
        dcb.fOutxDsrFlow = FALSE;
        dcb.fDtrControl = DTR_CONTROL_ENABLE;
        dcb.fDsrSensitivity = FALSE;
        dcb.fOutX = FALSE;
        dcb.fInX = FALSE;
        dcb.fErrorChar = FALSE;
        dcb.fNull = FALSE;
        dcb.fRtsControl = RTS_CONTROL_ENABLE;
        dcb.fAbortOnError = FALSE;
        dcb.ByteSize = 8;
        dcb.Parity = NOPARITY;
        dcb.StopBits = ONESTOPBIT;
        if (!::SetCommState(handle, &dcb)) {
            lastError_ = name + ": " + win32::ErrorText(::GetLastError());
            return false;
        }
        // No limits until the link sets its own, as a freshly opened port on Linux; the
        // previous user's time-outs must not leak into ours.
        COMMTIMEOUTS none{};
        if (!::SetCommTimeouts(handle, &none)) {
            lastError_ = name + ": " + win32::ErrorText(::GetLastError());
            return false;
        }
        return true;
    }

    bool requireOpen() {
        if (handle_ != INVALID_HANDLE_VALUE) return true;
        lastError_ = "the port is not open";
        return false;
    }

    bool check(BOOL ok) {
        if (!ok) lastError_ = win32::ErrorText(::GetLastError());
        return ok != FALSE;
    }

    static OpenErrorKind OpenKind(DWORD error) {
        switch (error) {
            case windows::kErrorFileNotFound:
            case windows::kErrorPathNotFound:
            case windows::kErrorDeviceNotConnected: return OpenErrorKind::Gone;
            // A COM port opens for one handle only: another program holding it makes the open
            // fail with "access denied", not with a sharing violation.
            case windows::kErrorAccessDenied:
            case windows::kErrorSharingViolation: return OpenErrorKind::Busy;
            default: return OpenErrorKind::Other;
        }
    }

    HANDLE handle_ = INVALID_HANDLE_VALUE;
    OpenErrorKind openError_ = OpenErrorKind::None;
    std::string lastError_;
};

}  // namespace

std::string SerialDeviceName(const std::string& name) {
    const bool com = name.size() > 3 && (name[0] == 'C' || name[0] == 'c') &&
                     (name[1] == 'O' || name[1] == 'o') && (name[2] == 'M' || name[2] == 'm') &&
                     name.find_first_not_of("0123456789", 3) == std::string::npos;
    return com ? "\\\\.\\" + name : name;
}

std::unique_ptr<SerialPort> CreateWindowsSerialPort() {
    return std::make_unique<WindowsSerialPort>();
}

}  // namespace orvane::platform
