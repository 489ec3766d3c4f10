#include "platform/windows/hid_bus_windows.h"

#include <windows.h>
// After windows.h, which it needs.
#include <setupapi.h>

// mingw-w64's hid.dll headers (hidsdi.h brings hidusage.h and hidpi.h) lack the C linkage guard
// the functions need.
extern "C" {
#include <hidsdi.h>
}

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "platform/windows/hid_support_windows.h"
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

// Shared read and write on every open: the reader's keyboard collection, another program
// listing devices, or a second Orvane all keep their own handles. Who sends requests is
// decided by the reader lock, not by the handle.
HANDLE OpenInterface(const std::string& path, DWORD access) {
    const std::wstring wide = win32::Widen(path);
    return ::CreateFileW(wide.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_EXISTING, 0, nullptr);
}

std::optional<HidAttributes> ReadAttributes(HANDLE handle) {
    HIDD_ATTRIBUTES attributes{};
    attributes.Size = sizeof attributes;
    if (!::HidD_GetAttributes(handle, &attributes)) return std::nullopt;
    return HidAttributes{attributes.VendorID, attributes.ProductID};
}

// The top-level collection's usage page and usage; false when the OS cannot tell them.
bool ReadUsage(HANDLE handle, std::uint16_t& usagePage, std::uint16_t& usage) {
    PHIDP_PREPARSED_DATA preparsed = nullptr;
    if (!::HidD_GetPreparsedData(handle, &preparsed)) return false;
    HIDP_CAPS caps{};
    const bool ok = ::HidP_GetCaps(preparsed, &caps) == HIDP_STATUS_SUCCESS;
    ::HidD_FreePreparsedData(preparsed);
    if (ok) {
        usagePage = caps.UsagePage;
        usage = caps.Usage;
    }
    return ok;
}

class WindowsHidDevice final : public HidDevice {
public:
    explicit WindowsHidDevice(HANDLE handle) : handle_(handle) {}

    std::optional<HidAttributes> attributes() override { return ReadAttributes(handle_.get()); }

    std::optional<std::u16string> productString() override {
        // A USB string descriptor holds at most 126 UTF-16 units; the rest stays 0, so the
        // text always ends in a zero unit.
        std::array<wchar_t, 256> text{};
        if (!::HidD_GetProductString(handle_.get(), text.data(),
                                     static_cast<ULONG>((text.size() - 1) * sizeof(wchar_t)))) {
            return std::nullopt;
        }
        const auto end = std::find(text.begin(), text.end(), L'\0');
        std::u16string units;
        for (auto it = text.begin(); it != end; ++it) units.push_back(static_cast<char16_t>(*it));
        return units;
    }

    bool setOutputReport(std::span<const std::uint8_t, kReportSize> report) override {
        std::array<std::uint8_t, kReportSize> copy{};  // hid.dll takes a non-const buffer
        std::copy(report.begin(), report.end(), copy.begin());
        if (::HidD_SetOutputReport(handle_.get(), copy.data(), static_cast<ULONG>(copy.size()))) {
            return true;
        }
        noteFailure();
        return false;
    }

    bool getInputReport(std::span<std::uint8_t, kReportSize> report) override {
        // Bytes a short report leaves out must read as 0, not as what the buffer held.
        const std::uint8_t id = report[0];
        std::fill(report.begin(), report.end(), 0);
        report[0] = id;
        if (::HidD_GetInputReport(handle_.get(), report.data(),
                                  static_cast<ULONG>(report.size()))) {
            return true;
        }
        noteFailure();
        return false;
    }

    ReportFailure lastReportFailure() const override { return lastFailure_; }

private:
    void noteFailure() { lastFailure_ = windows::ReportFailureFor(::GetLastError()); }

    Handle handle_;
    ReportFailure lastFailure_ = ReportFailure::Refused;
};

// Every present HID device interface's path, in SetupAPI's order.
std::vector<std::string> InterfacePaths() {
    GUID hidGuid{};
    ::HidD_GetHidGuid(&hidGuid);
    const HDEVINFO set =
        ::SetupDiGetClassDevsW(&hidGuid, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
    if (set == INVALID_HANDLE_VALUE) return {};
    std::vector<std::string> paths;
    for (DWORD index = 0;; ++index) {
        SP_DEVICE_INTERFACE_DATA data{};
        data.cbSize = sizeof data;
        if (!::SetupDiEnumDeviceInterfaces(set, nullptr, &hidGuid, index, &data)) break;
        DWORD size = 0;
        ::SetupDiGetDeviceInterfaceDetailW(set, &data, nullptr, 0, &size, nullptr);
        if (size < sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W)) continue;
        // The detail record is variable-length; DWORD elements keep it aligned.
        std::vector<DWORD> buffer((size + sizeof(DWORD) - 1) / sizeof(DWORD) + 1);
        auto* detail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_W*>(buffer.data());
        detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W);
        if (!::SetupDiGetDeviceInterfaceDetailW(set, &data, detail, size, nullptr, nullptr)) {
            continue;
        }
        paths.push_back(win32::Narrow(detail->DevicePath));
    }
    ::SetupDiDestroyDeviceInfoList(set);
    return paths;
}

class WindowsHidBus final : public HidBus {
public:
    std::vector<HidInterfaceInfo> interfaces() override {
        std::vector<HidInterfaceInfo> all;
        for (std::string& path : InterfacePaths()) {
            HidInterfaceInfo info;
            // Access 0 reads attributes and capabilities even of collections the input stack
            // holds (keyboards, mice), which refuse read and write access.
            const Handle handle(OpenInterface(path, 0));
            std::optional<HidAttributes> ids;
            if (handle.valid()) {
                ids = ReadAttributes(handle.get());
                ReadUsage(handle.get(), info.usagePage, info.usage);
            }
            // An interface that does not open at all still lists by the ids its path spells,
            // so a reader this user may not open is reported rather than missed.
            if (!ids) ids = windows::IdsFromPath(path);
            if (ids) {
                info.vendorId = ids->vendorId;
                info.productId = ids->productId;
            }
            info.path = std::move(path);
            all.push_back(std::move(info));
        }
        return windows::SelectInterfaces(all);
    }

    OpenResult open(const std::string& path) override {
        const HANDLE handle = OpenInterface(path, GENERIC_READ | GENERIC_WRITE);
        if (handle == INVALID_HANDLE_VALUE) {
            const DWORD error = ::GetLastError();
            return windows::DescribeOpenFailure(path, error, win32::ErrorText(error));
        }
        return OpenResult{std::make_unique<WindowsHidDevice>(handle), OpenErrorKind::None, {}};
    }

    LockResult lock(const std::string& path) override { return LockReader(path); }
};

}  // namespace

std::unique_ptr<HidBus> CreateWindowsHidBus() { return std::make_unique<WindowsHidBus>(); }

}  // namespace orvane::platform
