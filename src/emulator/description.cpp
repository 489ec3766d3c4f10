// Emulator description files: a JSON object {"devices": [...]} listing virtual HID devices.
// The file is checked strictly: an unknown key, a wrong type or a value out of range is an
// error that names the device index and the key, so a typo never silently falls back to a
// default.

#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>

#include <nlohmann/json.hpp>

#include "common/paths.h"
#include "common/unicode.h"
#include "emulator/description.h"
#include "emulator/key_typing.h"

namespace orvane::emulator {

namespace {

using nlohmann::json;

// Description files are small; anything larger is not one.
constexpr std::size_t kMaxDescriptionBytes = std::size_t{1024} * 1024;
// Longest latency a description may ask for per report (one minute).
constexpr double kMaxLatencyMs = 60'000.0;
// Latest time a timeline event may have (one day).
constexpr std::uint64_t kMaxTimelineMs = 86'400'000;
// A request never takes more than five output reports.
constexpr std::uint64_t kMaxReportInExchange = 5;

// Thrown inside this file only; LoadEmulatorDescription turns it into `error`.
struct DescriptionError {
    // The place and the broken rule, without the file's path, which LoadEmulatorDescription puts
    // in front.
    std::string message;
};

// Leaves by exception, so a function with a result may end on a call to it, as ReadU16 and
// ReadFaultKind do, without a dummy return.
[[noreturn]] void Fail(const std::string& where, const std::string& what) {
    throw DescriptionError{where + ": " + what};
}

// Adds the quotes only; a quote inside the key is not escaped.
std::string Quoted(const std::string& key) { return "\"" + key + "\""; }

// A 16-bit value: a JSON integer or a "0x..." hex string.
std::uint16_t ReadU16(const json& value, const std::string& where) {
    const std::string expected = "must be a number 0..65535 or a \"0x...\" hex string";
    // The parser stores a whole number without a minus sign as unsigned. -1 becomes a signed
    // number and 5.0 a floating one, so both fall through to the failure at the end.
    if (value.is_number_unsigned()) {
        const auto v = value.get<std::uint64_t>();
        if (v > 0xFFFF) {
            Fail(where, expected);
        }
        return static_cast<std::uint16_t>(v);
    }
    if (value.is_string()) {
        const auto& text = value.get_ref<const std::string&>();
        // The prefix is required, so "1234" is refused instead of being guessed as decimal or hex.
        // The minimum of three characters refuses a bare "0x".
        if (text.size() < 3 || text[0] != '0' || (text[1] != 'x' && text[1] != 'X')) {
            Fail(where, expected);
        }
        std::uint32_t v = 0;
        for (std::size_t i = 2; i < text.size(); ++i) {
            const char c = text[i];
            int digit = -1;
            if (c >= '0' && c <= '9') digit = c - '0';
            else if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
            else if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
            if (digit < 0) {
                Fail(where, expected);
            }
            v = v * 16 + static_cast<std::uint32_t>(digit);
            // Checked after each digit, so v is at most 0xFFFF before the next multiplication and
            // cannot wrap. "0x12345" fails on its fifth digit, while "0x000012" passes as 0x12
            // because leading zeros add nothing.
            if (v > 0xFFFF) {
                Fail(where, expected);
            }
        }
        return static_cast<std::uint16_t>(v);
    }
    Fail(where, expected);
}

// Reads a number that counts from 1, so 0 is refused along with negative and fractional values.
// `max` must itself fit in 32 bits, or the cast at the end could cut the value; the callers pass
// UINT32_MAX and kMaxReportInExchange.
std::uint32_t ReadCount(const json& value, const std::string& where, std::uint64_t max) {
    if (!value.is_number_unsigned() || value.get<std::uint64_t>() < 1 ||
        value.get<std::uint64_t>() > max) {
        Fail(where, "must be a whole number 1.." + std::to_string(max));
    }
    return static_cast<std::uint32_t>(value.get<std::uint64_t>());
}

// The reference points into the JSON value and is good only while the parsed document lives, so a
// caller that keeps the text must copy it.
const std::string& ReadString(const json& value, const std::string& where) {
    if (!value.is_string()) {
        Fail(where, "must be a string");
    }
    return value.get_ref<const std::string&>();
}

// A product string must be valid UTF-8; productUtf16 takes any code units.
std::u16string Utf8ToUtf16(const std::string& text, const std::string& where) {
    auto units = common::Utf8ToUtf16(text);
    if (!units) Fail(where, "is not valid UTF-8");
    return *std::move(units);
}

// The words are compared exactly, so "Unplugged" with a capital is refused.
FaultKind ReadFaultKind(const json& value, const std::string& where) {
    const std::string& text = ReadString(value, where);
    if (text == "refused-send") return FaultKind::RefusedSend;
    if (text == "refused-fetch") return FaultKind::RefusedFetch;
    if (text == "bad-checksum") return FaultKind::BadChecksum;
    if (text == "unplugged") return FaultKind::Unplugged;
    Fail(where, "must be \"refused-send\", \"refused-fetch\", \"bad-checksum\" or \"unplugged\"");
}

// Faults keep the order of the file. They are not compared with each other, so two may name the
// same exchange; an empty array gives an empty list.
std::vector<Fault> ReadFaults(const json& value, const std::string& where) {
    if (!value.is_array()) {
        Fail(where, "must be an array of faults");
    }
    std::vector<Fault> faults;
    for (std::size_t i = 0; i < value.size(); ++i) {
        const json& item = value[i];
        const std::string at = where + "[" + std::to_string(i) + "]";
        if (!item.is_object()) {
            Fail(at, "must be an object");
        }
        // Unknown keys are looked for before missing ones, so a misspelt "exchnage" is reported
        // under that spelling and not as a missing "exchange".
        for (const auto& [key, _] : item.items()) {
            if (key != "exchange" && key != "kind" && key != "report") {
                Fail(at, "unknown key " + Quoted(key));
            }
        }
        // Both keys must be known to exist before they are read below: operator[] on a const json
        // object cannot insert a missing key, and its behaviour is then undefined.
        if (!item.contains("exchange")) {
            Fail(at, "needs \"exchange\"");
        }
        if (!item.contains("kind")) {
            Fail(at, "needs \"kind\"");
        }
        Fault fault;
        fault.exchange = ReadCount(item["exchange"], at + ", \"exchange\"", UINT32_MAX);
        fault.kind = ReadFaultKind(item["kind"], at + ", \"kind\"");
        // Handled after "kind", which decides whether the key may appear at all. When it is left
        // out, the report keeps the default from Fault.
        if (item.contains("report")) {
            if (fault.kind != FaultKind::RefusedSend) {
                Fail(at + ", \"report\"", "applies only to \"refused-send\"");
            }
            fault.report = ReadCount(item["report"], at + ", \"report\"", kMaxReportInExchange);
        }
        faults.push_back(fault);
    }
    return faults;
}

// Where a key of a device is: "device 2, \"latencyMs\"".
std::string KeyAt(const std::string& where, const char* key) { return where + ", " + Quoted(key); }

void CheckKeys(const json& item, const std::string& where) {
    if (!item.is_object()) {
        Fail(where, "must be an object");
    }
    static const std::set<std::string> kKeys = {
        "product",   "productUtf16", "vendorId",   "productId",      "usagePage",
        "usage",     "path",         "reader",     "identification", "latencyMs",
        "openError", "faults",       "attachAtMs", "detachAtMs",     "taps",
        "capsLock",  "numLock"};
    for (const auto& [key, _] : item.items()) {
        if (kKeys.count(key) == 0) {
            Fail(where, "unknown key " + Quoted(key));
        }
    }
}

// "product" (UTF-8, or null for none) or "productUtf16" (any code units), not both.
void ReadProduct(const json& item, const std::string& where, VirtualDeviceConfig& config) {
    // Both keys fill productString, so with both present the later one would silently win. The
    // test is for presence, so a null "product" next to "productUtf16" is refused as well.
    if (item.contains("product") && item.contains("productUtf16")) {
        Fail(where, "has both \"product\" and \"productUtf16\"");
    }
    if (item.contains("product")) {
        const json& value = item["product"];
        // null clears the flag that the device has a product string. An empty string "" is
        // different: it sets an empty text and leaves the flag at its default.
        if (value.is_null()) {
            config.hasProductString = false;
            config.productString.clear();
        } else {
            const std::string at = KeyAt(where, "product");
            config.productString = Utf8ToUtf16(ReadString(value, at), at);
        }
    }
    if (item.contains("productUtf16")) {
        const json& value = item["productUtf16"];
        const std::string at = KeyAt(where, "productUtf16");
        if (!value.is_array()) {
            Fail(at, "must be an array of code units 0..65535");
        }
        // Cleared because the loop appends, and a default text would otherwise stay in front. An
        // empty array therefore gives an empty string. Units are not checked as pairs, so [55296],
        // a lone surrogate that valid UTF-8 cannot express, is accepted.
        config.productString.clear();
        for (std::size_t i = 0; i < value.size(); ++i) {
            const json& unit = value[i];
            if (!unit.is_number_unsigned() || unit.get<std::uint64_t>() > 0xFFFF) {
                Fail(at + "[" + std::to_string(i) + "]", "must be a code unit 0..65535");
            }
            config.productString.push_back(static_cast<char16_t>(unit.get<std::uint64_t>()));
        }
    }
}

// What the device is: its IDs, usage and path.
void ReadIdentity(const json& item, const std::string& where, VirtualDeviceConfig& config) {
    const auto at = [&](const char* key) { return KeyAt(where, key); };
    // A key that is left out keeps the default of VirtualDeviceConfig. Either notation gives the
    // same value: 1234 and "0x04D2" are equal.
    if (item.contains("vendorId")) config.vendorId = ReadU16(item["vendorId"], at("vendorId"));
    if (item.contains("productId")) config.productId = ReadU16(item["productId"], at("productId"));
    if (item.contains("usagePage")) config.usagePage = ReadU16(item["usagePage"], at("usagePage"));
    if (item.contains("usage")) config.usage = ReadU16(item["usage"], at("usage"));
    if (item.contains("path")) {
        config.path = ReadString(item["path"], at("path"));
        // ReadDescription takes an empty path to mean that none was given and skips its test for
        // repeats, so an explicit "" must not get through.
        if (config.path.empty()) {
            Fail(at("path"), "must not be empty (leave it out for \"emu:N\")");
        }
    }
}

// How the reader behind it behaves: whether it is one, what it answers, how slowly, and what
// goes wrong.
void ReadBehaviour(const json& item, const std::string& where, VirtualDeviceConfig& config) {
    const auto at = [&](const char* key) { return KeyAt(where, key); };
    if (item.contains("reader")) {
        if (!item["reader"].is_boolean()) {
            Fail(at("reader"), "must be true or false");
        }
        config.isReader = item["reader"].get<bool>();
    }
    if (item.contains("identification")) {
        config.identification = ReadString(item["identification"], at("identification"));
    }
    if (item.contains("latencyMs")) {
        const json& value = item["latencyMs"];
        // The -1.0 keeps get<double> from being called on a value that is no number; the type test
        // in the next line is what refuses such a value.
        const double ms = value.is_number() ? value.get<double>() : -1.0;
        if (!value.is_number() || !std::isfinite(ms) || ms < 0.0 || ms > kMaxLatencyMs) {
            Fail(at("latencyMs"), "must be a number of milliseconds 0..60000");
        }
        // Fractions of a millisecond are kept to the nearest microsecond: 0.25 gives 250, and
        // 0.0004 gives 0. The upper limit holds the product to 60,000,000.
        config.latencyPerReport = std::chrono::microseconds(std::llround(ms * 1000.0));
    }
    if (item.contains("openError")) {
        const std::string& text = ReadString(item["openError"], at("openError"));
        if (text == "permission") config.openError = platform::OpenErrorKind::PermissionDenied;
        else if (text == "gone") config.openError = platform::OpenErrorKind::Gone;
        else if (text == "other") config.openError = platform::OpenErrorKind::Other;
        else Fail(at("openError"), "must be \"permission\", \"gone\" or \"other\"");
    }
    if (item.contains("faults")) {
        config.faults = ReadFaults(item["faults"], at("faults"));
    }
}

// When the device is plugged in and pulled out.
void ReadTimeline(const json& item, const std::string& where, VirtualDeviceConfig& config) {
    // Call it only after contains(key), since it indexes a const object. Zero is a valid time
    // here, unlike in ReadCount.
    auto readTime = [&](const char* key) {
        const json& value = item[key];
        if (!value.is_number_unsigned() || value.get<std::uint64_t>() > kMaxTimelineMs) {
            Fail(KeyAt(where, key),
                 "must be a whole number of milliseconds 0.." + std::to_string(kMaxTimelineMs));
        }
        return std::chrono::milliseconds(value.get<std::uint64_t>());
    };
    if (item.contains("attachAtMs")) config.attachAt = readTime("attachAtMs");
    if (item.contains("detachAtMs")) {
        config.detachAt = readTime("detachAtMs");
        // attachAt has to be read first for this comparison to see it. Equal times are refused
        // too: the end is exclusive, so 500 to 500 would hold no moment at all.
        if (config.attachAt && *config.detachAt <= *config.attachAt) {
            Fail(KeyAt(where, "detachAtMs"), "must be later than \"attachAtMs\"");
        }
    }
}

// A tap's "holdMs" (press to release, 0..1000 ms) and "overlap" (true: each key released
// right after the next one's press).
void ReadTapStyle(const json& item, const std::string& at, Tap& tap) {
    constexpr double kMaxHoldMs = 1000.0;
    if (item.contains("holdMs")) {
        const json& value = item["holdMs"];
        const double ms = value.is_number() ? value.get<double>() : -1.0;
        if (!value.is_number() || !std::isfinite(ms) || ms < 0.0 || ms > kMaxHoldMs) {
            Fail(at + ", \"holdMs\"", "must be a number of milliseconds 0..1000");
        }
        tap.hold = std::chrono::microseconds(std::llround(ms * 1000.0));
    }
    if (item.contains("overlap")) {
        if (!item["overlap"].is_boolean()) Fail(at + ", \"overlap\"", "must be true or false");
        tap.overlap = item["overlap"].get<bool>();
    }
}

// "taps": the cards the reader's keyboard types, [{"atMs": N, "text": "...", "holdMs": H,
// "overlap": B}].
std::vector<Tap> ReadTaps(const json& value, const std::string& where) {
    constexpr std::size_t kMaxTaps = 1000;
    constexpr std::size_t kMaxTapText = 1024;
    if (!value.is_array() || value.size() > kMaxTaps) {
        Fail(where, "must be an array of at most " + std::to_string(kMaxTaps) + " taps");
    }
    std::vector<Tap> taps;
    for (std::size_t i = 0; i < value.size(); ++i) {
        const json& item = value[i];
        const std::string at = where + "[" + std::to_string(i) + "]";
        if (!item.is_object() || !item.contains("text")) {
            Fail(at, "must be an object with \"text\" (and \"atMs\")");
        }
        for (const auto& [key, _] : item.items()) {
            if (key != "atMs" && key != "text" && key != "holdMs" && key != "overlap") {
                Fail(at, "unknown key " + Quoted(key));
            }
        }
        Tap tap;
        if (item.contains("atMs")) {
            const json& time = item["atMs"];
            if (!time.is_number_unsigned() || time.get<std::uint64_t>() > kMaxTimelineMs) {
                Fail(at + ", \"atMs\"",
                     "must be a whole number of milliseconds 0.." + std::to_string(kMaxTimelineMs));
            }
            tap.at = std::chrono::milliseconds(time.get<std::uint64_t>());
        }
        tap.text = ReadString(item["text"], at + ", \"text\"");
        if (tap.text.empty() || tap.text.size() > kMaxTapText) {
            Fail(at + ", \"text\"", "must hold 1.." + std::to_string(kMaxTapText) + " characters");
        }
        for (const char character : tap.text) {
            if (!UsKeyFor(character)) {
                Fail(at + ", \"text\"",
                     "holds a character no key of a US keyboard types (printable ASCII, \\n, "
                     "\\t)");
            }
        }
        ReadTapStyle(item, at, tap);
        taps.push_back(std::move(tap));
    }
    return taps;
}

// "capsLock" and "numLock": what the keyboard's LEDs say, true or false, or null when they
// cannot be read.
std::optional<bool> ReadLock(const json& item, const char* key, const std::string& where) {
    if (!item.contains(key)) return false;
    const json& value = item[key];
    if (value.is_null()) return std::nullopt;
    if (!value.is_boolean()) Fail(KeyAt(where, key), "must be true, false or null");
    return value.get<bool>();
}

VirtualDeviceConfig ReadDevice(const json& item, const std::string& where) {
    CheckKeys(item, where);
    VirtualDeviceConfig config;
    ReadProduct(item, where, config);
    ReadIdentity(item, where, config);
    ReadBehaviour(item, where, config);
    ReadTimeline(item, where, config);
    if (item.contains("taps")) config.taps = ReadTaps(item["taps"], KeyAt(where, "taps"));
    config.capsLock = ReadLock(item, "capsLock", where);
    config.numLock = ReadLock(item, "numLock", where);
    return config;
}

// True when both devices are attached at some moment: [attachAt, detachAt) intersect.
bool Overlap(const VirtualDeviceConfig& a, const VirtualDeviceConfig& b) {
    using std::chrono::milliseconds;
    // A missing attach time counts as 0 and a missing detach time as the largest possible one, so
    // two devices that give neither overlap.
    const milliseconds aStart = a.attachAt.value_or(milliseconds(0));
    const milliseconds bStart = b.attachAt.value_or(milliseconds(0));
    const milliseconds aEnd = a.detachAt.value_or(milliseconds::max());
    const milliseconds bEnd = b.detachAt.value_or(milliseconds::max());
    // Strict comparisons let one device follow another without a gap. For 0 to 1000 and 1000 to
    // 2000, 0 < 2000 holds but 1000 < 1000 does not, so they do not overlap.
    return aStart < bEnd && bStart < aEnd;
}

// Stops at the first error, so a caller gets the whole list or none of it. An empty "devices"
// array is accepted and gives an empty list.
std::vector<VirtualDeviceConfig> ReadDescription(const json& root) {
    if (!root.is_object()) {
        Fail("top level", "must be an object with \"devices\"");
    }
    for (const auto& [key, _] : root.items()) {
        if (key != "devices") {
            Fail("top level", "unknown key " + Quoted(key));
        }
    }
    if (!root.contains("devices") || !root["devices"].is_array()) {
        Fail("top level", "needs \"devices\", an array");
    }
    std::vector<VirtualDeviceConfig> devices;
    const json& list = root["devices"];
    for (std::size_t i = 0; i < list.size(); ++i) {
        // Devices are numbered from 0 in messages, like the indexes of the array.
        const std::string where = "device " + std::to_string(i);
        devices.push_back(ReadDevice(list[i], where));
        // Holds for this turn of the loop only, since the next push_back may move the elements.
        const VirtualDeviceConfig& added = devices.back();
        // Two devices share a path only one after the other, as a reader plugged in where
        // another was: their times there must not overlap.
        for (std::size_t j = 0; j + 1 < devices.size() && !added.path.empty(); ++j) {
            // j covers the earlier devices and stops before the one just added: with three read,
            // it takes 0 and 1. Pairs among the earlier ones were compared in previous turns.
            // Paths must match exactly, letter case included.
            if (devices[j].path == added.path && Overlap(devices[j], added)) {
                Fail(where + ", \"path\"", "repeats the path " + Quoted(added.path) +
                                               " of device " + std::to_string(j) +
                                               " while that one is attached");
            }
        }
    }
    return devices;
}

// What a file that is not a regular file is, in words; empty for a regular file (and for one
// that is not there, which the open then reports).
std::string NotRegularFileKind(const std::filesystem::path& name) {
    namespace fs = std::filesystem;
    std::error_code error;
    switch (fs::status(name, error).type()) {
        case fs::file_type::regular:
        case fs::file_type::not_found:
        case fs::file_type::none: return {};
        case fs::file_type::directory: return "a folder";
        case fs::file_type::fifo: return "a FIFO";
        case fs::file_type::socket: return "a socket";
        case fs::file_type::block:
        case fs::file_type::character: return "a device";
        default: return "not a file";
    }
}

}  // namespace

std::optional<std::vector<VirtualDeviceConfig>> LoadEmulatorDescription(const std::string& path,
                                                                         std::string& error) {
    // Only a regular file is opened: a FIFO would hold the open until a writer came, and with
    // it the program, before a window or a line could say anything.
    const std::filesystem::path name = common::PathFromUtf8(path);
    if (const std::string kind = NotRegularFileKind(name); !kind.empty()) {
        error = path + ": not a regular file (" + kind + ")";
        return std::nullopt;
    }
    std::ifstream file(name, std::ios::binary);
    if (!file) {
        error = path + ": cannot open the emulator description";
        return std::nullopt;
    }
    // Read in pieces up to one byte past the limit: a small file costs what it holds, and a
    // size the file system reports is never trusted.
    std::string text;
    std::array<char, std::size_t{16} * 1024> chunk{};
    while (text.size() <= kMaxDescriptionBytes && file) {
        file.read(chunk.data(), static_cast<std::streamsize>(chunk.size()));
        text.append(chunk.data(), static_cast<std::size_t>(file.gcount()));
    }
    if (text.size() > kMaxDescriptionBytes) {
        error = path + ": emulator description larger than 1 MiB";
        return std::nullopt;
    }
    if (file.bad()) {
        error = path + ": cannot read the emulator description";
        return std::nullopt;
    }
    json root;
    try {
        root = json::parse(text);
    } catch (const json::exception& e) {
        error = path + ": not valid JSON: " + e.what();
        return std::nullopt;
    }
    try {
        return ReadDescription(root);
    } catch (const DescriptionError& e) {
        error = path + ": " + e.message;
        return std::nullopt;
    }
}

// Returns a bus the caller owns, or null with `error` set. An empty path needs no file and gives
// one default device, whereas a file with an empty "devices" array gives a bus to which nothing
// was added.
std::unique_ptr<EmulatedBus> MakeEmulatedBus(const std::string& path, std::string& error) {
    auto bus = std::make_unique<EmulatedBus>();
    if (path.empty()) {
        bus->Add(VirtualDeviceConfig{});
        return bus;
    }
    auto devices = LoadEmulatorDescription(path, error);
    if (!devices) {
        return nullptr;
    }
    // Reached only when the whole file has passed its checks, so no bus is returned with part of a
    // description. The devices are moved out in file order, and the list is not used again.
    for (auto& device : *devices) {
        bus->Add(std::move(device));
    }
    return bus;
}

}  // namespace orvane::emulator
