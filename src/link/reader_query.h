// Which reader a command addresses: the one rule both front ends use. A front end says what the
// operator asked for (a ReaderQuery), the core resolves it against the device table into the
// targets a command runs on, and each target carries the DeviceSelector that finds its reader
// again when the command starts.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "link/device_table.h"

namespace orvane::link {

// How a command finds its reader when it starts (DeviceLink::SelectDevice / SelectEntry).
struct DeviceSelector {
    enum class By {
        Name,   // the first listed entry of this name (exact bytes), opened by its name
        Index,  // the listed entry at this index, opened at the path discovery found it at
    };
    By by = By::Name;
    std::string name;
    std::uint32_t index = 0;

    static DeviceSelector ByName(std::string text) { return {By::Name, std::move(text), 0}; }
    static DeviceSelector ByIndex(std::uint32_t i) { return {By::Index, {}, i}; }
};

// What the operator (or a script) asked for.
struct ReaderQuery {
    enum class By {
        First,       // the first listed reader, as the window's list shows it first
        Name,        // the first listed reader of this name (see ResolveQuery for spellings)
        Path,        // the listed reader at this path, as discovery found it or `list` prints it
        Index,       // the listed entry at this index (a pick from the window's list)
        SerialPort,  // the reader on this serial port (DeviceLink::UseSerialReader listed it)
        Every,       // every listed reader, in table order
    };
    By by = By::First;
    std::string text;  // Name, Path, SerialPort
    std::uint32_t index = 0;

    static ReaderQuery First() { return {By::First, {}, 0}; }
    static ReaderQuery Name(std::string name) { return {By::Name, std::move(name), 0}; }
    static ReaderQuery Path(std::string path) { return {By::Path, std::move(path), 0}; }
    static ReaderQuery Index(std::uint32_t i) { return {By::Index, {}, i}; }
    static ReaderQuery SerialPort(std::string port) { return {By::SerialPort, std::move(port), 0}; }
    static ReaderQuery Every() { return {By::Every, {}, 0}; }
};

// One reader a command runs on.
struct Target {
    std::uint32_t index = 0;  // its entry in the table
    std::string name;
    std::string path;
    DeviceSelector selector;
};

// The listed readers `query` addresses, in table order; empty when none matches.
// - Name: the first entry whose name equals the text byte for byte; failing that, whose name
//   as `list` prints it (common::EscapeBytes) equals it; failing that, whose name as JSON
//   prints it (the bytes read as Latin-1, in UTF-8) equals it. Every spelling is one-to-one,
//   so each names the reader the exact bytes would. The empty text names a reader without
//   a name.
// - Path: exact first, then as `list` prints it (Windows paths hold backslashes, doubled there).
// - Name and First give a name selector (the command finds the reader by its name, as the
//   window's device list does); Path, Index and Every an index selector.
std::vector<Target> ResolveQuery(const DeviceTable& table, const ReaderQuery& query);

// The listed readers `text` may mean when no name equals it: those whose name, spelled any way
// Name accepts, is the start of `text` and as long as a name can be (kDeviceNameCodeUnits), so
// that `text` may be the whole product string the name was cut from. In table order.
std::vector<Target> ReadersNamedByTheStartOf(const DeviceTable& table, std::string_view text);

// SelectDevice's rule: the first of entries 0..count-1 whose name equals `name` byte for byte.
std::optional<std::uint32_t> FindByName(const DeviceTable& table, std::string_view name);

// The listed entry a selector makes current, or null when it names none.
const DeviceEntry* SelectedEntry(const DeviceTable& table, const DeviceSelector& selector);

}  // namespace orvane::link
