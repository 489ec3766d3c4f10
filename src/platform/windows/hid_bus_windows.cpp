#include "platform/windows/hid_bus_windows.h"

#include <windows.h>
// After windows.h, which they need; hidclass.h spells its requests with winioctl.h's CTL_CODE.
#include <hidclass.h>
#include <winioctl.h>

// mingw-w64's hid.dll headers (hidsdi.h brings hidusage.h and hidpi.h) lack the C linkage guard
// the functions need.
extern "C" {
#include <hidsdi.h>
}

#include <algorithm>
#include <array>
#include <utility>
#include <vector>

#include "platform/windows/hid_io_windows.h"
#include "platform/windows/hid_support_windows.h"
#include "platform/windows/hotplug_windows.h"
#include "platform/windows/interruption_windows.h"
#include "platform/windows/win32_text.h"

namespace orvane::platform {

namespace {

class Handle {
public:
    explicit Handle(HANDLE handle) : handle_(handle) {}
    ~Handle() {
        if (valid()) ::CloseHandle(handle_);
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    bool valid() const { return handle_ != INVALID_HANDLE_VALUE && handle_ != nullptr; }
    HANDLE get() const { return handle_; }

private:
    HANDLE handle_;
};

std::optional<HidAttributes> ReadAttributes(HANDLE handle) {
    HIDD_ATTRIBUTES attributes{};
    attributes.Size = sizeof attributes;
    if (!::HidD_GetAttributes(handle, &attributes)) return std::nullopt;
    return HidAttributes{attributes.VendorID, attributes.ProductID};
}

// The top-level collection's usage and report sizes; false when the OS cannot tell them.
bool ReadCapabilities(HANDLE handle, HidInterfaceInfo& info, windows::ReportLengths& reports) {
    PHIDP_PREPARSED_DATA preparsed = nullptr;
    if (!::HidD_GetPreparsedData(handle, &preparsed)) return false;
    HIDP_CAPS caps{};
    const bool ok = ::HidP_GetCaps(preparsed, &caps) == HIDP_STATUS_SUCCESS;
    ::HidD_FreePreparsedData(preparsed);
    if (ok) {
        info.usagePage = caps.UsagePage;
        info.usage = caps.Usage;
        reports.input = caps.InputReportByteLength;
        reports.output = caps.OutputReportByteLength;
    }
    return ok;
}

class WindowsHidDevice final : public HidDevice {
public:
    // `handle` is open for overlapped I/O: every request goes through BoundedRequests.
    WindowsHidDevice(HANDLE handle, std::string path, std::shared_ptr<windows::HidIo> io)
        : handle_(handle), path_(std::move(path)), io_(std::move(io)), requests_(handle, *io_) {}

    // The collection information hid.dll reads is kept by the HID class driver: no request
    // reaches the device.
    std::optional<HidAttributes> attributes() override { return ReadAttributes(handle_.get()); }

    std::optional<std::u16string> productString() override {
        // A USB string descriptor holds at most 126 UTF-16 units; the rest stays 0, so the
        // text always ends in a zero unit. A bounded request of its own rather than
        // HidD_GetProductString, which would wait for the device as long as it takes.
        std::array<wchar_t, 256> text{};
        const std::span<std::uint8_t> bytes(reinterpret_cast<std::uint8_t*>(text.data()),
                                            (text.size() - 1) * sizeof(wchar_t));
        if (requests_.Run(IOCTL_HID_GET_PRODUCT_STRING, {}, bytes).kind !=
            windows::RequestOutcome::Kind::Done) {
            return std::nullopt;
        }
        const auto end = std::find(text.begin(), text.end(), L'\0');
        std::u16string units;
        for (auto it = text.begin(); it != end; ++it) units.push_back(static_cast<char16_t>(*it));
        return units;
    }

    bool setOutputReport(std::span<const std::uint8_t, kReportSize> report) override {
        return succeeded(requests_.Run(IOCTL_HID_SET_OUTPUT_REPORT, report, {}));
    }

    bool getInputReport(std::span<std::uint8_t, kReportSize> report) override {
        // Bytes a short report leaves out must read as 0, not as what the buffer held.
        const std::uint8_t id = report[0];
        std::fill(report.begin(), report.end(), 0);
        report[0] = id;
        return succeeded(requests_.Run(IOCTL_HID_GET_INPUT_REPORT, {}, report));
    }

    ReportFailure lastReportFailure() const override { return lastFailure_; }

private:
    bool succeeded(const windows::RequestOutcome& outcome) {
        using Kind = windows::RequestOutcome::Kind;
        if (outcome.kind == Kind::Done) return true;
        lastFailure_ = windows::ReportFailureFor(outcome.kind == Kind::TimedOut, outcome.error,
                                                 io_->Present(path_));
        return false;
    }

    // Declared first, so closed last: the requests are done with it by then.
    Handle handle_;
    std::string path_;
    std::shared_ptr<windows::HidIo> io_;
    windows::BoundedRequests requests_;
    ReportFailure lastFailure_ = ReportFailure::Refused;
};

class WindowsHidBus final : public HidBus {
public:
    WindowsHidBus(std::shared_ptr<windows::HidIo> io,
                  std::shared_ptr<windows::NotificationApi> notifications)
        : io_(std::move(io)), notifications_(std::move(notifications)) {}

    std::vector<HidInterfaceInfo> interfaces() override {
        std::vector<windows::EnumeratedInterface> all;
        for (std::string& path : windows::PresentInterfacePaths()) {
            windows::EnumeratedInterface found;
            HidInterfaceInfo& info = found.info;
            // Access 0 reads attributes and capabilities even of collections the input stack
            // holds (keyboards, mice), which refuse read and write access.
            const Handle handle(io_->Open(win32::Widen(path), 0, 0));
            std::optional<HidAttributes> ids;
            if (handle.valid()) {
                ids = ReadAttributes(handle.get());
                windows::ReportLengths reports;
                if (ReadCapabilities(handle.get(), info, reports)) found.reports = reports;
            }
            // An interface that does not open at all still lists by the ids its path spells,
            // so a reader this user may not open is reported rather than missed.
            if (!ids) ids = windows::IdsFromPath(path);
            if (ids) {
                info.vendorId = ids->vendorId;
                info.productId = ids->productId;
            }
            info.path = std::move(path);
            all.push_back(std::move(found));
        }
        return windows::SelectInterfaces(all);
    }

    OpenResult open(const std::string& path) override {
        const HANDLE handle =
            io_->Open(win32::Widen(path), GENERIC_READ | GENERIC_WRITE, FILE_FLAG_OVERLAPPED);
        if (handle == INVALID_HANDLE_VALUE) {
            const DWORD error = ::GetLastError();
            return windows::DescribeOpenFailure(path, error, win32::ErrorText(error),
                                                io_->Present(path));
        }
        return OpenResult{
            std::make_unique<WindowsHidDevice>(handle, path, io_), OpenErrorKind::None, {}};
    }

    LockResult lock(const std::string& path) override { return LockReader(path); }

    // Notifications where the system registers them; polling where it does not (wine 8, or
    // Windows before 8).
    std::unique_ptr<HotplugMonitor> watch() override {
        GUID hidClass{};
        ::HidD_GetHidGuid(&hidClass);
        if (auto monitor = windows::CreateNotificationMonitor(notifications_, hidClass,
                                                              windows_wake::InterruptionEvent())) {
            return monitor;
        }
        return std::make_unique<PollingMonitor>();
    }

private:
    std::shared_ptr<windows::HidIo> io_;
    std::shared_ptr<windows::NotificationApi> notifications_;
};

}  // namespace

std::unique_ptr<HidBus> CreateWindowsHidBus() {
    return CreateWindowsHidBus(std::make_shared<windows::HidIo>(),
                               std::make_shared<windows::NotificationApi>());
}

std::unique_ptr<HidBus> CreateWindowsHidBus(
    std::shared_ptr<windows::HidIo> io, std::shared_ptr<windows::NotificationApi> notifications) {
    return std::make_unique<WindowsHidBus>(std::move(io), std::move(notifications));
}

}  // namespace orvane::platform
