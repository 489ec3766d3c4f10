// The Win32 calls behind the Windows HID backend's devices, and the bounded wait every request
// gets. A device sends its reports through DeviceIoControl on a handle opened for overlapped
// I/O (the requests HidD_SetOutputReport and HidD_GetInputReport issue), waits for each at most
// kReportWaitMs, then cancels it: a reader that never completes a transfer costs a command one
// second, not the thread, and an interruption takes effect within that second.
#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace orvane::platform::windows {

// How long a report may take: a second, as the serial link waits for an answer's first byte.
inline constexpr DWORD kReportWaitMs = 1000;
// How long a cancelled request may take to come back. Drivers complete a cancelled request at
// once; one that does not within this is abandoned (BoundedRequests).
inline constexpr DWORD kCancelWaitMs = 5000;

// The Win32 calls a HID device goes through: the system's, unless a test derives from it to
// play a device wine cannot (one that never completes a request, one unplugged mid-transfer).
// Called on the thread that uses the device; the system's keep no state.
class HidIo {
public:
    virtual ~HidIo() = default;
    // CreateFileW(path, access, shared read and write, OPEN_EXISTING, flags).
    virtual HANDLE Open(const std::wstring& path, DWORD access, DWORD flags);
    // DeviceIoControl of a request on an overlapped handle; Result tells the byte count.
    virtual BOOL Control(HANDLE device, DWORD code, void* input, DWORD inputSize, void* output,
                         DWORD outputSize, OVERLAPPED* overlapped);
    // WaitForSingleObject.
    virtual DWORD Wait(HANDLE event, DWORD milliseconds);
    // GetOverlappedResult, without waiting.
    virtual BOOL Result(HANDLE device, OVERLAPPED* overlapped, DWORD* bytes);
    // CancelIoEx of one request.
    virtual BOOL Cancel(HANDLE device, OVERLAPPED* overlapped);
    // Whether the HID interface at `path` is attached now (SetupAPI lists it as present): what
    // tells a device that is gone from one that refused, whatever error a failure gave.
    virtual bool Present(const std::string& path);
};

// What a request came to.
struct RequestOutcome {
    enum class Kind {
        Done,      // completed; `bytes` is what the OS says it transferred
        Failed,    // refused by the OS or the device; `error` is the Win32 error
        TimedOut,  // not completed within the wait, and cancelled
    };
    Kind kind = Kind::Failed;
    std::uint32_t bytes = 0;
    std::uint32_t error = 0;
};

// One device's requests, one at a time, each waited for at most a bound and then cancelled.
// The buffer and OVERLAPPED a request uses belong to this object, not to the caller, and stay
// allocated until the OS has finished with them: a cancelled request that does not come back
// within kCancelWaitMs is abandoned with its buffer, which is never freed (the OS may still
// write to it), and every later request times out at once, since a device that holds a request
// for ever answers no other.
class BoundedRequests {
public:
    // `device` is an overlapped handle; both it and `io` must outlive this object.
    BoundedRequests(HANDLE device, HidIo& io);
    ~BoundedRequests();
    BoundedRequests(const BoundedRequests&) = delete;
    BoundedRequests& operator=(const BoundedRequests&) = delete;

    // Sends request `code` with either an input buffer holding `input` or an output buffer of
    // output.size() bytes that starts as `output` holds (a report ID in its first byte, say) and
    // is copied back into `output` once the request is done; `output` is left alone otherwise.
    RequestOutcome Run(DWORD code, std::span<const std::uint8_t> input,
                       std::span<std::uint8_t> output, DWORD waitMs = kReportWaitMs);

private:
    struct Request {
        OVERLAPPED overlapped{};
        HANDLE event = nullptr;
        std::vector<std::uint8_t> buffer;
    };

    HANDLE device_;
    HidIo& io_;
    std::unique_ptr<Request> request_;  // nullptr once abandoned
};

// Every present HID interface's path (CanonicalPath), in SetupAPI's order.
std::vector<std::string> PresentInterfacePaths();

}  // namespace orvane::platform::windows
