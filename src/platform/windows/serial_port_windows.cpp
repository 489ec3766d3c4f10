/*
 * Drives a serial port through blocking Win32 calls on one handle. Opening turns the name into a
 * device name, takes the port exclusively, and sets the line and the time-outs before the handle
 * is kept. Each later operation first checks that the handle is there, and a failure leaves its
 * words in lastError(). A failed read or write also asks the presence callback whether the port
 * still exists, so that an unplugged adapter can be told from another error. The free functions
 * below handle port names, time-outs and wording without touching that state.
 */
#include "platform/windows/serial_port_windows.h"

#include <windows.h>

#include <array>
#include <string_view>
#include <utility>

#include "platform/windows/hid_support_windows.h"
#include "platform/windows/win32_text.h"

namespace orvane::platform {

namespace {

// Owns its handle, wherever it came from: close() and the destructor close it.
// INVALID_HANDLE_VALUE in handle_ is the only mark of a closed port.
class WindowsSerialPort final : public SerialPort {
public:
    explicit WindowsSerialPort(std::function<bool(const std::string&)> present)
        : present_(std::move(present)) {}
    // Over a handle someone else opened and configured (WrapWindowsSerialHandle).
    WindowsSerialPort(HANDLE handle, std::string name,
                      std::function<bool(const std::string&)> present)
        : present_(std::move(present)), handle_(handle), name_(std::move(name)) {
        openError_ = OpenErrorKind::None;
    }
    ~WindowsSerialPort() override { close(); }
    // A copy would close the same handle a second time.
    WindowsSerialPort(const WindowsSerialPort&) = delete;
    WindowsSerialPort& operator=(const WindowsSerialPort&) = delete;

    bool open(const std::string& name) override {
        // Goes first because the port is opened unshared: reopening the same one would be refused
        // while our own handle holds it. It also means a failed open leaves the object closed.
        close();
        // Stands for the failures in configure(), which sets only lastError_.
        openError_ = OpenErrorKind::Other;
        const std::wstring device = win32::Widen(SerialDeviceName(name));
        // Share mode 0: the port's only user, as on Linux.
        const HANDLE handle = ::CreateFileW(device.c_str(), GENERIC_READ | GENERIC_WRITE, 0,
                                            nullptr, OPEN_EXISTING, 0, nullptr);
        if (handle == INVALID_HANDLE_VALUE) {
            // Taken at once, before another call can replace it.
            const DWORD error = ::GetLastError();
            openError_ = OpenKind(error);
            lastError_ =
                name + ": " +
                (openError_ == OpenErrorKind::Busy
                     ? "port is in use by another program (" + win32::ErrorText(error) + ")"
                     : win32::ErrorText(error));
            return false;
        }
        // Runs before the handle is stored, so handle_ and name_ change only once the port is
        // fully set up. Until then closing the handle falls to this function.
        if (!configure(handle, name)) {
            ::CloseHandle(handle);
            return false;
        }
        handle_ = handle;
        name_ = name;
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
        // On failure `out` keeps what it had.
        if (!requireOpen() || !check(::GetCommTimeouts(handle_, &t))) return false;
        out = CommTimeouts{t.ReadIntervalTimeout, t.ReadTotalTimeoutMultiplier,
                           t.ReadTotalTimeoutConstant, t.WriteTotalTimeoutMultiplier,
                           t.WriteTotalTimeoutConstant};
        return true;
    }

    bool setTimeouts(const CommTimeouts& timeouts) override {
        if (!requireOpen()) return false;
        // Zero write limits are replaced on the way, so getTimeouts() then reports 10 and 1000
        // instead of the zeros asked for.
        COMMTIMEOUTS t = ToWin32(windows::BoundedWrites(timeouts));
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
            // The count is still returned after a failure: a caller must compare it with what it
            // asked to send.
            noteFailure(::GetLastError());
        } else if (written < bytes.size()) {
            // WriteFile reports success when a time-out cuts it short; only the count shows it.
            lastError_ = "write timed out";
        }
        return written;
    }

    std::size_t read(std::span<std::uint8_t> out) override {
        // Cleared for each read, since 0 bytes alone may just mean that the read time-out passed.
        // readFailed() tells the two apart.
        readFailed_ = false;
        if (!requireOpen() || out.empty()) return 0;
        DWORD got = 0;
        if (!::ReadFile(handle_, out.data(), static_cast<DWORD>(out.size()), &got, nullptr)) {
            noteFailure(::GetLastError());
            readFailed_ = true;
        }
        return got;
    }

    bool readFailed() const override { return readFailed_; }

    std::string lastError() const override { return lastError_; }

private:
    bool configure(HANDLE handle, const std::string& name) {
        // Raw 8N1 without flow control, DTR and RTS raised (some adapters power the reader from
        // them); the baud rate stays as it is.
        DCB dcb{};
        // GetCommState needs the size set beforehand. Starting from the port's current state is
        // what preserves the baud rate.
        dcb.DCBlength = sizeof dcb;
        if (!::GetCommState(handle, &dcb)) {
            lastError_ = name + ": not a serial port (" + win32::ErrorText(::GetLastError()) + ")";
            return false;
        }
        // Windows supports binary mode only.
        dcb.fBinary = TRUE;
        dcb.fParity = FALSE;
        dcb.fOutxCtsFlow = FALSE;
        dcb.fOutxDsrFlow = FALSE;
        dcb.fDtrControl = DTR_CONTROL_ENABLE;
        dcb.fDsrSensitivity = FALSE;
        // With XON/XOFF on, the bytes 0x11 and 0x13 would act as flow control instead of arriving
        // as data.
        dcb.fOutX = FALSE;
        dcb.fInX = FALSE;
        dcb.fErrorChar = FALSE;
        // Otherwise received zero bytes would be thrown away.
        dcb.fNull = FALSE;
        dcb.fRtsControl = RTS_CONTROL_ENABLE;
        // Otherwise one line error would stop all reads and writes until ClearCommError is called.
        dcb.fAbortOnError = FALSE;
        dcb.ByteSize = 8;
        dcb.Parity = NOPARITY;
        dcb.StopBits = ONESTOPBIT;
        if (!::SetCommState(handle, &dcb)) {
            lastError_ = name + ": " + win32::ErrorText(::GetLastError());
            return false;
        }
        // No read limits until the link sets its own, as a freshly opened port on Linux, and
        // bounded writes; the previous user's time-outs must not leak into ours.
        COMMTIMEOUTS initial = ToWin32(windows::BoundedWrites(CommTimeouts{}));
        if (!::SetCommTimeouts(handle, &initial)) {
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

    // Takes the result of the call just made, so no other Win32 call may come between the two:
    // GetLastError would then describe the wrong one.
    bool check(BOOL ok) {
        if (!ok) lastError_ = win32::ErrorText(::GetLastError());
        return ok != FALSE;
    }

    // Asks whether the port is still there only when something failed.
    void noteFailure(DWORD error) {
        // The error comes in as a value, so whatever present_ calls cannot disturb it. present_
        // must hold a function, as calling an empty one throws.
        lastError_ = windows::SerialFailureText(error, win32::ErrorText(error), present_(name_));
    }

    // Filled by position: the order must stay that of COMMTIMEOUTS.
    static COMMTIMEOUTS ToWin32(const CommTimeouts& t) {
        return COMMTIMEOUTS{t.ReadIntervalTimeout, t.ReadTotalTimeoutMultiplier,
                            t.ReadTotalTimeoutConstant, t.WriteTotalTimeoutMultiplier,
                            t.WriteTotalTimeoutConstant};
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

    std::function<bool(const std::string&)> present_;
    HANDLE handle_ = INVALID_HANDLE_VALUE;
    std::string name_;  // as open() was given it
    OpenErrorKind openError_ = OpenErrorKind::None;
    std::string lastError_;
    bool readFailed_ = false;
};

}  // namespace

// Ports above COM9 open only with the prefix: "COM10" becomes "\\.\COM10". A name that is no COM
// port passes through unchanged.
std::string SerialDeviceName(const std::string& name) {
    const std::optional<std::string> com = windows::ComPortName(name);
    return com ? "\\\\.\\" + *com : name;
}

bool SerialPortPresent(const std::string& name) {
    const std::optional<std::string> com = windows::ComPortName(name);
    // Only COM names can be looked up; any other counts as present, so this check never reports it
    // missing.
    if (!com) return true;
    // The device name's target; only whether there is one matters.
    std::array<wchar_t, 512> target{};
    const std::wstring wide = win32::Widen(*com);
    // A buffer too small for the target still proves that the name exists.
    return ::QueryDosDeviceW(wide.c_str(), target.data(), static_cast<DWORD>(target.size())) != 0 ||
           ::GetLastError() == ERROR_INSUFFICIENT_BUFFER;
}

std::unique_ptr<SerialPort> CreateWindowsSerialPort() {
    return std::make_unique<WindowsSerialPort>(SerialPortPresent);
}

// Takes over `handle`, which the returned port closes. Its line settings and time-outs stay as
// they are, since configure() runs only in open().
std::unique_ptr<SerialPort> WrapWindowsSerialHandle(
    HANDLE handle, const std::string& name, std::function<bool(const std::string&)> present) {
    return std::make_unique<WindowsSerialPort>(handle, name, std::move(present));
}

namespace windows {

// Strips the device prefix and one trailing colon and keeps the case: "\\.\com12:" gives "com12".
// "COM" without a number and "COM3a" give nothing.
std::optional<std::string> ComPortName(const std::string& name) {
    std::string_view rest = name;
    if (rest.rfind("\\\\.\\", 0) == 0) rest.remove_prefix(4);
    if (!rest.empty() && rest.back() == ':') rest.remove_suffix(1);
    const bool com = rest.size() > 3 && (rest[0] == 'C' || rest[0] == 'c') &&
                     (rest[1] == 'O' || rest[1] == 'o') && (rest[2] == 'M' || rest[2] == 'm') &&
                     rest.find_first_not_of("0123456789", 3) == std::string_view::npos;
    if (!com) return std::nullopt;
    return std::string(rest);
}

CommTimeouts BoundedWrites(const CommTimeouts& asked) {
    constexpr std::uint32_t kWriteConstantMs = 1000;
    constexpr std::uint32_t kWriteMsPerByte = 10;
    CommTimeouts bounded = asked;
    // Two zeros mean no limit to Windows, so a write could block forever. They become 1000 ms plus
    // 10 ms a byte: 64 bytes get 1640 ms. If either value is set, the caller's pair stays.
    if (asked.WriteTotalTimeoutMultiplier == 0 && asked.WriteTotalTimeoutConstant == 0) {
        bounded.WriteTotalTimeoutMultiplier = kWriteMsPerByte;
        bounded.WriteTotalTimeoutConstant = kWriteConstantMs;
    }
    return bounded;
}

std::string SerialFailureText(std::uint32_t error, const std::string& systemText, bool present) {
    // A system without words for the error still gives its number: 31 reads "error 31", or "port
    // gone (error 31)" when IsGone says so.
    const std::string words = systemText.empty() ? "error " + std::to_string(error) : systemText;
    return IsGone(error, present) ? "port gone (" + words + ")" : words;
}

}  // namespace windows

}  // namespace orvane::platform
