#include "platform/linux/hidapi_bus.h"

#include <hidapi/hidapi.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <cwchar>
#include <mutex>

#include "common/unicode.h"
#include "platform/linux/hidapi_support.h"
#include "platform/linux/node_lock.h"
#include "platform/linux/udev_monitor.h"

namespace orvane::platform {

namespace {

// hidapi keeps process-wide state between hid_init and hid_exit. Buses may overlap (a
// refresh and a command each make one), so the library is initialised by the first live bus
// and shut down by the last.
class LibraryUse {
public:
    LibraryUse() {
        const std::lock_guard lock(mutex());
        if (users()++ == 0) {
            ok_ = hid_init() == 0;
            initOk() = ok_;
        } else {
            ok_ = initOk();
        }
    }
    ~LibraryUse() {
        const std::lock_guard lock(mutex());
        if (--users() == 0) {
            hid_exit();
        }
    }
    LibraryUse(const LibraryUse&) = delete;
    LibraryUse& operator=(const LibraryUse&) = delete;

    bool ok() const { return ok_; }

private:
    static std::mutex& mutex() {
        static std::mutex m;
        return m;
    }
    static int& users() {
        static int n = 0;
        return n;
    }
    static bool& initOk() {
        static bool ok = false;
        return ok;
    }
    bool ok_ = false;
};

std::string HidapiError(hid_device* dev) {
    const wchar_t* text = hid_error(dev);
    return text != nullptr ? common::Utf16ToUtf8(common::WideToUtf16(text)) : std::string();
}

class HidapiDevice final : public HidDevice {
public:
    explicit HidapiDevice(hid_device* dev, std::string path) : dev_(dev), path_(std::move(path)) {}
    ~HidapiDevice() override { hid_close(dev_); }
    HidapiDevice(const HidapiDevice&) = delete;
    HidapiDevice& operator=(const HidapiDevice&) = delete;

    std::optional<HidAttributes> attributes() override {
#if HID_API_VERSION >= HID_API_MAKE_VERSION(0, 13, 0)
        const hid_device_info* info = hid_get_device_info(dev_);
        if (info == nullptr) {
            return std::nullopt;
        }
        return HidAttributes{info->vendor_id, info->product_id};
#else
        // Older hidapi cannot ask an open device: find it again in a fresh enumeration.
        hid_device_info* all = hid_enumerate(0, 0);
        std::optional<HidAttributes> found;
        for (const hid_device_info* d = all; d != nullptr; d = d->next) {
            if (d->path != nullptr && path_ == d->path) {
                found = HidAttributes{d->vendor_id, d->product_id};
                break;
            }
        }
        hid_free_enumeration(all);
        return found;
#endif
    }

    std::optional<std::u16string> productString() override {
        // 256 wide characters hold any USB string descriptor (at most 126 UTF-16 units).
        std::array<wchar_t, 256> text{};
        if (hid_get_product_string(dev_, text.data(), text.size()) != 0) {
            return std::nullopt;
        }
        text.back() = L'\0';
        return common::WideToUtf16(std::wstring_view(text.data(), std::wcslen(text.data())));
    }

    bool setOutputReport(std::span<const std::uint8_t, kReportSize> report) override {
#if HID_API_VERSION >= HID_API_MAKE_VERSION(0, 15, 0)
        const int sent = hid_send_output_report(dev_, report.data(), report.size());
#else
        const int sent = hid_write(dev_, report.data(), report.size());
#endif
        if (sent == static_cast<int>(report.size())) return true;
        NoteFailure();
        return false;
    }

    // A report counts as fetched when the device gave any bytes: a device may send a
    // report shorter than 65 bytes, and the bytes it left out read as 0, so the caller
    // never sees what the buffer held before.
    bool getInputReport(std::span<std::uint8_t, kReportSize> report) override {
        const int got = hid_get_input_report(dev_, report.data(), report.size());
        if (got <= 0) {
            NoteFailure();
            return false;
        }
        const auto filled = std::min(static_cast<std::size_t>(got), report.size());
        std::fill(report.begin() + static_cast<std::ptrdiff_t>(filled), report.end(), 0);
        return true;
    }

    ReportFailure lastReportFailure() const override { return lastFailure_; }

private:
    // An unplugged reader's node goes away (or its driver says so): that is "gone", anything
    // else a refusal.
    void NoteFailure() {
        const int err = errno;
        bool gone = err == ENODEV || err == ESHUTDOWN;
        // A fetch cut off by an unplug fails with EIO while the kernel is still removing the
        // node: give it a moment to go before calling the failure a refusal. (A reader that
        // merely fell silent also ends in EIO, after the kernel's own time-out; the extra wait
        // is small beside that.)
        constexpr int kChecks = 10;
        constexpr useconds_t kPause = 20'000;
        for (int i = 0; !gone && i < kChecks; ++i) {
            gone = ::access(path_.c_str(), F_OK) != 0;
            if (gone || (err != EIO && err != EPIPE)) break;
            ::usleep(kPause);
        }
        lastFailure_ = gone ? ReportFailure::Gone : ReportFailure::Refused;
    }

    hid_device* dev_;
    std::string path_;
    ReportFailure lastFailure_ = ReportFailure::Refused;
};

class HidapiBus final : public HidBus {
public:
    std::vector<HidInterfaceInfo> interfaces() override {
        if (!library_.ok()) {
            return {};
        }
        std::vector<HidInterfaceInfo> all;
        hid_device_info* list = hid_enumerate(0, 0);
        for (const hid_device_info* d = list; d != nullptr; d = d->next) {
            if (d->path == nullptr) {
                continue;
            }
            std::optional<std::u16string> product;
            if (d->product_string != nullptr) {
                product = common::WideToUtf16(d->product_string);
            }
            all.push_back(HidInterfaceInfo{d->path, d->vendor_id, d->product_id, d->usage_page,
                                           d->usage, std::move(product)});
        }
        hid_free_enumeration(list);
        return hidapi::SelectInterfaces(all);
    }

    OpenResult open(const std::string& path) override {
        if (!library_.ok()) {
            return hidapi::DescribeOpenFailure(path, 0, "the HID library did not start");
        }
        errno = 0;
        hid_device* dev = hid_open_path(path.c_str());
        if (dev != nullptr) {
            return OpenResult{std::make_unique<HidapiDevice>(dev, path), OpenErrorKind::None, {}};
        }
        const int openErrno = errno;
        const std::string detail = HidapiError(nullptr);
        // hidapi's text does not say which kind of failure it was: ask the node itself.
        int probe = openErrno;
        struct stat st {};
        if (::stat(path.c_str(), &st) != 0 || ::access(path.c_str(), R_OK | W_OK) != 0) {
            probe = errno;
        }
        return hidapi::DescribeOpenFailure(
            path, probe, detail.empty() && openErrno != 0 ? std::strerror(openErrno) : detail);
    }

    LockResult lock(const std::string& path) override { return linux_node::LockNode(path); }

    // udev's (or the kernel's) events; polling only where neither can be listened to.
    std::unique_ptr<HotplugMonitor> watch() override {
        if (std::unique_ptr<HotplugMonitor> monitor = CreateUdevMonitor()) return monitor;
        return std::make_unique<PollingMonitor>();
    }

private:
    LibraryUse library_;
};

}  // namespace

std::unique_ptr<HidBus> CreateHidapiBus() { return std::make_unique<HidapiBus>(); }

}  // namespace orvane::platform
