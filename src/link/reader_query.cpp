#include "link/reader_query.h"

#include <algorithm>

#include "common/hex.h"
#include "common/unicode.h"
#include "link/device_name.h"

namespace orvane::link {

namespace {

// The count is a public field, so it is capped at the slot count: 20 would give 16, and no loop
// here runs past the array.
std::uint32_t Listed(const DeviceTable& table) {
    return std::min(table.count, DeviceTable::kSlots);
}

Target TargetAt(const DeviceTable& table, std::uint32_t index, DeviceSelector selector) {
    const DeviceEntry& entry = table.entries[index];
    return {index, entry.name, entry.path, std::move(selector)};
}

// The first entry whose `field`, spelled by one of `spellings` in turn, equals `text`.
template <typename Field, typename... Spelling>
std::optional<std::uint32_t> FindSpelled(const DeviceTable& table, std::string_view text,
                                         Field field, Spelling... spellings) {
    std::optional<std::uint32_t> found;
    auto tryOne = [&](auto spell) {
        // One spelling is tried on the whole table before the next, so an exact match in slot 5
        // beats an escaped one in slot 1.
        for (std::uint32_t i = 0; !found && i < Listed(table); ++i) {
            if (spell(field(table.entries[i])) == text) found = i;
        }
    };
    (tryOne(spellings), ...);
    return found;
}

std::string AsIs(std::string_view text) { return std::string(text); }

}  // namespace

// Compares bytes exactly; among duplicate names the lowest slot wins, as in SelectDevice.
std::optional<std::uint32_t> FindByName(const DeviceTable& table, std::string_view name) {
    for (std::uint32_t i = 0; i < Listed(table); ++i) {
        if (table.entries[i].name == name) return i;
    }
    return std::nullopt;
}

std::vector<Target> ResolveQuery(const DeviceTable& table, const ReaderQuery& query) {
    const std::uint32_t listed = Listed(table);
    std::vector<Target> targets;
    switch (query.by) {
        case ReaderQuery::By::First:
            if (listed > 0)
                targets.push_back(
                    TargetAt(table, 0, DeviceSelector::ByName(table.entries[0].name)));
            break;
        case ReaderQuery::By::Name: {
            const auto name = [](const DeviceEntry& e) -> std::string_view { return e.name; };
            if (const auto i = FindSpelled(table, query.text, name, AsIs, common::EscapeBytes,
                                           common::Latin1ToUtf8)) {
                // The match is the first slot with this name, so FindByName leads back to the same
                // one.
                targets.push_back(
                    TargetAt(table, *i, DeviceSelector::ByName(table.entries[*i].name)));
            }
            break;
        }
        case ReaderQuery::By::Path: {
            const auto path = [](const DeviceEntry& e) -> std::string_view { return e.path; };
            if (const auto i = FindSpelled(table, query.text, path, AsIs, common::EscapeBytes)) {
                // An index, because names can repeat: if slots 0 and 2 share a name, selecting
                // slot 2 by name would reach slot 0.
                targets.push_back(TargetAt(table, *i, DeviceSelector::ByIndex(*i)));
            }
            break;
        }
        case ReaderQuery::By::Index:
            if (query.index < listed) {
                targets.push_back(
                    TargetAt(table, query.index, DeviceSelector::ByIndex(query.index)));
            }
            break;
        case ReaderQuery::By::SerialPort:
            // The serial entry UseSerialReader put in slot 0, provided it is that port's.
            if (listed > 0 && table.entries[0].kind != kLinkKindHid &&
                table.entries[0].name == query.text) {
                targets.push_back(TargetAt(table, 0, DeviceSelector::ByIndex(0)));
                // UseSerialEntry leaves the entry's path empty, so the port name takes its place.
                targets.back().path = query.text;
            }
            break;
        case ReaderQuery::By::Every:
            for (std::uint32_t i = 0; i < listed; ++i) {
                targets.push_back(TargetAt(table, i, DeviceSelector::ByIndex(i)));
            }
            break;
    }
    return targets;
}

std::vector<Target> ReadersNamedByTheStartOf(const DeviceTable& table, std::string_view text) {
    std::vector<Target> targets;
    for (std::uint32_t i = 0; i < Listed(table); ++i) {
        const std::string& name = table.entries[i].name;
        for (const std::string& spelled :
             {name, common::EscapeBytes(name), common::Latin1ToUtf8(name)}) {
            if (spelled.size() >= kDeviceNameCodeUnits && text.size() > spelled.size() &&
                text.starts_with(spelled)) {
                targets.push_back(TargetAt(table, i, DeviceSelector::ByIndex(i)));
                break;
            }
        }
    }
    return targets;
}

// The pointer refers into the table itself, so a later discovery can change what it shows.
const DeviceEntry* SelectedEntry(const DeviceTable& table, const DeviceSelector& selector) {
    if (selector.by == DeviceSelector::By::Index) {
        return selector.index < Listed(table) ? &table.entries[selector.index] : nullptr;
    }
    const auto found = FindByName(table, selector.name);
    return found ? &table.entries[*found] : nullptr;
}

}  // namespace orvane::link
