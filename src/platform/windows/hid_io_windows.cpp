#include "platform/windows/hid_io_windows.h"

// After windows.h, which they need.
#include <setupapi.h>

// mingw-w64's hid.dll headers lack the C linkage guard the functions need.
extern "C" {
#include <hidsdi.h>
}

#include <algorithm>

#include "platform/windows/hid_support_windows.h"
#include "platform/windows/win32_text.h"

namespace orvane::platform::windows {

HANDLE HidIo::Open(const std::wstring& path, DWORD access, DWORD flags) {
    // Shared read and write: the reader's keyboard collection, another program listing
    // devices, or a second Orvane all keep their own handles. Who sends requests is decided by
    // the reader lock, not by the handle.
    return ::CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_EXISTING, flags, nullptr);
}

BOOL HidIo::Control(HANDLE device, DWORD code, void* input, DWORD inputSize, void* output,
                    DWORD outputSize, OVERLAPPED* overlapped) {
    return ::DeviceIoControl(device, code, input, inputSize, output, outputSize, nullptr,
                             overlapped);
}

DWORD HidIo::Wait(HANDLE event, DWORD milliseconds) {
    return ::WaitForSingleObject(event, milliseconds);
}

BOOL HidIo::Result(HANDLE device, OVERLAPPED* overlapped, DWORD* bytes) {
    return ::GetOverlappedResult(device, overlapped, bytes, FALSE);
}

BOOL HidIo::Cancel(HANDLE device, OVERLAPPED* overlapped) {
    return ::CancelIoEx(device, overlapped);
}

bool HidIo::Present(const std::string& path) {
    const std::vector<std::string> present = PresentInterfacePaths();
    return std::any_of(present.begin(), present.end(),
                       [&](const std::string& listed) { return SamePath(listed, path); });
}

BoundedRequests::BoundedRequests(HANDLE device, HidIo& io)
    : device_(device), io_(io), request_(std::make_unique<Request>()) {
    // Manual reset, as an OVERLAPPED's event must be: the OS sets it, Run resets it.
    request_->event = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
}

BoundedRequests::~BoundedRequests() {
    if (request_ != nullptr && request_->event != nullptr) ::CloseHandle(request_->event);
}

RequestOutcome BoundedRequests::Run(DWORD code, std::span<const std::uint8_t> input,
                                    std::span<std::uint8_t> output, DWORD waitMs) {
    using Kind = RequestOutcome::Kind;
    if (request_ == nullptr) return {Kind::TimedOut, 0, ERROR_IO_PENDING};
    if (request_->event == nullptr) return {Kind::Failed, 0, ERROR_NOT_ENOUGH_MEMORY};
    Request& request = *request_;
    if (!input.empty()) {
        request.buffer.assign(input.begin(), input.end());
    } else {
        request.buffer.assign(output.begin(), output.end());
    }
    ::ResetEvent(request.event);
    request.overlapped = OVERLAPPED{};
    request.overlapped.hEvent = request.event;
    void* const data = request.buffer.data();
    const auto size = static_cast<DWORD>(request.buffer.size());

    bool cancelled = false;
    if (!io_.Control(device_, code, input.empty() ? nullptr : data, input.empty() ? 0 : size,
                     output.empty() ? nullptr : data, output.empty() ? 0 : size,
                     &request.overlapped)) {
        const DWORD error = ::GetLastError();
        // Refused before it was queued: the OS holds nothing of ours.
        if (error != ERROR_IO_PENDING) return {Kind::Failed, 0, error};
        if (io_.Wait(request.event, waitMs) != WAIT_OBJECT_0) {
            io_.Cancel(device_, &request.overlapped);
            cancelled = true;
            // The buffer is the OS's until the request comes back, cancelled or not.
            if (io_.Wait(request.event, kCancelWaitMs) != WAIT_OBJECT_0) {
                // Left to the OS for good, event and buffer: never freed, never reused.
                static_cast<void>(request_.release());
                return {Kind::TimedOut, 0, ERROR_IO_PENDING};
            }
        }
    }
    // Done, failed or cancelled. One that completed between the wait's end and the cancel
    // counts as in time.
    DWORD bytes = 0;
    if (!io_.Result(device_, &request.overlapped, &bytes)) {
        const DWORD error = ::GetLastError();
        return {cancelled && error == ERROR_OPERATION_ABORTED ? Kind::TimedOut : Kind::Failed, 0,
                error};
    }
    if (!output.empty()) std::copy(request.buffer.begin(), request.buffer.end(), output.begin());
    return {Kind::Done, bytes, 0};
}

std::vector<std::string> PresentInterfacePaths() {
    GUID hidGuid{};
    ::HidD_GetHidGuid(&hidGuid);
    const HDEVINFO set =
        ::SetupDiGetClassDevsW(&hidGuid, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
    if (set == INVALID_HANDLE_VALUE) return {};
    std::vector<std::string> paths;
    WalkInterfaceList([&](std::uint32_t index, std::uint32_t& error) {
        SP_DEVICE_INTERFACE_DATA data{};
        data.cbSize = sizeof data;
        if (!::SetupDiEnumDeviceInterfaces(set, nullptr, &hidGuid, index, &data)) {
            error = ::GetLastError();
            return false;
        }
        DWORD size = 0;
        ::SetupDiGetDeviceInterfaceDetailW(set, &data, nullptr, 0, &size, nullptr);
        if (size < sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W)) return true;
        // The detail record is variable-length; DWORD elements keep it aligned.
        std::vector<DWORD> buffer((size + sizeof(DWORD) - 1) / sizeof(DWORD) + 1);
        auto* detail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_W*>(buffer.data());
        detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W);
        if (::SetupDiGetDeviceInterfaceDetailW(set, &data, detail, size, nullptr, nullptr)) {
            paths.push_back(CanonicalPath(win32::Narrow(detail->DevicePath)));
        }
        return true;
    });
    ::SetupDiDestroyDeviceInfoList(set);
    return paths;
}

}  // namespace orvane::platform::windows
