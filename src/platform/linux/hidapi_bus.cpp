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
    HidrawDevice(int fd, std::string path, const hidraw_devinfo& info)
        : fd_(fd), path_(std::move(path)), info_(info) {}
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

    // Whether the open device is the one `place` names (same bus and IDs).
    bool IsAt(const hidraw::NodePlace& place) const {
        return info_.bustype == place.bus &&
               static_cast<std::uint16_t>(info_.vendor) == place.vendorId &&
               static_cast<std::uint16_t>(info_.product) == place.productId;
    }

    // The usage pairs of the device's report descriptor, as the node hands it out: the bytes
    // its HID device's sysfs record holds. nullopt when the node cannot hand it out whole (the
    // ioctl gives at most 4095 bytes, the record 4096).
    std::optional<std::vector<hidraw::UsagePair>> Usages() const {
        int size = 0;
        hidraw_report_descriptor descriptor{};
        if (::ioctl(fd_, HIDIOCGRDESCSIZE, &size) < 0 || size < 0 ||
            size > HID_MAX_DESCRIPTOR_SIZE - 1) {
            return std::nullopt;
        }
        descriptor.size = static_cast<std::uint32_t>(size);
        if (::ioctl(fd_, HIDIOCGRDESC, &descriptor) < 0) return std::nullopt;
        return hidraw::UsagePairs(std::span(descriptor.value, descriptor.size));
    }

    // Where the product string comes from on USB, as the bus just learnt it.
    void KnowUsbParent(hidraw::UsbParent usb) { usb_ = std::move(usb); }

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
    // reading of the HID device's record (productStringAt).
    std::optional<HidInterfaceInfo> interfaceAt(const std::string& path) override {
        const std::optional<std::string_view> name = NodeName(path);
        std::optional<hidraw::NodePlace> place =
            name ? hidraw::PlaceOfNode(kSysfs, *name) : std::nullopt;
        if (!place || !hidraw::IsDescribedBus(place->bus)) return std::nullopt;
        const std::optional<hidraw::UsagePair> usage = ListedUsage(hidraw::UsagesOf(*place));
        if (!usage) return std::nullopt;
        return Record(path, *place, *usage, UsbParent(*place));
    }

    // The node's place in sysfs tells its IDs, so a node of another product is left alone; the
    // open node then tells the rest (its report descriptor and name) through the hidraw
    // ioctls, without reading the kernel's device records.
    ListedInterface openListed(const std::string& path, std::uint16_t productId) override {
        const std::optional<std::string_view> name = NodeName(path);
        std::optional<hidraw::NodePlace> place =
            name ? hidraw::PlaceOfNode(kSysfs, *name) : std::nullopt;
        if (!place || place->productId != productId || !hidraw::IsDescribedBus(place->bus)) {
            return {};
        }
        OpenResult opened = open(path);
        if (!opened.device) {
            // Whether it is listed, its record in sysfs tells.
            ListedInterface found{interfaceAt(path), std::move(opened)};
            if (found.info && found.info->productId != productId) return {};
            return found;
        }
        auto& device = static_cast<HidrawDevice&>(*opened.device);
        // The node still holds the device its place named (not one plugged in since).
        if (!device.IsAt(*place)) return {};
        std::optional<std::vector<hidraw::UsagePair>> usages = device.Usages();
        if (!usages) usages = hidraw::UsagesOf(*place);
        const std::optional<hidraw::UsagePair> usage = ListedUsage(*usages);
        if (!usage) return {};
        hidraw::UsbParent usb = UsbParent(*place);
        HidInterfaceInfo info = Record(path, *place, *usage, usb);
        device.KnowUsbParent(std::move(usb));
        return {std::move(info), std::move(opened)};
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
        return OpenResult{std::make_unique<HidrawDevice>(fd, path, info), OpenErrorKind::None, {}};
    }

    LockResult lock(const std::string& path) override { return linux_node::LockNode(path); }

    // udev's (or the kernel's) events; polling only where neither can be listened to. Whoever
    // watches will look at announced nodes: that reading is readied here too.
    std::unique_ptr<HotplugMonitor> watch() override {
        hidraw::WarmUpRecords();
        WarmUpAttachment();
        if (std::unique_ptr<HotplugMonitor> monitor = CreateUdevMonitor()) return monitor;
        return std::make_unique<PollingMonitor>();
    }

private:
    // Runs the code an announced reader takes through this backend (its look, open, name,
    // lock, request and answer) once, on stand-ins no device notices: a node name without a
    // record, so the look finds nothing and opens nothing; /dev/null as the open node, where a
    // request goes nowhere, every hidraw ioctl fails and a lock is ours alone; and a HID device
    // that is on no bus. Under emulation each process translates its code on first use, which
    // doubled the time a station took to reach its first reader.
    void WarmUpAttachment() {
        static_cast<void>(openListed("/dev/orvane-warm-up", 0));
        hidraw::NodePlace place;
        place.bus = BUS_USB;
        place.hidDevice = std::string(kSysfs) + "/devices/orvane-warm-up/0003:0000:0000.0000";
        const hidraw::UsbParent usb = UsbParent(place);
        static_cast<void>(Record("/dev/null", place, {}, usb));
        hidraw_devinfo info{};
        info.bustype = BUS_USB;
        // Both ways to a name: the USB device's product string, or the node's HID name.
        for (const bool onUsb : {true, false}) {
            const int fd = ::open("/dev/null", O_RDWR | O_CLOEXEC);
            if (fd < 0) return;
            HidrawDevice device(fd, "/dev/null", info);
            static_cast<void>(device.IsAt(place));
            static_cast<void>(device.Usages());
            device.KnowUsbParent(onUsb ? hidraw::UsbParent{true, std::string("Reader")}
                                       : hidraw::UsbParent{});
            static_cast<void>(device.attributes());
            static_cast<void>(device.productString());
            std::array<std::uint8_t, kReportSize> report{};
            static_cast<void>(device.setOutputReport(report));
            static_cast<void>(device.getInputReport(report));
        }
        static_cast<void>(lock("/dev/null"));
    }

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

    // Where a USB node's product string comes from; none on other buses.
    static hidraw::UsbParent UsbParent(const hidraw::NodePlace& place) {
        return place.bus == BUS_USB ? hidraw::UsbParentOf(kSysfs, place) : hidraw::UsbParent{};
    }

    // The record of a listed node; its product string where the USB device tells it.
    static HidInterfaceInfo Record(const std::string& path, const hidraw::NodePlace& place,
                                   hidraw::UsagePair usage, const hidraw::UsbParent& usb) {
        HidInterfaceInfo info{path, place.vendorId, place.productId, usage.page, usage.usage, {}};
        if (usb.found && usb.product) info.productString = LocaleTextToUtf16(*usb.product);
        return info;
    }

    LibraryUse library_;
};

}  // namespace

std::unique_ptr<HidBus> CreateHidapiBus() { return std::make_unique<HidapiBus>(); }

}  // namespace orvane::platform
