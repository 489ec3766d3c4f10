/*
 * Matches input devices to a reader purely by comparing identities already gathered.
 * ReaderInterfaces filters the candidates through SameDevice, which turns to PhysDevice's
 * shortened paths only when neither side has a USB device. ParseHidId reads the IDs out of a
 * HID_ID text, and DescribeKeyboardOpenFailure turns an errno into an error kind and message.
 */
#include "platform/linux/reader_keyboard_support.h"

#include <cerrno>
#include <charconv>
#include <cstring>

#include "platform/system.h"

namespace orvane::platform::evdev {

std::optional<std::pair<std::uint16_t, std::uint16_t>> ParseHidId(std::string_view id) {
    const std::size_t first = id.find(':');
    // A missing first colon passes its npos on, so the one check below covers both colons.
    const std::size_t second = first == std::string_view::npos ? first : id.find(':', first + 1);
    if (second == std::string_view::npos) return std::nullopt;
    const auto hex = [](std::string_view text) -> std::optional<std::uint16_t> {
        std::uint32_t value = 0;
        const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
        // from_chars stops quietly at the first non-hex character, so the end check is what
        // refuses trailing text, a third colon included. Eight digits are fine while the value
        // fits 16 bits: "00001209" gives 0x1209, "00011209" is refused rather than cut short.
        if (text.empty() || ec != std::errc{} || end != text.data() + text.size() ||
            value > 0xFFFF) {
            return std::nullopt;
        }
        return static_cast<std::uint16_t>(value);
    };
    const auto vendor = hex(id.substr(first + 1, second - first - 1));
    const auto product = hex(id.substr(second + 1));
    if (!vendor || !product) return std::nullopt;
    return std::pair{*vendor, *product};
}

std::string_view PhysDevice(std::string_view phys) {
    const std::size_t slash = phys.rfind('/');
    if (slash == std::string_view::npos) return phys;
    const std::string_view last = phys.substr(slash + 1);
    // Only "input" plus digits is cut: "usb-0000:00:14.0-1/input1" becomes "usb-0000:00:14.0-1",
    // while a bare "/input" stays. The result views the caller's text, which must outlive it.
    if (!last.starts_with("input") || last.size() == 5 ||
        last.find_first_not_of("0123456789", 5) != std::string_view::npos) {
        return phys;
    }
    return phys.substr(0, slash);
}

bool SameDevice(const InterfaceIdentity& reader, const InterfaceIdentity& candidate) {
    if (reader.vendorId != candidate.vendorId || reader.productId != candidate.productId) {
        return false;
    }
    // With a USB device on one side only, this compares a path with an empty string and fails, so
    // physical paths are not consulted.
    if (!reader.usbDevice.empty() || !candidate.usbDevice.empty()) {
        return reader.usbDevice == candidate.usbDevice;
    }
    // Two empty paths would compare equal, hence the test that the reader has one.
    return !reader.phys.empty() && PhysDevice(reader.phys) == PhysDevice(candidate.phys);
}

std::vector<InterfaceIdentity> ReaderInterfaces(const InterfaceIdentity& reader,
                                                const std::vector<InterfaceIdentity>& candidates) {
    std::vector<InterfaceIdentity> found;
    for (const InterfaceIdentity& candidate : candidates) {
        if (SameDevice(reader, candidate)) found.push_back(candidate);
    }
    return found;
}

CaptureOpen DescribeKeyboardOpenFailure(const std::string& node, int error) {
    const std::string what = "cannot open " + node + ", the reader's keyboard: ";
    switch (error) {
        case EACCES:
        case EPERM:
            return {nullptr, OpenErrorKind::PermissionDenied,
                    what + "this user may not read it. " + AccessHint()};
        case ENOENT:
        case ENODEV:
        case ENXIO: return {nullptr, OpenErrorKind::Gone, what + "it went away"};
        case EBUSY:
            return {nullptr, OpenErrorKind::Busy,
                    what +
                        "another program has taken it for itself (give --no-grab to share "
                        "it, or end that program)"};
        default: break;
    }
    return {nullptr, OpenErrorKind::Other, what + std::strerror(error)};
}

}  // namespace orvane::platform::evdev
