#include "platform/linux/hidapi_bus.h"

#include <fcntl.h>
#include <hidapi/hidapi.h>
#include <linux/hidraw.h>
#include <linux/input.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <mutex>

#include "common/unicode.h"
#include "platform/linux/hidapi_support.h"
#include "platform/linux/hidraw_sysfs.h"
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

// Where the kernel's device records are.
constexpr const char* kSysfs = "/sys";

// An open hidraw node, used as hidapi's hidraw backend uses it (a write, or on hidapi 0.15 and
// later the output report ioctl, and the input report ioctl), on a descriptor of its own, so
// the device's IDs and name come from the kernel's hidraw ioctls: hidapi would build them
// through libudev, walking the device's parents. The values are those hidapi gives (see
// hidraw_sysfs.h for the rules).
class HidrawDevice final : public HidDevice {
public:
    // `usb`: where the node's product string comes from on USB, when the bus has just read it.
    HidrawDevice(int fd, std::string path, const hidraw_devinfo& info,
                 std::optional<hidraw::UsbParent> usb)
        : fd_(fd), path_(std::move(path)), info_(info), usb_(std::move(usb)) {}
    ~HidrawDevice() override { ::close(fd_); }
    HidrawDevice(const HidrawDevice&) = delete;
    HidrawDevice& operator=(const HidrawDevice&) = delete;

    std::optional<HidAttributes> attributes() override {
        if (!Describe()) return std::nullopt;
        return HidAttributes{static_cast<std::uint16_t>(info_.vendor),
                             static_cast<std::uint16_t>(info_.product)};
    }

    // As hidapi's hid_get_product_string gives it into 256 wide characters: a USB device
    // without a product string has the empty one, and the text is cut to 255 characters.
    std::optional<std::u16string> productString() override {
        if (!Describe()) return std::nullopt;
        constexpr std::size_t kMaxCharacters = 255;
        std::wstring text = hidraw::LocaleTextToWide(product_.value_or(std::string()));
        if (text.size() > kMaxCharacters) text.resize(kMaxCharacters);
        return common::WideToUtf16(text);
    }

    bool setOutputReport(std::span<const std::uint8_t, kReportSize> report) override {
#if HID_API_VERSION >= HID_API_MAKE_VERSION(0, 15, 0)
        const int sent = ::ioctl(fd_, HIDIOCSOUTPUT(kReportSize), report.data());
#else
        const auto sent = ::write(fd_, report.data(), report.size());
#endif
        if (sent == static_cast<int>(report.size())) return true;
        NoteFailure();
        return false;
    }

    // A report counts as fetched when the device gave any bytes: a device may send a
    // report shorter than 65 bytes, and the bytes it left out read as 0, so the caller
    // never sees what the buffer held before.
    bool getInputReport(std::span<std::uint8_t, kReportSize> report) override {
        const int got = ::ioctl(fd_, HIDIOCGINPUT(kReportSize), report.data());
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
    // Whether the device is described, learning its product text on the first call. hidapi
    // describes a device whole or not at all: on a bus it does not describe, or when its
    // record cannot be read (it went away), neither IDs nor name are known.
    bool Describe() {
        if (!described_) described_ = Learn();
        return *described_;
    }

    bool Learn() {
        if (!hidraw::IsDescribedBus(info_.bustype)) return false;
        if (info_.bustype == BUS_USB) {
            if (!usb_) {
                struct stat st {};
                const std::optional<hidraw::NodePlace> place =
                    ::fstat(fd_, &st) == 0 ? hidraw::PlaceOfNumber(kSysfs, st.st_rdev)
                                           : std::nullopt;
                if (!place) return false;
                usb_ = hidraw::UsbParentOf(kSysfs, *place);
            }
            if (usb_->found) {
                product_ = usb_->product;
                return true;
            }
        }
        // HID_NAME, as the HID device's uevent gives it.
        std::array<char, 256> name{};
        if (::ioctl(fd_, HIDIOCGRAWNAME(name.size() - 1), name.data()) < 0) return false;
        product_ = std::string(name.data());
        return true;
    }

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

    int fd_;
    std::string path_;
    hidraw_devinfo info_;
    std::optional<hidraw::UsbParent> usb_;
    std::optional<bool> described_;
    // The text hidapi names the device by; nullopt for a USB device without a product string.
    std::optional<std::string> product_;
    ReportFailure lastFailure_ = ReportFailure::Refused;
};

class HidapiBus final : public HidBus {
public:
    std::vector<HidInterfaceInfo> interfaces() override { return Enumerate(0); }

    // hidapi reads each node's IDs from its uevent first and describes only the matches.
    std::vector<HidInterfaceInfo> interfacesWithProductId(std::uint16_t productId) override {
        // To hidapi, 0 means any product.
        return productId == 0 ? HidBus::interfacesWithProductId(0) : Enumerate(productId);
    }

    // The node's own record in sysfs; nothing else is looked at, and the node is not opened.
    // HID_NAME, the product string of every device but one on USB, is left out: it takes a
    // reading of the HID device's record (productStringAt). What tells where a USB device's
    // product string comes from is kept for the open that follows.
    std::optional<HidInterfaceInfo> interfaceAt(const std::string& path) override {
        described_.reset();
        const std::optional<std::string_view> name = NodeName(path);
        struct stat st {};
        if (!name || ::stat(path.c_str(), &st) != 0) return std::nullopt;
        std::optional<hidraw::NodePlace> place = hidraw::PlaceOfNode(kSysfs, *name);
        if (!place || !hidraw::IsDescribedBus(place->bus)) return std::nullopt;
        const std::optional<hidraw::UsagePair> usage = ListedUsage(hidraw::UsagesOf(*place));
        if (!usage) return std::nullopt;
        HidInterfaceInfo info{path,        place->vendorId, place->productId,
                              usage->page, usage->usage,    std::nullopt};
        if (place->bus == BUS_USB) {
            hidraw::UsbParent usb = hidraw::UsbParentOf(kSysfs, *place);
            if (usb.found && usb.product) info.productString = LocaleTextToUtf16(*usb.product);
            described_ = Described{st.st_rdev, std::move(usb)};
        }
        return info;
    }

    std::optional<std::u16string> productStringAt(const std::string& path) override {
        const std::optional<std::string_view> name = NodeName(path);
        const std::optional<hidraw::NodeDescription> node =
            name ? hidraw::DescribeNode(kSysfs, *name) : std::nullopt;
        if (!node || !ListedUsage(node->usages) || !node->product) return std::nullopt;
        return LocaleTextToUtf16(*node->product);
    }

    // Opens the node as hidapi does (read and write), and asks it for its IDs: a node that
    // cannot tell them is no hidraw node.
    OpenResult open(const std::string& path) override {
        int fd = -1;
        do {
            fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
        } while (fd < 0 && errno == EINTR);
        if (fd < 0) {
            const int err = errno;
            return hidapi::DescribeOpenFailure(path, err, std::strerror(err));
        }
        hidraw_devinfo info{};
        if (::ioctl(fd, HIDIOCGRAWINFO, &info) < 0) {
            const int err = errno;
            ::close(fd);
            return hidapi::DescribeOpenFailure(
                path, err == ENODEV ? err : 0,
                std::string("not a hidraw node (") + std::strerror(err) + ")");
        }
        // What interfaceAt just read about this very node (the device number ties them).
        std::optional<hidraw::UsbParent> usb;
        struct stat st {};
        if (described_ && ::fstat(fd, &st) == 0 && st.st_rdev == described_->node) {
            usb = std::move(described_->usb);
        }
        described_.reset();
        return OpenResult{std::make_unique<HidrawDevice>(fd, path, info, std::move(usb)),
                          OpenErrorKind::None,
                          {}};
    }

    LockResult lock(const std::string& path) override { return linux_node::LockNode(path); }

    // udev's (or the kernel's) events; polling only where neither can be listened to. Whoever
    // watches will look at announced nodes: that reading is readied here too.
    std::unique_ptr<HotplugMonitor> watch() override {
        hidraw::WarmUpRecords();
        if (std::unique_ptr<HotplugMonitor> monitor = CreateUdevMonitor()) return monitor;
        return std::make_unique<PollingMonitor>();
    }

private:
    // Every node (productId 0) or those with `productId`, as hidapi enumerates them.
    std::vector<HidInterfaceInfo> Enumerate(std::uint16_t productId) {
        if (!library_.ok()) {
            return {};
        }
        std::vector<HidInterfaceInfo> all;
        hid_device_info* list = hid_enumerate(0, productId);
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

    // The enumeration names a node by its place in /dev only: "/dev/hidrawN" gives "hidrawN".
    static std::optional<std::string_view> NodeName(const std::string& path) {
        constexpr std::string_view kDev = "/dev/";
        if (!path.starts_with(kDev)) return std::nullopt;
        return std::string_view(path).substr(kDev.size());
    }

    // As SelectInterfaces keeps a node: by its first collection that is not an input one.
    static std::optional<hidraw::UsagePair> ListedUsage(
        const std::vector<hidraw::UsagePair>& usages) {
        for (const hidraw::UsagePair& pair : usages) {
            if (!IsInputCollection(pair.page, pair.usage)) return pair;
        }
        return std::nullopt;
    }

    static std::u16string LocaleTextToUtf16(const std::string& text) {
        return common::WideToUtf16(hidraw::LocaleTextToWide(text));
    }

    // What the latest interfaceAt learnt of a USB node's parents, for the open that follows.
    struct Described {
        dev_t node;
        hidraw::UsbParent usb;
    };

    LibraryUse library_;
    std::optional<Described> described_;
};

}  // namespace

std::unique_ptr<HidBus> CreateHidapiBus() { return std::make_unique<HidapiBus>(); }

}  // namespace orvane::platform
