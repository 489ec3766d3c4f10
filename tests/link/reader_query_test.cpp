// Which reader a query addresses: the one rule the window and the command line share, over a
// table of same-named readers, names that cannot be typed, and paths with backslashes.
#include "link/reader_query.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orvane::link {
namespace {

// Builds four listed readers: two that share a name, one whose name holds the byte 0xE4, and one
// without a name. Tests refer to them by position, so a new row belongs at the end, and the
// unlisted entry below must then move up with count.
DeviceTable Table() {
    DeviceTable table;
    const struct {
        const char* name;
        const char* path;
    } rows[] = {
        {"Tolvo Reader", "/dev/hidraw3"},
        {"Tolvo Reader", "/dev/hidraw4"},
        {"Leseger\xE4t", R"(\\?\hid#vid_1209&pid_1009#1)"},
        {"", "/dev/hidraw6"},
    };
    for (const auto& row : rows) {
        // count is both the next free slot and, after the loop, the number of listed entries: 4.
        DeviceEntry& entry = table.entries[table.count++];
        entry.kind = kLinkKindHid;
        entry.name = row.name;
        entry.path = row.path;
    }
    // Above count: an earlier discovery's reader, never addressed.
    table.entries[4].kind = kLinkKindHid;
    table.entries[4].name = "Gone Reader";
    table.entries[4].path = "/dev/hidraw9";
    return table;
}

// A query with the positions it must resolve to. The last field has a default and is compared once
// per target, so it has no effect in rows that match nothing.
struct QueryCase {
    const char* what;
    ReaderQuery query;
    std::vector<std::uint32_t> indices;  // the targets, in order; empty: nothing matches
    DeviceSelector::By by = DeviceSelector::By::Index;
};

TEST(ReaderQueryTest, ResolvesEveryKindOfQuery) {
    using By = DeviceSelector::By;
    // A name leads to the first entry that bears it, so the second "Tolvo Reader" is reached by
    // path or by index. Names and paths match both as stored and as printed: 0xE4 may be given
    // raw, as the four characters \xE4 or as the UTF-8 pair C3 A4, and a path may have its
    // backslashes doubled. The SerialPort row uses the path of a listed HID reader and must still
    // find nothing.
    const QueryCase cases[] = {
        {"first listed", ReaderQuery::First(), {0}, By::Name},
        {"same-named: the first of them", ReaderQuery::Name("Tolvo Reader"), {0}, By::Name},
        {"exact bytes", ReaderQuery::Name("Leseger\xE4t"), {2}, By::Name},
        {"as list prints it", ReaderQuery::Name(R"(Leseger\xE4t)"), {2}, By::Name},
        {"as JSON prints it", ReaderQuery::Name("Leseger\xC3\xA4t"), {2}, By::Name},
        {"the empty name", ReaderQuery::Name(""), {3}, By::Name},
        {"case matters", ReaderQuery::Name("tolvo reader"), {}},
        {"not above count", ReaderQuery::Name("Gone Reader"), {}},
        {"second of a name by path", ReaderQuery::Path("/dev/hidraw4"), {1}},
        {"path as listed", ReaderQuery::Path(R"(\\\\?\\hid#vid_1209&pid_1009#1)"), {2}},
        {"path as found", ReaderQuery::Path(R"(\\?\hid#vid_1209&pid_1009#1)"), {2}},
        {"unknown path", ReaderQuery::Path("/dev/hidraw9"), {}},
        {"a pick", ReaderQuery::Index(1), {1}},
        {"a pick past count", ReaderQuery::Index(4), {}},
        {"every reader", ReaderQuery::Every(), {0, 1, 2, 3}},
        {"no serial entry listed", ReaderQuery::SerialPort("/dev/hidraw3"), {}},
    };
    const DeviceTable table = Table();
    for (const QueryCase& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<Target> targets = ResolveQuery(table, c.query);
        std::vector<std::uint32_t> indices;
        for (const Target& t : targets) {
            indices.push_back(t.index);
            // Name and path are those stored in the table, not the spelling used in the query.
            EXPECT_EQ(t.name, table.entries[t.index].name);
            EXPECT_EQ(t.path, table.entries[t.index].path);
            EXPECT_EQ(t.selector.by, c.by);
            // Whatever the spelling, the selector finds that very entry again.
            EXPECT_EQ(SelectedEntry(table, t.selector), &table.entries[t.index]);
            if (c.by == By::Name) {
                EXPECT_EQ(t.selector.name, table.entries[t.index].name);
            }
        }
        // Comparing whole lists checks the order and the number of targets, which also covers the
        // rows where the loop above never ran.
        EXPECT_EQ(indices, c.indices);
    }
}

// An empty name is a legitimate query, as the fourth row of Table() shows, so entries beyond count
// must not answer to it. The selector lookup reports this with a null pointer, which callers have
// to expect.
TEST(ReaderQueryTest, NothingIsAddressedInAnEmptyTable) {
    const DeviceTable empty;
    for (const ReaderQuery& query : {ReaderQuery::First(), ReaderQuery::Name(""),
                                     ReaderQuery::Every(), ReaderQuery::Index(0)}) {
        EXPECT_TRUE(ResolveQuery(empty, query).empty());
    }
    EXPECT_EQ(SelectedEntry(empty, DeviceSelector::ByName("")), nullptr);
}

// A device name is its product string's first 32 code units: a name given whole, longer than
// that, is matched by no name but its start names the readers it may mean.
TEST(ReaderQueryTest, AWholeProductStringLeadsToTheNamesCutFromIt) {
    const std::string cut = "Tolvo Contactless Reader Model 2";           // 32 characters
    const std::string cutLatin1 = "Tolvo Leseger\xE4t kontaktlos Mod 2";  // 32 bytes
    DeviceTable table;
    for (const auto& [name, path] : {std::pair{cut, "a"}, std::pair{std::string("Tolvo"), "b"},
                                     std::pair{cut, "c"}, std::pair{cutLatin1, "d"}}) {
        DeviceEntry& entry = table.entries[table.count++];
        entry.kind = kLinkKindHid;
        entry.name = name;
        entry.path = path;
    }
    ASSERT_EQ(cut.size(), 32u);
    ASSERT_EQ(cutLatin1.size(), 32u);
    const struct {
        std::string given;
        std::vector<std::string> paths;
    } cases[] = {
        {cut + "00 (black)", {"a", "c"}},  // the same-named ones both; "Tolvo" is whole
        {cut, {}},                         // the name itself matches, so nothing is meant
        {"Tolvo Reader", {}},              // "Tolvo" is a start, but a whole name
        {R"(Tolvo Leseger\xE4t kontaktlos Mod 2000)", {"d"}},  // as list prints it
        {"Other", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.given);
        std::vector<std::string> paths;
        for (const Target& target : ReadersNamedByTheStartOf(table, c.given))
            paths.push_back(target.path);
        EXPECT_EQ(paths, c.paths);
    }
}

TEST(ReaderQueryTest, TheSerialEntryIsAddressedByItsPort) {
    DeviceTable table;
    table.count = 1;
    table.entries[0].kind = 0;
    // A serial entry, kind 0 here, carries its port in name. No path is set, yet the target below
    // must give the port as its path.
    table.entries[0].name = "/dev/ttyUSB0";
    const auto targets = ResolveQuery(table, ReaderQuery::SerialPort("/dev/ttyUSB0"));
    ASSERT_EQ(targets.size(), 1u);
    EXPECT_EQ(targets[0].path, "/dev/ttyUSB0");
    EXPECT_EQ(SelectedEntry(table, targets[0].selector), &table.entries[0]);
    EXPECT_TRUE(ResolveQuery(table, ReaderQuery::SerialPort("/dev/ttyUSB1")).empty());
}

TEST(FailureFromOpenErrorTest, EachKindHasOneReason) {
    const struct {
        platform::OpenErrorKind kind;
        FailureReason reason;
    } cases[] = {
        {platform::OpenErrorKind::PermissionDenied, FailureReason::AccessDenied},
        {platform::OpenErrorKind::Busy, FailureReason::ReaderBusy},
        {platform::OpenErrorKind::Gone, FailureReason::ReaderGone},
        {platform::OpenErrorKind::Other, FailureReason::OpenFailed},
    };
    for (const auto& c : cases) {
        // The operating system's text is passed on unchanged as the detail; the kind alone picks
        // the reason.
        const LinkFailure failure = FailureFromOpenError(c.kind, "the OS's words");
        EXPECT_EQ(failure.reason, c.reason);
        EXPECT_EQ(failure.detail, "the OS's words");
    }
    EXPECT_EQ(DescribeFailure(FailureFromOpenError(platform::OpenErrorKind::Other, "EIO")),
              "cannot open (EIO)");
}

}  // namespace
}  // namespace orvane::link
