// orvane-cli's command line, in-process: words in, an invocation or a usage error (in the tool's
// own words) out. Every rule of the command line is here; the process tests keep only what needs
// a process.
#include "cli/command_line.h"
#include "cli/command_definitions.h"

#include "common/version.h"
#include "platform/key_capture.h"
#include "platform/keyboard_layout.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace orvane::cli {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// Puts each word in its own brackets for failure messages, so that word boundaries and empty words
// stay visible: {"check", ""} becomes "[check] [] ", and {"--device", "Tolvo Reader"} can't be
// mistaken for three words. The space after the last word is harmless, because the result is only
// ever printed.
std::string Joined(const std::vector<std::string>& words) {
    std::string joined;
    for (const std::string& word : words) joined += "[" + word + "] ";
    return joined;
}

// One row of the usage-error table: the words as they arrive after the shell has split them, and
// text that must occur somewhere in the resulting message.
struct ErrorCase {
    std::vector<std::string> words;
    // A plain pointer that owns nothing, so its text must outlive the row. String literals do; a
    // message built at run time must be kept in a variable declared before the table.
    const char* says;  // a part of the message
};

// Table-driven: each row is parsed from scratch and its message is matched by substring, so a row
// pins only the part of the wording that matters to it. To cover a new rule of the command line,
// add a row here.
TEST(CommandLineTest, UsageErrorsSayWhatIsWrongInTheToolsOwnWords) {
    // How this system names layouts (XKB's names and variants, or Windows' identifiers).
    const std::string kLayoutError =
        std::string("test-read --layout: ") + platform::KeyboardLayoutNaming().placeholder +
        " names a keyboard layout, e.g. " + platform::KeyboardLayoutNaming().examples;
    // The order of the words matters. --simulate takes the next word as its file only if that word
    // is neither an option nor a command: "--simulate frobnicate" leaves no command, while
    // "--simulate load" still finds load. Limits are tested one step outside: 256 for 0..255, 3601
    // for 3600, 86401 for 86400. The count of twenty nines is beyond even 64 bits, so it must be
    // refused rather than wrapped. One row points into kLayoutError, which therefore has to be
    // declared first.
    const ErrorCase cases[] = {
        // Commands.
        {{"frobnicate"},
         "\"frobnicate\" is not a command; the commands are: list, set-interval, "
         "load, check, watch"},
        {{"--trace", "frobnicate", "--busy-wait", "1"}, "\"frobnicate\" is not a command"},
        {{"--simulate", "frobnicate"},
         "no command given (\"frobnicate\" was taken as --simulate's FILE); the commands are"},
        {{"--simulate"}, "no command given; the commands are: list"},
        {{"--simulate", "--trace"}, "no command given"},
        {{"list", "check", "a.cfg"}, "one command at a time: list and check"},
        {{"--frob", "list"}, "unknown option \"--frob\" for list"},
        {{"--frob"}, "unknown option \"--frob\""},
        {{"set-interval", "3", "4"},
         "unexpected argument \"4\" (see orvane-cli set-interval --help)"},
        {{"load", "a.cfg", "b.cfg"}, "unexpected argument \"b.cfg\""},
        // The command's name again is one more word it does not take, for every command.
        {{"list", "list"}, "unexpected argument \"list\" (see orvane-cli list --help)"},
        {{"check", "a.cfg", "check"},
         "unexpected argument \"check\" (see orvane-cli check --help)"},
        {{"set-interval", "3", "set-interval"}, "unexpected argument \"set-interval\""},
        {{"watch", "--load-default", "watch"}, "unexpected argument \"watch\""},
        {{"test-read", "test-read"}, "unexpected argument \"test-read\""},
        // Values.
        {{"set-interval", "256"}, "set-interval: N must be a whole number from 0 to 255"},
        {{"set-interval", "abc"}, "not \"abc\""},
        {{"set-interval", "20x"}, "0 to 255"},
        {{"set-interval", ""}, "0 to 255"},
        {{"set-interval", "-1"}, "0 to 255"},
        {{"set-interval"}, "set-interval needs N: the interval in units of 10 ms, 0..255"},
        {{"check"}, "check needs SCRIPT"},
        {{"check", ""}, "check: SCRIPT must not be empty"},
        {{"load", ""}, "load: SCRIPT must not be empty"},
        {{"--busy-wait", "soon", "load"}, "--busy-wait: SECONDS must be a number from 0 to 3600"},
        {{"--busy-wait", "3601", "load"}, "not \"3601\""},
        {{"--device"}, "--device needs a value (NAME)"},
        {{"--device", "a", "--device", "b", "list"}, "--device was given more than once"},
        // An empty value is a variable left unset: never "the default".
        {{"--simulate=", "list"}, "--simulate= needs a file name"},
        {{"--simulate", "", "list"}, "--simulate= needs a file name"},
        {{"--path", "", "load"}, "--path must not be empty"},
        {{"--serial", "", "load"}, "--serial must not be empty"},
        {{"--serial", "/dev/" + std::string(64, 'x'), "load"},
         "a port name holds at most 63 bytes"},
        // Which reader.
        {{"--device", "a", "--path", "b", "load"}, "--device and --path cannot be used together"},
        {{"--device", "Tolvo Reader", "--all", "load"},
         "--device and --all cannot be used together"},
        {{"--serial", "/dev/null", "--simulate", "load"},
         "--serial and --simulate cannot be used together"},
        {{"--serial", "/dev/null", "list"}, "list enumerates HID readers"},
        // Options of other commands.
        {{"--strict", "set-interval", "5"},
         "--strict applies to load and watch only, not to set-interval"},
        {{"list", "--count", "3"}, "--count applies to watch and test-read only, not to list"},
        {{"--log", "x.log", "load"}, "--log applies to watch only"},
        // watch.
        {{"watch"},
         "watch needs something to do: --set-interval N, --load SCRIPT or --load-default"},
        {{"watch", "--existing", "--count", "3"}, "needs something to do"},
        {{"watch", "--set-interval", "256"}, "watch --set-interval: N must be"},
        {{"watch", "--load-default", "--count", "0"},
         "watch --count: N must be a whole number from 1"},
        {{"watch", "--load-default", "--count", "x"}, "not \"x\""},
        {{"watch", "--load-default", "--count", "99999999999999999999"}, "--count: N must be"},
        {{"watch", "--load", ""}, "watch --load: SCRIPT must not be empty"},
        {{"watch", "--load", "a.cfg", "--load-default"},
         "--load and --load-default cannot be used together"},
        {{"--device", "Reader A", "watch", "--load-default"}, "--device does not apply"},
        {{"--all", "watch", "--load-default"}, "--all does not apply"},
        {{"watch", "--load-default", "--log", ""}, "watch --log: FILE must not be empty"},
        // test-read.
        {{"test-read", "--count", "0"}, "test-read --count: N must be a whole number from 1"},
        {{"test-read", "--timeout", "soon"},
         "test-read --timeout: S must be a number of seconds from 0 to 86400"},
        {{"test-read", "--timeout", "86401"}, "not \"86401\""},
        {{"test-read", "--timeout", "-1"}, "--timeout: S must be"},
        {{"test-read", "--layout", "fr;rm -rf"}, kLayoutError.c_str()},
        {{"test-read", "--layout", "fr:"}, "names a keyboard layout"},
        {{"test-read", "--layout", ":bepo"}, "names a keyboard layout"},
        {{"test-read", "--layout", "../../etc/passwd"}, "names a keyboard layout"},
        {{"--all", "test-read"}, "test-read listens to one reader: --all does not apply"},
        {{"--serial", "/dev/ttyUSB0", "test-read"}, "--serial does not apply"},
        {{"load", "--no-grab"}, "--no-grab applies to test-read only, not to load"},
        {{"--layout", "fr", "watch", "--load-default"},
         "--layout applies to test-read only, not to watch"},
        {{"set-interval", "5", "--timeout", "3"}, "--timeout applies to test-read only"},
        {{"test-read", "extra"}, "unexpected argument \"extra\" (see orvane-cli test-read --help)"},
    };
    for (const ErrorCase& c : cases) {
        // Added to every failure reported in this pass of the loop; without it a failed check
        // would not tell which row it came from.
        SCOPED_TRACE(Joined(c.words));
        const ParsedCommandLine parsed = ParseCommandLine(c.words);
        // get_if gives null when the variant holds an invocation or a help text instead, so one
        // pointer both tests the kind of result and reads it.
        const auto* error = std::get_if<UsageError>(&parsed);
        // Has to be the fatal form, since the next lines dereference the pointer. It leaves the
        // whole test, so the rows after a command line that was wrongly accepted are not run.
        ASSERT_NE(error, nullptr);
        EXPECT_THAT(error->message, HasSubstr(c.says));
        // No row in this table has --json among its words, so the flag must stay false; the next
        // test covers the opposite case.
        EXPECT_FALSE(error->json);
        // The library's own wording never leaks out.
        for (const char* leak : {"required", "TEXT", "Subcommand", "subcommand", "excludes"}) {
            // The match is case-sensitive, which is why "Subcommand" and "subcommand" are both
            // listed and why lower-case words such as "text" are still allowed. The tool's own
            // messages have to avoid these words too: a new one containing "required" would fail
            // here.
            EXPECT_THAT(error->message, Not(HasSubstr(leak)));
        }
    }
}

// The error carries what is known about the command line although parsing failed: the command, if
// one was recognised, and the request for JSON. Both must survive whichever stage refuses the
// words, be it a missing value, a bad value, a repeated option or an unknown command.
TEST(CommandLineTest, AUsageErrorKnowsItsCommandAndWhetherJsonWasAsked) {
    const struct {
        std::vector<std::string> words;
        // Empty when no word named a command, as with "bogus". In the "--simulate=" row the faulty
        // option stands before the command, and yet Watch must still be reported.
        std::optional<Command> command;
    } cases[] = {
        {{"--json", "bogus"}, std::nullopt},
        {{"--json", "set-interval"}, Command::SetInterval},
        {{"--json", "watch", "--count", "0", "--load-default"}, Command::Watch},
        {{"--json", "--simulate=", "watch"}, Command::Watch},
        {{"--json", "--device", "x", "--device", "y", "load"}, Command::Load},
        {{"--json", "test-read", "--layout", "a b"}, Command::TestRead},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Joined(c.words));
        const ParsedCommandLine parsed = ParseCommandLine(c.words);
        const auto* error = std::get_if<UsageError>(&parsed);
        ASSERT_NE(error, nullptr);
        EXPECT_TRUE(error->json);
        // Compares two optionals: an empty one equals only another empty one, so the "bogus" row
        // fails if any command at all is reported.
        EXPECT_EQ(error->command, c.command);
    }
}

// For the tests that expect success: parses the words and hands back the invocation. It returns a
// value, so the fatal ASSERT macros, which need a void function, can't be used; failures are
// recorded here and the caller goes on.
Invocation Parsed(const std::vector<std::string>& words) {
    const ParsedCommandLine parsed = ParseCommandLine(words);
    if (const auto* error = std::get_if<UsageError>(&parsed)) {
        ADD_FAILURE() << Joined(words) << ": " << error->message;
        // A default invocation lets the caller's checks run without touching a variant that holds
        // something else. They may then fail as well; the message recorded above is the one to
        // read first.
        return {};
    }
    // With errors handled above, what remains to be ruled out is a text to print, which words such
    // as --help produce.
    EXPECT_TRUE(std::holds_alternative<Invocation>(parsed)) << Joined(words);
    return std::holds_alternative<Invocation>(parsed) ? std::get<Invocation>(parsed) : Invocation{};
}

// Options may come before or after the command, the command's own options too.
TEST(CommandLineTest, OptionsGoBeforeOrAfterTheCommand) {
    // The same request in four orders, which must all give the same invocation. They also cover
    // the places where --simulate can stand without a file: before another option, as the last
    // word, and directly before the command name, where "load" must remain the command.
    const std::vector<std::vector<std::string>> spellings = {
        {"--simulate", "--strict", "--json", "--device", "R", "load", "warn.cfg"},
        {"load", "warn.cfg", "--strict", "--json", "--device", "R", "--simulate"},
        {"--json", "load", "--strict", "--device", "R", "warn.cfg", "--simulate"},
        {"--device=R", "--simulate", "load", "--json", "warn.cfg", "--strict"},
    };
    for (const auto& words : spellings) {
        SCOPED_TRACE(Joined(words));
        const Invocation invocation = Parsed(words);
        EXPECT_EQ(invocation.command, Command::Load);
        EXPECT_EQ(invocation.bus.kind, link::BusKind::Emulator);
        // An empty file name together with the Emulator kind means that --simulate was given
        // without a file. An empty name that was typed, as in "--simulate=", is a usage error
        // instead, so the two can't be confused.
        EXPECT_EQ(invocation.bus.emulatorFile, "");
        EXPECT_TRUE(invocation.strict);
        EXPECT_TRUE(invocation.json);
        EXPECT_EQ(invocation.query.by, link::ReaderQuery::By::Name);
        EXPECT_EQ(invocation.query.text, "R");
        EXPECT_EQ(invocation.script, "warn.cfg");
    }
    // --count and --log belong to particular commands, yet they are accepted before the command is
    // known; whether they fit it can only be decided once "watch" has been read.
    const Invocation watch = Parsed({"--count", "3", "--log", "p.log", "watch", "--load-default"});
    EXPECT_EQ(watch.watch.count, 3u);
    EXPECT_EQ(watch.watch.log, "p.log");
    // Says that a script is to be written, not which one: --load-default sets it here, and --load
    // with a name sets it as well.
    EXPECT_TRUE(watch.watch.load);
}

TEST(CommandLineTest, EachCommandGetsItsValues) {
    // 255 is the highest interval accepted, the counterpart of the refused 256 in the error table.
    // The wait is given in seconds, may have a fraction and is kept in milliseconds: 0.25 becomes
    // 250.
    const Invocation interval = Parsed({"--busy-wait", "0.25", "set-interval", "255"});
    EXPECT_EQ(interval.command, Command::SetInterval);
    EXPECT_EQ(interval.interval, config::KeyInterval(255));
    EXPECT_EQ(interval.busyWait, std::chrono::milliseconds(250));
    // Neither a bus nor a reader was named, so this line and the next pin the defaults: the
    // system's bus and the first reader.
    EXPECT_EQ(interval.bus.kind, link::BusKind::System);
    EXPECT_EQ(interval.query.by, link::ReaderQuery::By::First);

    const Invocation load = Parsed({"--simulate=bus.json", "--all", "--trace", "load"});
    EXPECT_EQ(load.bus.emulatorFile, "bus.json");
    EXPECT_EQ(load.query.by, link::ReaderQuery::By::Every);
    EXPECT_TRUE(load.trace);
    EXPECT_EQ(load.script, "") << "no SCRIPT: the default write";

    // The file as a separate word, where the case above glues it on with "=". It works because
    // "bus.json" is not the name of a command, and "list" is still found after it.
    const Invocation simulateFile = Parsed({"--simulate", "bus.json", "list"});
    EXPECT_EQ(simulateFile.bus.emulatorFile, "bus.json");
    EXPECT_EQ(simulateFile.command, Command::List);

    // --serial settles two things at once, the kind of bus and the reader on it, which is why it
    // can't be combined with --simulate. The script "-" is passed on as typed.
    const Invocation serial = Parsed({"--serial", "COM3", "load", "-"});
    EXPECT_EQ(serial.bus.kind, link::BusKind::Serial);
    EXPECT_EQ(serial.query.by, link::ReaderQuery::By::SerialPort);
    EXPECT_EQ(serial.query.text, "COM3");
    EXPECT_EQ(serial.script, "-");

    const Invocation path = Parsed({"--path", "/dev/hidraw3", "load"});
    EXPECT_EQ(path.query.by, link::ReaderQuery::By::Path);
    EXPECT_EQ(path.query.text, "/dev/hidraw3");

    // The empty word is a real value for --device, while --path and --serial refuse it. The query
    // must be By::Name with empty text and must not fall back to By::First.
    const Invocation nameless = Parsed({"--device", "", "load"});
    EXPECT_EQ(nameless.query.by, link::ReaderQuery::By::Name)
        << "\"\" names a reader without a name";
    EXPECT_EQ(nameless.query.text, "");

    // The script of a station may come from standard input: it is read before waiting.
    const Invocation watch = Parsed({"watch", "--set-interval", "5", "--load", "-", "--existing"});
    EXPECT_EQ(watch.watch.interval, config::KeyInterval(5));
    EXPECT_EQ(watch.watch.script, "-");
    EXPECT_TRUE(watch.watch.load);
    EXPECT_TRUE(watch.watch.existing);
    // Zero stands for a --count that was not given. It can't be typed, since "--count 0" is a
    // usage error, so the two cases stay distinct.
    EXPECT_EQ(watch.watch.count, 0u);

    // The defaults of test-read, which differ from those of watch: without --count it takes one
    // card rather than leaving the count at zero, and it has a timeout from the start.
    const Invocation read = Parsed({"--device", "R", "test-read"});
    EXPECT_EQ(read.command, Command::TestRead);
    EXPECT_EQ(read.query.by, link::ReaderQuery::By::Name);
    EXPECT_EQ(read.testRead.count, 1u) << "one card unless --count says more";
    EXPECT_EQ(read.testRead.timeout, kDefaultTestReadTimeout);
    EXPECT_EQ(read.testRead.layout, "") << "the desktop's layout";
    EXPECT_TRUE(read.testRead.grab);

    // A variant where layouts have them (XKB's); Windows' identifiers have none.
    const bool variants = platform::KeyboardLayoutNaming().variants;
    // The layout is split at the colon: "fr:bepo" gives layout "fr" and variant "bepo". Both
    // halves must be there, as the error table refuses "fr:" and ":bepo". Where layouts have no
    // variants, plain "fr" is used and the variant must stay empty. The timeout may have a
    // fraction: 2.5 seconds become 2500 ms.
    const Invocation many =
        Parsed({"--count", "3", "--path", "/dev/hidraw2", "test-read", "--timeout", "2.5",
                "--layout", variants ? "fr:bepo" : "fr", "--no-grab", "--json"});
    EXPECT_EQ(many.query.by, link::ReaderQuery::By::Path);
    EXPECT_EQ(many.testRead.count, 3u);
    EXPECT_EQ(many.testRead.timeout, std::chrono::milliseconds(2500));
    EXPECT_EQ(many.testRead.layout, "fr");
    EXPECT_EQ(many.testRead.variant, variants ? "bepo" : "");
    EXPECT_FALSE(many.testRead.grab) << "taken everywhere, so scripts work on either system";
    EXPECT_TRUE(many.json);
    // Without variants the colon form must be refused outright, not accepted with the part after
    // the colon dropped.
    if (!variants) {
        const auto refused = ParseCommandLine({"test-read", "--layout", "de:nodeadkeys"});
        // Must be fatal, because std::get on the next line throws if the variant holds another
        // kind of result.
        ASSERT_TRUE(std::holds_alternative<UsageError>(refused));
        EXPECT_THAT(std::get<UsageError>(refused).message,
                    HasSubstr("--layout: LAYOUT names a keyboard layout, e.g. 00000407"));
    }

    // A timeout of 0 becomes an empty optional, not a wait of zero length, so code that uses it
    // has to test for a value first. Leaving --timeout out is a different case and gives
    // kDefaultTestReadTimeout.
    const Invocation forever = Parsed({"test-read", "--timeout", "0", "--layout", "0000040C"});
    EXPECT_EQ(forever.testRead.timeout, std::nullopt) << "0: until interrupted";
    EXPECT_EQ(forever.testRead.layout, "0000040C") << "a Windows layout identifier";
    EXPECT_EQ(forever.testRead.variant, "");
}

// Help and version come back as text in the result instead of being printed by the parser, so they
// can be checked here without starting a process.
TEST(CommandLineTest, HelpAndVersionAreTextsToPrint) {
    const auto version = ParseCommandLine({"--version"});
    ASSERT_TRUE(std::holds_alternative<InfoText>(version));
    // Compared whole, including the final newline. The strings are joined by the compiler, so
    // ORVANE_VERSION has to expand to a string literal.
    EXPECT_EQ(std::get<InfoText>(version).text, "orvane-cli " ORVANE_VERSION "\n");

    const auto help = ParseCommandLine({"--help"});
    ASSERT_TRUE(std::holds_alternative<InfoText>(help));
    // A reference into the variant, not a copy: "help" must stay alive and unchanged for as long
    // as the text is used.
    const std::string& text = std::get<InfoText>(help).text;
    for (const char* word :
         {"list", "set-interval", "load", "check", "watch", "--simulate", "--serial", "--trace",
          "--json", "--all", "Exit status", "130", "143"}) {
        EXPECT_THAT(text, HasSubstr(word));
    }
    EXPECT_THAT(text, Not(HasSubstr("--completion-data")));
    EXPECT_THAT(text, Not(HasSubstr("--load-default"))) << "watch's options are in watch --help";

    // "watch" alone is a usage error because it has nothing to do; with --help the text must win
    // over that check. The same holds for set-interval without its N further down.
    const auto watch = ParseCommandLine({"watch", "--help"});
    ASSERT_TRUE(std::holds_alternative<InfoText>(watch));
    const std::string& watchText = std::get<InfoText>(watch).text;
    for (const char* word : {"--set-interval N", "--load SCRIPT", "--load-default", "--existing",
                             "--count N", "--log FILE", "--strict", "130"}) {
        EXPECT_THAT(watchText, HasSubstr(word));
    }
    // Nothing of the library's placeholders, nor options that do not apply to watch.
    for (const char* word : {"TEXT", "REQUIRED", "--device", "--path"}) {
        EXPECT_THAT(watchText, Not(HasSubstr(word)));
    }
    const auto testRead = ParseCommandLine({"test-read", "--help"});
    ASSERT_TRUE(std::holds_alternative<InfoText>(testRead));
    const std::string& testReadText = std::get<InfoText>(testRead).text;
    const std::string layout =
        std::string("--layout ") + platform::KeyboardLayoutNaming().placeholder;
    // Strings rather than plain pointers, because the layout option and its examples are put
    // together at run time from the platform's naming.
    for (const std::string& word :
         {std::string("--count N"), std::string("--timeout S"), layout,
          std::string("e.g. ") + platform::KeyboardLayoutNaming().examples,
          std::string("no card was tapped")}) {
        EXPECT_THAT(testReadText, HasSubstr(word));
    }
    // Only where the reader's keyboard can be taken is there anything to leave shared; and only
    // XKB's layouts have variants.
    EXPECT_EQ(testReadText.find("--no-grab") != std::string::npos,
              platform::SystemTakesKeyboards());
    // Comparing the two booleans checks both directions: the example must appear where layouts
    // have variants and must be absent where they have none.
    EXPECT_EQ(testReadText.find("nodeadkeys") != std::string::npos,
              platform::KeyboardLayoutNaming().variants);
    const auto setInterval = ParseCommandLine({"set-interval", "--help"});
    // The set-interval command has a value that must be given, so this is where the library's own
    // marker for such values would show up.
    EXPECT_THAT(std::get<InfoText>(setInterval).text, Not(HasSubstr("REQUIRED")));

    // The usage lines as the words must be typed: what a command requires has no brackets,
    // what it may leave out has them, and an optional value is glued to its option.
    const struct {
        std::vector<std::string> args;
        // The usage rows end with a newline, so nothing may follow the last placeholder:
        // "[SCRIPT]" for load and a bare "SCRIPT" for check are complete as written.
        const char* has;
    } usages[] = {
        {{"set-interval", "--help"}, "Usage: orvane-cli set-interval [OPTIONS] N\n"},
        {{"check", "--help"}, "Usage: orvane-cli check [OPTIONS] SCRIPT\n"},
        {{"load", "--help"}, "Usage: orvane-cli load [OPTIONS] [SCRIPT]\n"},
        {{"--help"}, "  --simulate[=FILE]  "},
        {{"list", "--help"}, "1 the output could not be written"},
    };
    for (const auto& usage : usages) {
        SCOPED_TRACE(usage.has);
        const auto parsed = ParseCommandLine(usage.args);
        ASSERT_TRUE(std::holds_alternative<InfoText>(parsed));
        EXPECT_THAT(std::get<InfoText>(parsed).text, HasSubstr(usage.has));
    }
}

// The options completion leaves out for a command are those the checks refuse with it: one
// table, held to the parser here.
TEST(CommandLineTest, EveryRefusedOptionIsRefusedByTheChecks) {
    // Walks the table itself instead of a list written out here, so an entry added to it is tested
    // without touching this file. The entry for --serial and list, for instance, becomes the words
    // "--serial x list".
    for (const definitions::CommandOption& refused : definitions::RefusedOptions()) {
        for (const Command command : refused.commands) {
            std::vector<std::string> args{refused.name};
            // --all is a flag, while the other options need a value. Without the "x" such an
            // option would take the command's name as its value, and the error would be about a
            // missing command, not about the refusal.
            if (std::string(refused.name) != "--all") args.push_back("x");
            args.push_back(CommandName(command));
            // A bare "watch" is a usage error in itself. Giving it something to do leaves the
            // refused option as the reason for the error.
            if (command == Command::Watch) args.push_back("--load-default");
            SCOPED_TRACE(std::string(refused.name) + " " + CommandName(command));
            EXPECT_TRUE(std::holds_alternative<UsageError>(ParseCommandLine(args)));
        }
    }
}

// The completion data is made from the very definitions that parse, so the shell's completion
// cannot drift from the options.
TEST(CommandLineTest, CompletionDataListsEveryCommandAndOption) {
    const auto parsed = ParseCommandLine({"--completion-data"});
    ASSERT_TRUE(std::holds_alternative<InfoText>(parsed));
    const std::string& data = std::get<InfoText>(parsed).text;
    // Each line has tab-separated fields: the command, or "-" for an option that is not tied to
    // one, then the option or argument, then its placeholder. A flag has an empty last field, so
    // its line ends in a tab and a newline, and matching that newline proves that no value is
    // announced. Lines starting with "command" name the commands; those starting with "refuses"
    // pair a command with an option it won't take.
    for (const char* line : {"command\tlist\n",
                             "command\twatch\n",
                             "-\t--device\tNAME\n",
                             "-\t--path\tPATH\n",
                             "-\t--serial\tPORT\n",
                             "-\t--simulate\t[=FILE]\n",
                             "-\t--busy-wait\tSECONDS\n",
                             "-\t--all\t\n",
                             "-\t--help\t\n",
                             "-\t--version\t\n",
                             "load\tSCRIPT\tSCRIPT\n",
                             "load\t--strict\t\n",
                             "check\tSCRIPT\tSCRIPT\n",
                             "set-interval\tN\tN\n",
                             "watch\t--load\tSCRIPT\n",
                             "watch\t--log\tFILE\n",
                             "watch\t--count\tN\n",
                             "watch\t--set-interval\tN\n",
                             "watch\t--load-default\t\n",
                             "watch\t--existing\t\n",
                             "watch\t--strict\t\n",
                             "command\ttest-read\n",
                             "test-read\t--count\tN\n",
                             "test-read\t--timeout\tS\n",
                             "refuses\twatch\t--device\n",
                             "refuses\ttest-read\t--all\n",
                             "refuses\tlist\t--serial\n"}) {
        // Looks for each line anywhere in the data, so neither the order of the lines nor
        // additional ones matter to this test.
        EXPECT_THAT(data, HasSubstr(line));
    }
    // Kept out of the list above because the placeholder depends on how the platform names
    // layouts.
    EXPECT_THAT(data, HasSubstr(std::string("test-read\t--layout\t") +
                                platform::KeyboardLayoutNaming().placeholder + "\n"));
    // Completion offers --no-grab only where the keyboard can be taken, just as the help text
    // does. The parser accepts the option everywhere all the same.
    EXPECT_EQ(data.find("test-read\t--no-grab\t\n") != std::string::npos,
              platform::SystemTakesKeyboards());
    // --count is also accepted before the command, but it must be listed under watch and test-read
    // alone, not among the options for every command.
    EXPECT_THAT(data, Not(HasSubstr("-\t--count"))) << "hidden copies are not offered twice";
    // The option that produces this data is meant for the completion script, so it is left out
    // here as it is in the help text.
    EXPECT_THAT(data, Not(HasSubstr("completion-data")));
}

}  // namespace
}  // namespace orvane::cli
