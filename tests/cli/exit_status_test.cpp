// orvane-cli's exit status table and the texts made from it: every help ends with its command's
// statuses, the manual's data explains every status any help or any run gives, and the
// interruptions named are the ones this OS delivers.
#include "cli/exit_status.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <variant>
#include <vector>

#include "platform/process.h"

namespace orvane::cli {
namespace {

using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

constexpr Command kCommands[] = {Command::List,  Command::SetInterval, Command::Load,
                                 Command::Check, Command::Watch,       Command::TestRead};

std::string Help(std::vector<std::string> arguments) {
    arguments.emplace_back("--help");
    const ParsedCommandLine parsed = ParseCommandLine(arguments);
    return std::holds_alternative<InfoText>(parsed) ? std::get<InfoText>(parsed).text : "";
}

// The footer on one line, as it reads.
std::string Flat(std::string footer) {
    std::replace(footer.begin(), footer.end(), '\n', ' ');
    return footer;
}

// The statuses a footer names: the numbers that start an item ("; 3 no reader found").
std::set<int> StatusesIn(const std::string& footer) {
    std::set<int> statuses;
    const std::string flat = Flat(footer);
    const std::string body = flat.substr(flat.find(':') + 1);
    std::istringstream items(body);
    std::string item;
    while (std::getline(items, item, ';')) {
        statuses.insert(std::stoi(item));
    }
    return statuses;
}

// status -> what the manual says of it.
std::map<int, std::string> DataLines() {
    std::map<int, std::string> lines;
    std::istringstream data(ExitStatusData());
    std::string line;
    while (std::getline(data, line)) {
        const std::size_t tab = line.find('\t');
        EXPECT_NE(tab, std::string::npos) << line;
        if (tab == std::string::npos) continue;
        EXPECT_TRUE(lines.emplace(std::stoi(line.substr(0, tab)), line.substr(tab + 1)).second)
            << "one line per status: " << line;
    }
    return lines;
}

TEST(ExitStatusTest, EveryHelpEndsWithItsCommandsFooter) {
    EXPECT_THAT(Help({}), EndsWith(ExitStatusFooter(std::nullopt) + "\n"));
    for (const Command command : kCommands) {
        SCOPED_TRACE(CommandName(command));
        const std::string footer = ExitStatusFooter(command);
        EXPECT_THAT(footer, StartsWith("Exit status: 0 "));
        EXPECT_THAT(Help({CommandName(command)}), EndsWith(footer + "\n"));
        std::istringstream lines(footer);
        for (std::string line; std::getline(lines, line);) {
            EXPECT_LE(line.size(), 80U) << line;
            // A status is never cut off from its meaning.
            EXPECT_FALSE(!line.empty() && std::isdigit(static_cast<unsigned char>(line.back())))
                << line;
        }
    }
}

// The manual explains every status a help names and every status a run can end with.
TEST(ExitStatusTest, TheManualExplainsEveryStatus) {
    const std::map<int, std::string> data = DataLines();
    std::set<int> named = StatusesIn(ExitStatusFooter(std::nullopt));
    for (const Command command : kCommands) {
        const std::set<int> own = StatusesIn(ExitStatusFooter(command));
        named.insert(own.begin(), own.end());
        EXPECT_TRUE(own.count(kExitOk) == 1 && own.count(kExitUsage) == 1)
            << CommandName(command) << ": every command can succeed and be misused";
    }
    for (const config::RunOutcome outcome :
         {config::RunOutcome::Success, config::RunOutcome::LinkFailure,
          config::RunOutcome::ScriptError, config::RunOutcome::Interrupted}) {
        named.insert(ExitStatusFor(outcome));
    }
    for (const int status : named) {
        SCOPED_TRACE(status);
        ASSERT_EQ(data.count(status), 1U);
        EXPECT_FALSE(data.at(status).empty());
    }
    EXPECT_EQ(data.size(), named.size()) << "the manual explains no status nothing returns";
    EXPECT_THAT(data.at(kExitFailure), HasSubstr("test-read: no card was tapped in time"));
}

// The interruptions named are the ones this OS delivers: SIGHUP's 129 on Linux, Ctrl-Break on
// Windows, each in the help of every command it can stop, and in none of the others.
TEST(ExitStatusTest, InterruptionsAreTheOSsOwn) {
    const auto kinds = platform::InterruptionKinds();
    ASSERT_FALSE(kinds.empty());
    EXPECT_EQ(kinds.front().status, kExitInterrupted) << "Ctrl-C first";
    const std::map<int, std::string> data = DataLines();
    for (const platform::InterruptionKind& kind : kinds) {
        SCOPED_TRACE(kind.status);
        for (const Command command :
             {Command::SetInterval, Command::Load, Command::Watch, Command::TestRead}) {
            EXPECT_THAT(Flat(ExitStatusFooter(command)),
                        HasSubstr(std::to_string(kind.status) + " " + kind.brief));
        }
        for (const Command command : {Command::List, Command::Check}) {
            EXPECT_THAT(ExitStatusFooter(command), Not(HasSubstr(std::to_string(kind.status))));
        }
        ASSERT_EQ(data.count(kind.status), 1U);
        EXPECT_THAT(data.at(kind.status), StartsWith(kind.description));
    }
#ifdef _WIN32
    EXPECT_THAT(Flat(ExitStatusFooter(std::nullopt)), Not(HasSubstr("SIG")));
#else
    EXPECT_THAT(Flat(ExitStatusFooter(std::nullopt)),
                HasSubstr("129 the terminal closed (SIGHUP)"));
#endif
}

}  // namespace
}  // namespace orvane::cli
