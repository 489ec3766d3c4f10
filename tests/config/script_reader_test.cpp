#include "config/script_reader.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "common/paths.h"
#include "test_support.h"

namespace orvane::config {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;
using test_support::Bytes;
using test_support::kEveryLineKindScript;
using K = ScriptLineKind;

// The part of a script line these tests compare. The defaulted comparison lets the matchers work
// on whole lists of lines.
struct Line {
    K kind;
    std::string data;
    bool operator==(const Line&) const = default;
    // GoogleTest finds this by argument-dependent lookup and uses it in failure messages; without
    // it a mismatch would not be shown as readable text.
    friend void PrintTo(const Line& l, std::ostream* os) {
        // Indexed by the numeric value of the kind, so the names have to stay in the order of the
        // enum, and a kind added there needs a name here.
        static constexpr const char* kNames[] = {"Comment", "Send", "Recv", "Other"};
        *os << kNames[static_cast<int>(l.kind)] << "(\"" << l.data << "\")";
    }
};

// Takes the reader by reference and starts wherever it stands, so a test can pass one that was
// partly read, loaded again or left by a failed load.
std::vector<Line> LinesOf(ScriptReader& reader) {
    std::vector<Line> lines;
    ScriptLine line;
    while (reader.NextLine(line)) lines.push_back({line.kind, line.data});
    // Once exhausted, the reader stays exhausted and leaves the line alone.
    line = {K::Recv, "keep"};
    EXPECT_FALSE(reader.NextLine(line));
    EXPECT_EQ(line.kind, K::Recv);
    EXPECT_EQ(line.data, "keep");
    return lines;
}

// A string_view carries its length, so text with a NUL inside reaches the reader whole and the
// reader itself decides where the content ends.
std::vector<Line> LinesOf(std::string_view text) {
    ScriptReader reader;
    reader.LoadText(text);
    return LinesOf(reader);
}

// Keeps the order of the issues, so comparing the result also checks that they are reported from
// the top of the script down.
std::vector<std::string> Messages(const std::vector<ScriptIssue>& issues) {
    std::vector<std::string> out;
    for (const auto& issue : issues) out.push_back(issue.message);
    return out;
}

// The data of the SEND lines found in the first half is decoded in the second, so the two steps
// are checked on the same script.
TEST(ScriptReaderTest, EveryLineKindScriptLinesAndDecoding) {
    EXPECT_THAT(LinesOf(kEveryLineKindScript),
                ElementsAre(Line{K::Comment, ""}, Line{K::Send, "0102A0"}, Line{K::Send, "FF"},
                            Line{K::Recv, ""}, Line{K::Send, "102"}, Line{K::Other, ""},
                            Line{K::Send, "E400"}));

    const struct {
        std::string text;
        bool ok;
        Bytes bytes;
    } decodes[] = {
        {"0102A0", true, {0x01, 0x02, 0xA0}},
        {"FF", true, {0xFF}},
        {"102", false, {}},
        {"E400", true, {0xE4, 0x00}},
    };
    for (const auto& d : decodes) {
        SCOPED_TRACE(d.text);
        std::array<std::uint8_t, 255> out{};
        // Starts at zero because a failed decode does not touch it. For "102" the range compared
        // below is then empty, as the case expects.
        std::uint32_t count = 0;
        ASSERT_EQ(HexTextToBytes(d.text, out, count), d.ok);
        EXPECT_THAT(Bytes(out.begin(), out.begin() + count), ElementsAreArray(d.bytes));
    }
}

TEST(ScriptReaderTest, EveryLineKindScriptCheckRefusesTheUndecodableLine) {
    const ScriptCheck check = CheckScriptText(kEveryLineKindScript);
    EXPECT_TRUE(check.opened);
    EXPECT_FALSE(check.ok());
    EXPECT_THAT(Messages(check.errors), ElementsAre("Script line 5: odd number of hex digits"));
    EXPECT_EQ(check.errors[0].line, 5u);
    ASSERT_EQ(check.lines.size(), 7u);
    EXPECT_EQ(check.lines[6].number, 7u);
    EXPECT_THAT(check.lines[1].bytes, ElementsAre(0x01, 0x02, 0xA0));
    EXPECT_THAT(check.lines[2].bytes, ElementsAre(0xFF));
    EXPECT_THAT(check.lines[6].bytes, ElementsAre(0xE4, 0x00));
    EXPECT_THAT(check.warnings, IsEmpty());
}

// The cases together fix these rules: only LF ends a line; CR, blanks and TABs are dropped before
// anything is decided; the first four characters give the kind, in either case; the fifth is
// skipped as separator; the rest is the data in upper case. So "SEND 0102" becomes "SEND0102", the
// separator's place takes the 0 and "102" is left, while "SENDER01" loses its second E and leaves
// "R01".
TEST(ScriptReaderTest, LineSplittingAndKinds) {
    const struct {
        const char* name;
        // A std::string made with an explicit length, since a plain literal would be cut at its
        // first NUL. Where a letter that is also a hex digit follows an escape such as \xE9, the
        // literal is split in two, or the escape would swallow that letter.
        std::string text;
        std::vector<Line> lines;
    } cases[] = {
        {"empty file", "", {}},
        {"comments only", "//one\r\n// two\n", {{K::Comment, ""}, {K::Comment, ""}}},
        {"CR LF", "SEND:01\r\nSEND:02\r\n", {{K::Send, "01"}, {K::Send, "02"}}},
        {"LF", "SEND:01\nSEND:02\n", {{K::Send, "01"}, {K::Send, "02"}}},
        {"CR alone splits nothing", "SEND:01\rSEND:02\r", {{K::Send, "01SEND:02"}}},
        {"last line without LF", "//a\nSEND:0A", {{K::Comment, ""}, {K::Send, "0A"}}},
        {"two LFs give an empty line", "SEND:01\n\nSEND:02", {{K::Send, "01"}, {K::Other, ""}, {K::Send, "02"}}},
        {"blank and TAB only line is empty", " \t \nSEND:01", {{K::Other, ""}, {K::Send, "01"}}},
        {"leading blanks hide nothing", "  //x\n\tsend:01", {{K::Comment, ""}, {K::Send, "01"}}},
        {"/ / is a comment", "/ /SEND:01", {{K::Comment, ""}}},
        {"x// is not", "x//", {{K::Other, ""}}},
        {"commented-out SEND", "//SEND:01", {{K::Comment, ""}}},
        {"lower case keyword and digits", "send=ff", {{K::Send, "FF"}}},
        {"first four characters decide", "SENDER01", {{K::Send, "R01"}}},
        {"SEND alone", "SEND", {{K::Send, ""}}},
        {"SEND plus separator", "SEND:", {{K::Send, ""}}},
        {"blank separator takes a digit", "SEND 0102", {{K::Send, "102"}}},
        {"recv", "Recv:00", {{K::Recv, ""}}},
        {"byte-order mark skipped", "\xEF\xBB\xBFSEND:01\n//x", {{K::Send, "01"}, {K::Comment, ""}}},
        {"byte-order mark before a comment", "\xEF\xBB\xBF//SEND:01", {{K::Comment, ""}}},
        {"mark not at the start stays", "//x\n\xEF\xBB\xBFSEND:01", {{K::Comment, ""}, {K::Other, ""}}},
        {"content ends at NUL", std::string("SEND:01\n\0SEND:02\n", 18), {{K::Send, "01"}}},
        {"NUL inside a line", std::string("SEND:01\0\nSEND:02", 16), {{K::Send, "01"}}},
        {"high bytes are not case-folded", "SEND:\xE9" "a\n\xE9send", {{K::Send, "\xE9" "A"}, {K::Other, ""}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_THAT(LinesOf(c.text), ElementsAreArray(c.lines));
    }
}

// The second line of the first text is still unread when the new text comes in. It must not turn
// up in front of or behind the new one.
TEST(ScriptReaderTest, LoadTextStartsOver) {
    ScriptReader reader;
    reader.LoadText("SEND:01\nSEND:02");
    ScriptLine line;
    ASSERT_TRUE(reader.NextLine(line));
    reader.LoadText("SEND:03");
    EXPECT_THAT(LinesOf(reader), ElementsAre(Line{K::Send, "03"}));
}

// Characters that are no hex digits still count: letters go on past F and a byte keeps only the
// low eight bits of high * 16 + low. "1G" is 16 + 16 = 32 or 0x20, "GG" is 256 + 16 = 272 and
// leaves 0x10, and "/0" is 255 * 16 = 4080 and leaves 0xF0.
TEST(HexTextToBytesTest, DecodesByTheDigitRule) {
    const struct {
        std::string text;
        Bytes bytes;
    } cases[] = {
        {"0102A0", {0x01, 0x02, 0xA0}},
        {"ff", {0xFF}},
        {"aBcD", {0xAB, 0xCD}},
        {"1G", {0x20}},  // G counts 16
        {"GG", {0x10}},
        {"/0", {0xF0}},  // '/' counts 255
        {"Z9", {0x39}},  // Z counts 35: 35 * 16 + 9 = 569, modulo 256
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::array<std::uint8_t, 8> out{};
        // A value that fits none of the cases, so a count that was never written, or only added
        // to, is noticed.
        std::uint32_t count = 99;
        ASSERT_TRUE(HexTextToBytes(c.text, out, count));
        EXPECT_EQ(count, c.bytes.size());
        EXPECT_THAT(Bytes(out.begin(), out.begin() + count), ElementsAreArray(c.bytes));
    }
}

// Covers the three refusals: no digits, an odd number of them, and more bytes than there is room
// for. "010203" needs three bytes where two are offered, and not even the first two may be
// written.
TEST(HexTextToBytesTest, FailureWritesNothing) {
    const struct {
        const char* text;
        std::size_t room;
    } cases[] = {{"", 8}, {"1", 8}, {"102", 8}, {"010203", 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::array<std::uint8_t, 8> out;
        // A known pattern in all eight bytes makes a stray write visible, also one past the room
        // offered.
        out.fill(0x77);
        std::uint32_t count = 99;
        // The span is cut to the room of the case while the array behind it stays at eight bytes,
        // so an overrun would land where the test can see it.
        EXPECT_FALSE(HexTextToBytes(c.text, std::span(out.data(), c.room), count));
        EXPECT_EQ(count, 99u);
        EXPECT_THAT(out, ::testing::Each(0x77));
    }
}

TEST(CheckScriptTest, ErrorsAndWarningsNameTheLine) {
    const std::string hex510(510, 'A');
    const struct {
        const char* name;
        std::string text;
        std::vector<std::string> errors;
        std::vector<std::string> warnings;
    } cases[] = {
        {"odd digits", "//a\n//b\n\n\nSEND:0\n", {"Script line 5: odd number of hex digits"}, {}},
        {"SEND without data", "//a\n\nSEND\n", {"Script line 3: SEND line has no data"}, {}},
        {"separator only", "SEND:", {"Script line 1: SEND line has no data"}, {}},
        {"CR LF counts physical lines",
         "\r\n\r\nSEND:0\r\n",
         {"Script line 3: odd number of hex digits"},
         {}},
        {"CR alone does not", "\r\r\nSEND:0", {"Script line 2: odd number of hex digits"}, {}},
        {"300 bytes",
         std::string(8, '\n') + "SEND:" + std::string(600, '0'),
         {"Script line 9: more than 255 data bytes (300)"},
         {}},
        {"510 digits fit", "SEND:" + hex510, {}, {}},
        {"512 digits do not",
         "SEND:" + hex510 + "00",
         {"Script line 1: more than 255 data bytes (256)"},
         {}},
        {"every bad line reported, in order",
         "SEND:0\nSEND:01\nSEND\n",
         {"Script line 1: odd number of hex digits", "Script line 3: SEND line has no data"},
         {}},
        {"not a hex digit is only a warning",
         "\n\n\nSEND:1G0G\n",
         {},
         {"Script line 4: 'G' is not a hex digit"}},
        {"each offending character once",
         "SEND:/0Zz\n",
         {},
         {"Script line 1: '/' is not a hex digit", "Script line 1: 'Z' is not a hex digit"}},
        {"high byte named by value",
         "SEND:\xC3"
         "0",
         {},
         {"Script line 1: byte 0xC3 is not a hex digit"}},
        {"RECV and comment data are not checked", "RECV:XYZ\n//SEND:1\nSEND:01\n", {}, {}},
        // Loadable as ever, but said: a NUL ends what is read, SEND lines after it too, and a
        // script without SEND lines sends ScriptBegin and ScriptEnd alone.
        {"a NUL ends the script",
         std::string("SEND:01\nSE\0ND:02\nSEND:03\n", 22),
         {},
         {"byte 11 is NUL: the rest of the file is not read"}},
        {"an empty file", "", {}, {"no SEND lines: only ScriptBegin and ScriptEnd will be sent"}},
        {"comments only",
         "//a\nRECV:01\n",
         {},
         {"no SEND lines: only ScriptBegin and ScriptEnd will be sent"}},
        {"a NUL before any SEND line",
         std::string("//a\n\0SEND:01\n", 13),
         {},
         {"byte 5 is NUL: the rest of the file is not read",
          "no SEND lines: only ScriptBegin and ScriptEnd will be sent"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ScriptCheck check = CheckScriptText(c.text);
        EXPECT_TRUE(check.opened);
        EXPECT_EQ(check.ok(), c.errors.empty());
        EXPECT_THAT(Messages(check.errors), ElementsAreArray(c.errors));
        EXPECT_THAT(Messages(check.warnings), ElementsAreArray(c.warnings));
    }
}

// A script that passes keeps its comment and RECV lines too, with no bytes of their own, so an
// index into the lines still matches the line number less one. Only the two SEND lines are counted
// by sendCount.
TEST(CheckScriptTest, GoodScriptGivesEveryLineWithItsBytes) {
    const ScriptCheck check = CheckScriptText("//setup\nSEND:" + std::string(510, 'F') + "\nRECV:00\nsend:1g\n");
    ASSERT_TRUE(check.ok());
    EXPECT_EQ(check.sendCount(), 2u);
    ASSERT_EQ(check.lines.size(), 4u);
    EXPECT_EQ(check.lines[0].kind, K::Comment);
    EXPECT_EQ(check.lines[1].bytes, Bytes(255, 0xFF));
    EXPECT_EQ(check.lines[2].kind, K::Recv);
    EXPECT_THAT(check.lines[2].bytes, IsEmpty());
    // The data is kept as upper-case text beside its bytes. G is no hex digit, yet the line
    // decodes, to 0x20.
    EXPECT_EQ(check.lines[3].data, "1G");
    EXPECT_THAT(check.lines[3].bytes, ElementsAre(0x20));
    EXPECT_EQ(check.lines[3].number, 4u);
}

TEST(CheckScriptTest, TextLargerThanAFileMayBeIsRefused) {
    // The first line takes 8 characters, so the LFs fill the text up to exactly the limit; the
    // assertion below guards that sum.
    std::string text = "SEND:01\n" + std::string(kMaxScriptFileSize - 8, '\n');
    ASSERT_EQ(text.size(), kMaxScriptFileSize);
    EXPECT_TRUE(CheckScriptText(text).ok());
    // Adds only another empty line, so nothing but the size can be the cause of the refusal.
    text.push_back('\n');
    const ScriptCheck check = CheckScriptText(text);
    EXPECT_FALSE(check.ok());
    EXPECT_THAT(Messages(check.errors), ElementsAre("Script file is larger than 65535 bytes"));
    // Oversized text is refused as a whole: not even the sound first line is handed out.
    EXPECT_THAT(check.lines, IsEmpty());
}

// Reading from disk: read-only access, bounded reads, and failures that are reported.
class ScriptFileTest : public ::testing::Test {
protected:
    // GoogleTest makes a new fixture for each test, so no test sees the files of another.
    test_support::TempDir dir_;
};

TEST_F(ScriptFileTest, MissingFileIsAnOpenFailure) {
    ScriptReader reader;
    reader.LoadText("SEND:01");  // whatever was loaded before is gone
    EXPECT_EQ(reader.Load(dir_.Path("missing.cfg")), ScriptReader::LoadStatus::OpenFailed);
    EXPECT_THAT(LinesOf(reader), IsEmpty());

    // A script that could not be opened is told apart by the opened flag; a script with bad lines
    // has errors too, but opened stays true.
    const ScriptCheck check = CheckScript(dir_.Path("missing.cfg"));
    EXPECT_FALSE(check.opened);
    EXPECT_FALSE(check.ok());
    EXPECT_THAT(Messages(check.errors), ElementsAre("Open file failure!"));
}

TEST_F(ScriptFileTest, UnreadableFileIsAFailure) {
    // A directory opens on some systems but never reads.
    const std::string path = dir_.Path("folder.cfg");
    std::filesystem::create_directory(path);
    ScriptReader reader;
    // Systems differ in whether the open or the read fails for a directory, so either status is
    // accepted. The check below turns both into the same message.
    EXPECT_THAT(reader.Load(path), ::testing::AnyOf(ScriptReader::LoadStatus::OpenFailed,
                                                    ScriptReader::LoadStatus::ReadFailed));
    EXPECT_THAT(LinesOf(reader), IsEmpty());
    const ScriptCheck check = CheckScript(path);
    EXPECT_FALSE(check.opened);
    EXPECT_THAT(Messages(check.errors), ElementsAre("Open file failure!"));
}

TEST_F(ScriptFileTest, ReadOnlyFileLoadsAndIsLeftUnchanged) {
    const std::string content = "//read only\r\nSEND:0102\r\n";
    const std::string path = dir_.Write("ro.cfg", content);
    // This replaces all permissions, so no write bit is left and a load that asked for write
    // access would be refused to an ordinary user.
    std::filesystem::permissions(path, std::filesystem::perms::owner_read | std::filesystem::perms::group_read |
                                           std::filesystem::perms::others_read);
    // Taken just before the load, so a changed time can only come from the load itself.
    const auto before = std::filesystem::last_write_time(path);
    ScriptReader reader;
    EXPECT_EQ(reader.Load(path), ScriptReader::LoadStatus::Ok);
    EXPECT_THAT(LinesOf(reader), ElementsAre(Line{K::Comment, ""}, Line{K::Send, "0102"}));
    EXPECT_EQ(std::filesystem::file_size(path), content.size());
    EXPECT_EQ(std::filesystem::last_write_time(path), before);
}

TEST_F(ScriptFileTest, FileSizeLimitIsExact) {
    // 65535 bytes: read whole, up to its last line; one byte more: refused, nothing cut.
    const std::string head = "SEND:01\n";
    const std::string tail = "SEND:02";
    // Blanks fill the gap between the two lines: 65535 - 8 - 7 = 65520 of them. They stand in
    // front of the last SEND and are dropped, so that line proves the file was read to its very
    // end.
    std::string content = head + std::string(kMaxScriptFileSize - head.size() - tail.size(), ' ') + tail;
    ASSERT_EQ(content.size(), kMaxScriptFileSize);
    ScriptReader reader;
    EXPECT_EQ(reader.Load(dir_.Write("max.cfg", content)), ScriptReader::LoadStatus::Ok);
    EXPECT_THAT(LinesOf(reader), ElementsAre(Line{K::Send, "01"}, Line{K::Send, "02"}));

    // One more blank in the same gap. The lines would read the same, so only the size of 65536
    // bytes can lead to the refusal.
    content.insert(head.size(), " ");
    const std::string tooLarge = dir_.Write("over.cfg", content);
    EXPECT_EQ(reader.Load(tooLarge), ScriptReader::LoadStatus::TooLarge);
    EXPECT_THAT(LinesOf(reader), IsEmpty());
    const ScriptCheck check = CheckScript(tooLarge);
    // Unlike a missing file, one that is too large counts as opened, and its error speaks of the
    // size.
    EXPECT_TRUE(check.opened);
    EXPECT_THAT(Messages(check.errors), ElementsAre("Script file is larger than 65535 bytes"));

    // Far larger files are refused the same way, after reading no more than the limit.
    EXPECT_EQ(reader.Load(dir_.Write("huge.cfg", std::string(1 << 20, 'S'))), ScriptReader::LoadStatus::TooLarge);
}

TEST_F(ScriptFileTest, FileContentIsTakenByteForByte) {
    // The length of 29 is given because of the NUL: 3 bytes of mark, 9 and 8 for the first two
    // lines, the NUL, and 8 for a third line that must not be seen.
    const std::string content = std::string("\xEF\xBB\xBFSEND:01\r\nSEND:02\n\0SEND:03\n", 29);
    ScriptReader reader;
    EXPECT_EQ(reader.Load(dir_.Write("bytes.cfg", content)), ScriptReader::LoadStatus::Ok);
    EXPECT_THAT(LinesOf(reader), ElementsAre(Line{K::Send, "01"}, Line{K::Send, "02"}));

    const ScriptCheck check = CheckScript(dir_.Path("bytes.cfg"));
    EXPECT_TRUE(check.ok());
    EXPECT_EQ(check.sendCount(), 2u);
}

// Paths are UTF-8 on every system: on Windows each of these names has characters the ANSI code
// page of the test program (it has no UTF-8 manifest) cannot spell.
TEST_F(ScriptFileTest, PathsAreUtf8) {
    for (const std::string name : {"Lesegerät.cfg", "設定スクリプト.cfg", "Ридер Αναγνώστης.cfg"}) {
        SCOPED_TRACE(name);
        const std::string path = dir_.Write(name, "//ok\r\nSEND:0102\r\n");
        ScriptReader reader;
        EXPECT_EQ(reader.Load(path), ScriptReader::LoadStatus::Ok);
        EXPECT_THAT(LinesOf(reader), ElementsAre(Line{K::Comment, ""}, Line{K::Send, "0102"}));
        EXPECT_TRUE(CheckScript(path).ok());
        EXPECT_EQ(ScriptFileProblem(path), "");

        // Failures still say what stood in the way, not that the name could not be spelt.
        std::filesystem::create_directory(common::PathFromUtf8(dir_.Path("dir " + name)));
        EXPECT_EQ(ScriptFileProblem(dir_.Path("dir " + name)), "not a regular file");
        EXPECT_EQ(ScriptFileProblem(dir_.Path("missing " + name)), "no such file");
        // One byte past the limit is refused when it is chosen, not only when it is loaded.
        EXPECT_EQ(
            ScriptFileProblem(dir_.Write("big " + name, std::string(kMaxScriptFileSize, '\n'))),
            "");
        EXPECT_EQ(
            ScriptFileProblem(dir_.Write("big " + name, std::string(kMaxScriptFileSize + 1, '\n'))),
            "larger than 65535 bytes");
    }
}

}  // namespace
}  // namespace orvane::config
