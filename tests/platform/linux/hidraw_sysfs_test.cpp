// The Linux backend's reading of the kernel's records: HID records, device names, report
// descriptors and sysfs trees, against the rules hidapi's enumeration follows (so a reader has
// one name however it was found). The trees are made up in a temporary directory with the
// shape sysfs gives them.
#include "platform/linux/hidraw_sysfs.h"

#include <gtest/gtest.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <clocale>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "test_support.h"

namespace orvane::platform::hidraw {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Vendor-defined collection, 64-byte input and output reports (what a reader presents).
const Bytes kReaderDescriptor = {0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01, 0x15, 0x00,
                                 0x26, 0xFF, 0x00, 0x75, 0x08, 0x95, 0x40, 0x09, 0x01,
                                 0x81, 0x02, 0x95, 0x40, 0x09, 0x01, 0x91, 0x02, 0xC0};
// Generic Desktop keyboard: modifiers and key codes.
const Bytes kKeyboardDescriptor = {0x05, 0x01, 0x09, 0x06, 0xA1, 0x01, 0x05, 0x07, 0x19, 0xE0,
                                   0x29, 0xE7, 0x75, 0x01, 0x95, 0x08, 0x81, 0x02, 0xC0};

// The parts are appended in the order given, and the expected pairs below depend on that order.
Bytes Join(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

// The expected pairs follow the order of the descriptor, and the rows cover what carries from one
// pair to the next: the usage page stays in force, while a usage is dropped at a main item. The
// two rows on running data differ by one byte: without the final 0xFF the page reads as 0x00, with
// it as 0xFF00. An empty descriptor still yields one pair of zeros, so the result is not an empty
// list.
TEST(HidrawUsagePairs, OnePairPerCollectionWithAUsageAsTheEnumerationGivesThem) {
    struct Case {
        const char* what;
        Bytes descriptor;
        std::vector<UsagePair> pairs;
    };
    const Case cases[] = {
        {"a reader", kReaderDescriptor, {{0xFF00, 0x01}}},
        {"a keyboard", kKeyboardDescriptor, {{0x01, 0x06}}},
        // The pointer's physical collection inside the mouse's application collection.
        {"a mouse: nested collections are pairs too",
         {0x05, 0x01, 0x09, 0x02, 0xA1, 0x01, 0x09, 0x01, 0xA1, 0x00, 0xC0, 0xC0},
         {{0x01, 0x02}, {0x01, 0x01}}},
        {"a keyboard collection, then the reader's",
         Join({kKeyboardDescriptor, kReaderDescriptor}),
         {{0x01, 0x06}, {0xFF00, 0x01}}},
        {"nothing at all: one pair of zeros", {}, {{0, 0}}},
        {"a usage without any collection", {0x05, 0x0C, 0x09, 0x01}, {{0x0C, 0x01}}},
        {"the usage page carries over to the next pair",
         {0x05, 0x01, 0x09, 0x06, 0xA1, 0x01, 0xC0, 0x09, 0x02, 0xA1, 0x01, 0xC0},
         {{0x01, 0x06}, {0x01, 0x02}}},
        {"a main item ends the usage before the collection",
         {0x05, 0x01, 0x09, 0x06, 0x81, 0x02, 0xA1, 0x01, 0xC0},
         {{0, 0}}},
        {"data running past the end reads as 0", {0x09, 0x01, 0x06, 0x00}, {{0x00, 0x01}}},
        {"data ending on the last byte is read", {0x09, 0x01, 0x06, 0x00, 0xFF}, {{0xFF00, 0x01}}},
        {"a long item is skipped whole",
         Join({{0xFE, 0x02, 0xAA, 0x09, 0x02}, kReaderDescriptor}),
         {{0xFF00, 0x01}}},
        {"a four-byte usage keeps its low half",
         {0x0B, 0x01, 0x00, 0x0C, 0x00, 0xA1, 0x01, 0xC0},
         {{0x00, 0x01}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Comparing whole vectors checks the number and order of the pairs as well as their
        // values.
        EXPECT_EQ(UsagePairs(c.descriptor), c.pairs);
    }
}

// HID_ID holds bus, vendor and product in hex, so 0003:00001209:00001009 becomes 3, 0x1209 and
// 0x1009. HID_NAME and HID_UNIQ may be empty, but their lines must be there. In the last row
// HID_PHYS alone fills 1023 characters, which pushes HID_UNIQ beyond the part that is read, and
// the record counts as incomplete.
TEST(HidrawRecords, AHidRecordNeedsItsIdNameAndUniqueId) {
    struct Case {
        const char* what;
        std::string uevent;
        std::optional<HidRecord> record;
    };
    // This supplies a valid HID_ID, so rows built on it fail or pass because of the other fields.
    const std::string head = "DRIVER=hid-generic\nHID_ID=0003:00001209:00001009\n";
    const Case cases[] = {
        {"as the kernel writes it",
         head + "HID_NAME=Tolvo Virtual Reader\nHID_PHYS=usb-1/input0\nHID_UNIQ=\n"
                "MODALIAS=hid:b0003g0001v00001209p00001009",
         HidRecord{3, 0x1209, 0x1009, "Tolvo Virtual Reader"}},
        {"no HID_UNIQ", head + "HID_NAME=R\n", std::nullopt},
        {"no HID_NAME", head + "HID_UNIQ=\n", std::nullopt},
        {"no HID_ID", "HID_NAME=R\nHID_UNIQ=\n", std::nullopt},
        {"an HID_ID that is not hex", "HID_ID=0003:zz:1\nHID_NAME=R\nHID_UNIQ=\n", std::nullopt},
        {"a name given twice: the last", head + "HID_NAME=A\nHID_NAME=B\nHID_UNIQ=x\n",
         HidRecord{3, 0x1209, 0x1009, "B"}},
        {"a line without '=' and an empty name", head + "junk\nHID_NAME=\nHID_UNIQ=\n",
         HidRecord{3, 0x1209, 0x1009, ""}},
        {"only the first 1023 bytes count",
         head + "HID_NAME=R\nHID_PHYS=" + std::string(1023, 'p') + "\nHID_UNIQ=\n", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::optional<HidRecord> record = ParseHidUevent(c.uevent);
        ASSERT_EQ(record.has_value(), c.record.has_value());
        if (!record) continue;
        EXPECT_EQ(record->bus, c.record->bus);
        EXPECT_EQ(record->vendorId, c.record->vendorId);
        EXPECT_EQ(record->productId, c.record->productId);
        EXPECT_EQ(record->name, c.record->name);
    }
}

// The first three groups have a fixed width and the number after the dot does not: .10000 is
// accepted, but a bus of three digits is not. The row starting with 003 is as long as a valid
// name, 19 characters, so a check of the length alone would let it through.
TEST(HidrawRecords, TheKernelsNameOfAHidDeviceTellsItsBusAndIds) {
    struct Case {
        const char* name;
        bool parsed;
        unsigned bus;
        std::uint16_t vendor;
        std::uint16_t product;
    };
    const Case cases[] = {
        {"0003:1209:1009.0001", true, 0x03, 0x1209, 0x1009},
        {"0005:046D:C52B.000A", true, 0x05, 0x046D, 0xC52B},
        {"0003:1209:1009.10000", true, 0x03, 0x1209, 0x1009},
        {"0003:1209:1009", false, 0, 0, 0},
        {"0003-1209-1009.0001", false, 0, 0, 0},
        {"0003:12G9:1009.0001", false, 0, 0, 0},
        {"003:1209:1009.00001", false, 0, 0, 0},
        {"hidraw", false, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<HidName> name = ParseHidDeviceName(c.name);
        ASSERT_EQ(name.has_value(), c.parsed);
        if (!name) continue;
        EXPECT_EQ(name->bus, c.bus);
        EXPECT_EQ(name->vendorId, c.vendor);
        EXPECT_EQ(name->productId, c.product);
    }
}

// The same bytes give different results by locale: the UTF-8 form of "Lesegerät" converts under
// C.UTF-8 and gives an empty string under C. One bad byte empties the whole text; "bad " is not
// kept as a valid beginning.
TEST(HidrawRecords, TextTurnsWideByTheLocaleAndIsEmptyWhereItCannot) {
    struct Case {
        const char* locale;
        std::string text;
        std::wstring wide;
    };
    const Case cases[] = {
        {"C", "Tolvo Reader", L"Tolvo Reader"},
        {"C", "", L""},
        {"C", "Leseger\xC3\xA4t", L""},  // the C locale reads ASCII only
        {"C.UTF-8", "Leseger\xC3\xA4t", L"Leseger\u00E4t"},
        {"C.UTF-8", "bad \xC3", L""},
    };
    // A null locale only asks for the current name. It is copied into a string because a later
    // setlocale call may overwrite the buffer it points to.
    const std::string before = std::setlocale(LC_CTYPE, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.locale) + ": " + c.text);
        // C.UTF-8 is not installed everywhere. When setlocale returns null it has left the locale
        // as it was, so the row is passed over instead of being run under the wrong one.
        if (std::setlocale(LC_CTYPE, c.locale) == nullptr) continue;
        // This must not become an ASSERT, which would return from the test before the locale is
        // put back.
        EXPECT_EQ(LocaleTextToWide(c.text), c.wide);
    }
    // The locale belongs to the whole process, so leaving it changed would affect tests that run
    // later in the same program.
    std::setlocale(LC_CTYPE, before.c_str());
}

// A sysfs tree of one's own: devices with their subsystem links, attributes, and the hidraw
// class's and the device numbers' links to nodes, all relative, as sysfs makes them.
class FakeSysfs {
public:
    // File() writes below the same "sys" prefix through dir_.Write, so the two have to be changed
    // together.
    std::string root() const { return dir_.Path("sys"); }

    // Nothing here creates the bus directory, so the subsystem link dangles, and its depth is not
    // fitted to the path. Code reading the tree can learn the subsystem only from the last part of
    // the link's target, such as "hid". Call this once per path, because creating a link that
    // exists throws. Parent directories made along the way get no subsystem link.
    void Device(const std::string& path, const std::string& subsystem) {
        std::filesystem::create_directories(root() + "/" + path);
        Link(path + "/subsystem", "../../../../bus/" + subsystem);
    }
    void File(const std::string& path, const std::string& content) {
        dir_.Write("sys/" + path, content);
    }
    // The HID device at `path` (its name being "BBBB:VVVV:PPPP.NNNN") with `uevent` and a
    // report descriptor, and its node `name` with device number `number`.
    void HidWithNode(const std::string& path, const std::string& uevent,
                     const std::optional<Bytes>& descriptor, const std::string& name,
                     dev_t number) {
        Device(path, "hid");
        File(path + "/uevent", uevent);
        // Without a descriptor the file is missing altogether, which is a different case from an
        // empty file.
        if (descriptor)
            File(path + "/report_descriptor", std::string(descriptor->begin(), descriptor->end()));
        // The node lies two levels below its HID device, as in 0003:1209:1009.0001/hidraw/hidraw0.
        // The hidraw directory between them is plain, without a subsystem link.
        const std::string node = path + "/hidraw/" + name;
        Device(node, "hidraw");
        std::filesystem::create_directories(root() + "/class/hidraw");
        std::filesystem::create_directories(root() + "/dev/char");
        // A relative target is resolved from the directory holding the link. From class/hidraw,
        // "../../" is the root of the tree, and the same holds for dev/char below, so one target
        // text serves both links.
        Link("class/hidraw/" + name, "../../" + node);
        Link("dev/char/" + std::to_string(major(number)) + ":" + std::to_string(minor(number)),
             "../../" + node);
    }

private:
    // The arguments swap places: this helper takes the link's position first, while the library
    // call takes the target first. The target need not exist.
    void Link(const std::string& at, const std::string& target) {
        std::filesystem::create_directory_symlink(target, root() + "/" + at);
    }

    test_support::TempDir dir_;
};

// The empty HID_UNIQ line matters, since a record without it is refused. The id is given in the
// long form, for example 0003:00001209:00001009.
std::string Uevent(const std::string& id, const std::string& name) {
    return "DRIVER=hid-generic\nHID_ID=" + id + "\nHID_NAME=" + name +
           "\nHID_PHYS=phys\nHID_UNIQ=\nMODALIAS=hid:x\n";
}

// The product attribute belongs to this directory. Interfaces such as 1-1:1.0 are created below
// it, and the HID device below those, so finding the attribute means climbing from the node.
const std::string kUsbPort = "devices/pci0000:00/0000:00:14.0/usb1/1-1";

struct TreeCase {
    const char* what;
    std::function<void(FakeSysfs&)> build;
    // When this is false, DescribeNode must return nothing, and the expected values after it are
    // not looked at.
    bool described;
    std::uint16_t vendor = 0;
    std::uint16_t product = 0;
    // Empty means that no product text is expected at all, which is not the same as an empty text.
    std::optional<std::string> productText;
    std::vector<UsagePair> usages;
    bool usbParent = false;  // named by a usb_device's attribute
};

// The rows settle where the product text comes from. On bus 3 with a usb_device above, it is that
// device's product attribute, and if the attribute is missing there is no text, even though
// HID_NAME says "Named anyway". On bus 3 without a usb_device, and on bus 5, it is HID_NAME.
TEST(HidrawTrees, ANodeIsDescribedAsTheEnumerationDescribesIt) {
    const TreeCase cases[] = {
        {"uhid's virtual reader: USB bus, no usb_device, so HID_NAME",
         [](FakeSysfs& s) {
             s.Device("devices/virtual/misc/uhid", "misc");
             s.HidWithNode("devices/virtual/misc/uhid/0003:1209:1009.0001",
                           Uevent("0003:00001209:00001009", "Tolvo Virtual Reader"),
                           kReaderDescriptor, "hidraw0", makedev(241, 0));
         },
         true,
         0x1209,
         0x1009,
         "Tolvo Virtual Reader",
         {{0xFF00, 0x01}}},
        {"a reader on USB: its usb_device's product string, not HID_NAME",
         [](FakeSysfs& s) {
             s.Device(kUsbPort, "usb");
             // The file ends in a newline, as sysfs attributes do, and the expected text has none,
             // so the newline must be stripped.
             s.File(kUsbPort + "/product", "Tolvo Reader\n");
             s.Device(kUsbPort + "/1-1:1.0", "usb");
             // HID_NAME differs from the product attribute here, so taking the text from the wrong
             // source makes the row fail.
             s.HidWithNode(kUsbPort + "/1-1:1.0/0003:1209:1009.0002",
                           Uevent("0003:00001209:00001009", "Tolvo Corp Tolvo Reader"),
                           Join({kKeyboardDescriptor, kReaderDescriptor}), "hidraw0",
                           makedev(241, 0));
         },
         true,
         0x1209,
         0x1009,
         "Tolvo Reader",
         {{0x01, 0x06}, {0xFF00, 0x01}},
         true},
        {"a USB device without a product string",
         [](FakeSysfs& s) {
             s.Device(kUsbPort, "usb");
             s.Device(kUsbPort + "/1-1:1.0", "usb");
             s.HidWithNode(kUsbPort + "/1-1:1.0/0003:1209:1009.0002",
                           Uevent("0003:00001209:00001009", "Named anyway"), kReaderDescriptor,
                           "hidraw0", makedev(241, 0));
         },
         true,
         0x1209,
         0x1009,
         std::nullopt,
         {{0xFF00, 0x01}},
         true},
        {"Bluetooth behind a USB adapter: HID_NAME",
         [](FakeSysfs& s) {
             s.Device(kUsbPort, "usb");
             // This text must not show up in the result. The adapter is a USB device above the
             // reader, but the reader's own bus is 5, so its HID_NAME wins.
             s.File(kUsbPort + "/product", "Adapter");
             s.Device(kUsbPort + "/1-1:1.0", "usb");
             s.Device(kUsbPort + "/1-1:1.0/bluetooth/hci0", "bluetooth");
             s.HidWithNode(kUsbPort + "/1-1:1.0/bluetooth/hci0/0005:1209:1009.0003",
                           Uevent("0005:00001209:00001009", "BT Reader"), kReaderDescriptor,
                           "hidraw0", makedev(241, 0));
         },
         true,
         0x1209,
         0x1009,
         "BT Reader",
         {{0xFF00, 0x01}}},
        {"no report descriptor: one pair of zeros",
         [](FakeSysfs& s) {
             s.HidWithNode("devices/virtual/misc/uhid/0003:1209:1009.0001",
                           Uevent("0003:00001209:00001009", "R"), std::nullopt, "hidraw0",
                           makedev(241, 0));
         },
         true,
         0x1209,
         0x1009,
         "R",
         {{0, 0}}},
        {"a bus the enumeration leaves out (virtual)",
         [](FakeSysfs& s) {
             // The record and the descriptor are complete, and the bus is 6 in both the name and
             // the record. That leaves the bus as the reason for refusing the node.
             s.HidWithNode("devices/virtual/misc/uhid/0006:1209:1009.0001",
                           Uevent("0006:00001209:00001009", "R"), kReaderDescriptor, "hidraw0",
                           makedev(241, 0));
         },
         false,
         0,
         0,
         std::nullopt,
         {}},
        {"a HID record without HID_UNIQ",
         [](FakeSysfs& s) {
             // The record is written out because Uevent() would add the HID_UNIQ line that has to
             // be absent.
             s.HidWithNode("devices/virtual/misc/uhid/0003:1209:1009.0001",
                           "HID_ID=0003:00001209:00001009\nHID_NAME=R\n", kReaderDescriptor,
                           "hidraw0", makedev(241, 0));
         },
         false,
         0,
         0,
         std::nullopt,
         {}},
        {"a node whose parent is no HID device",
         [](FakeSysfs& s) {
             // This parent has a "hid" subsystem link and a full record. Only its directory name,
             // "other", lacks the bus:vendor:product form, and that must be enough to refuse it.
             s.HidWithNode("devices/virtual/misc/other", Uevent("0003:00001209:00001009", "R"),
                           kReaderDescriptor, "hidraw0", makedev(241, 0));
         },
         false,
         0,
         0,
         std::nullopt,
         {}},
        {"no such node", [](FakeSysfs&) {}, false, 0, 0, std::nullopt, {}},
    };
    for (const TreeCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Each row gets a tree of its own, since the rows reuse the name hidraw0 and the number
        // 241:0.
        FakeSysfs sysfs;
        c.build(sysfs);
        const std::optional<NodeDescription> node = DescribeNode(sysfs.root(), "hidraw0");
        ASSERT_EQ(node.has_value(), c.described);
        // The node's number leads to the same place as its name.
        const std::optional<NodePlace> byNumber = PlaceOfNumber(sysfs.root(), makedev(241, 0));
        // For nodes that are not described, the lookup by number is left unchecked; some of those
        // trees do contain a link for 241:0.
        if (!node) continue;
        EXPECT_EQ(node->place.name, "hidraw0");
        EXPECT_EQ(node->place.vendorId, c.vendor);
        EXPECT_EQ(node->place.productId, c.product);
        EXPECT_EQ(node->product, c.productText);
        EXPECT_EQ(node->usages, c.usages);
        ASSERT_TRUE(byNumber.has_value());
        // The links under class/hidraw and dev/char must resolve to one and the same HID device
        // directory.
        EXPECT_EQ(byNumber->hidDevice, node->place.hidDevice);
        constexpr unsigned kUsb = 0x03;
        // A USB parent is asked for only on the USB bus. The Bluetooth row also has a USB device
        // above it, but its usbParent stays at the default and is not compared.
        if (node->place.bus == kUsb) {
            EXPECT_EQ(UsbParentOf(sysfs.root(), *byNumber).found, c.usbParent);
        }
    }
}

// Joined to class/hidraw as a path, "", ".", ".." and "../hidraw/hidraw0" would all lead to
// something that exists, the last one to the real node. They must be refused as names. hidraw1 is
// well formed and simply absent.
TEST(HidrawTrees, OnlyANodeNameLeadsToANode) {
    FakeSysfs sysfs;
    sysfs.HidWithNode("devices/virtual/misc/uhid/0003:1209:1009.0001",
                      Uevent("0003:00001209:00001009", "R"), kReaderDescriptor, "hidraw0",
                      makedev(241, 0));
    for (const char* name : {"", ".", "..", "../hidraw/hidraw0", "hidraw1"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(DescribeNode(sysfs.root(), name).has_value());
    }
    // Only 241:0 has a link in this tree, so another minor number under the same major finds
    // nothing.
    EXPECT_FALSE(PlaceOfNumber(sysfs.root(), makedev(241, 1)).has_value());
}

}  // namespace
}  // namespace orvane::platform::hidraw
