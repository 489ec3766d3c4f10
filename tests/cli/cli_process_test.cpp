// orvane-cli as an integrator runs it: arguments, stdout, stderr and an exit status, against the
// emulator (--simulate with description files written here), a pseudo-terminal standing in for
// a serial reader, and hidapi on a machine without readers. Most runs are in-process (the whole
// tool but main()); what needs a process (standard input, a closed pipe, a full disk, signals,
// how the process ends) runs orvane-cli as a child.
#ifndef _WIN32
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <poll.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "child_process.h"
#include "cli/runners.h"
#include "platform/system.h"
#include "regex_matcher.h"
#ifdef _WIN32
#include "platform/windows/win32_text.h"
#else
// POSIX leaves this declaration to the program. Spawn hands the variable to posix_spawn, so the
// child runs with the test's own environment.
extern char** environ;
#endif

namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

const std::string kExamples = ORVANE_EXAMPLES_DIR;

// How each system's words for a refused reader and a missing port start.
#ifdef _WIN32
const std::string kAccessAdvice = "Windows refused access to the reader";
// Asked from the system at run time, not written out, because Windows words its error texts in the
// user's language.
const std::string kNoSuchPort = orvane::platform::win32::ErrorText(ERROR_FILE_NOT_FOUND);
#else
const std::string kAccessAdvice = "/udev/rules.d/70-orvane.rules";
const std::string kNoSuchPort = "No such file";
#endif

// What one run left behind, whichever helper made it. A status of -1 means that no child was
// started. The status alone cannot tell exit(130) from a death by SIGINT, as both read 130;
// diedOfSignal does, and Reap is what sets it.
struct CliRun {
    int status = -1;
    std::string out;
    std::string err;
    bool diedOfSignal = false;  // ended by a signal's default action, as a shell sees it
};

std::string ReadFile(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
#ifdef _WIN32
    // A Windows console program writes its text with CR LF line ends.
    std::string lines = text.str();
    // Only the CR of a CR LF pair is removed, so a lone CR, as a progress bar writes, stays. After
    // the erase `at` stands on the line feed, and the next search goes on from there.
    for (std::size_t at = 0; (at = lines.find("\r\n", at)) != std::string::npos;) lines.erase(at, 1);
    return lines;
#else
    return text.str();
#endif
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    // A final line feed does not add an empty last element, so "a\nb\n" gives two lines and empty
    // text gives none. The tests that count output lines rely on this.
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

std::vector<std::string> OutputReports(const std::string& trace) {
    std::vector<std::string> reports;
    for (const std::string& line : Lines(trace)) {
        // The mark must start the line. Trace lines that name their reader first, such as "emu:a:
        // > 00 ...", are therefore not collected; the watch tests search the text for those.
        if (line.rfind("> ", 0) == 0) reports.push_back(line);
    }
    return reports;
}

// "> 00 " + hex of the first frame bytes: the start of the output report that carries a
// request of `request` (hex, e.g. "E4 01 02"), whose frame length field is n + 3.
std::string ReportStart(const std::string& request) {
    // Each byte takes two digits and all but the last a space, so adding 1 makes the length a
    // multiple of 3. "E4 01 02" has 8 characters: (8 + 1) / 3 = 3 bytes, the length field is 6,
    // and the result is "> 00 00 06 00 E4 01 02 ".
    const std::size_t n = (request.size() + 1) / 3;
    char length[8];
    std::snprintf(length, sizeof length, "%02X %02X", static_cast<unsigned>((n + 3) >> 8),
                  static_cast<unsigned>((n + 3) & 0xFF));
    // The closing space demands that another byte follows the request. The length in front keeps a
    // longer request with the same first bytes from matching.
    return std::string("> 00 ") + length + " 00 " + request + " ";
}

// Gives each test a scratch folder of its own and the ways to run the tool. Run calls it inside
// the test process, which is quick but has no standard input, signals or exit of its own;
// RunProcess, RunAndSignal and RunIntoClosedPipe start a child for those. All of them return a
// CliRun, so the checks look the same.
class CliTest : public ::testing::Test {
protected:
    void SetUp() override { dir_ = orvane::test_support::MakeScratchDir("orvane_cli_"); }
    void TearDown() override {
        // With an error code, remove_all reports a failure instead of throwing, so a file that
        // cannot be deleted does not fail a test that has passed.
        std::error_code ignored;
        fs::remove_all(dir_, ignored);
    }

    std::string Write(const std::string& name, const std::string& content) {
        const fs::path path = dir_ / name;
        // The stream is a temporary: it is flushed and closed at the end of this statement, before
        // the path is handed out. Binary mode keeps the content byte for byte, which matters where
        // a test depends on a script's exact size.
        std::ofstream(path, std::ios::binary) << content;
        return path.string();
    }

    // "--simulate=<file>" for an emulator description.
    std::string Simulate(const std::string& description) {
        // The counter gives each description its own file, so a test can hold several emulators at
        // once without the later one overwriting the earlier.
        return "--simulate=" + Write("emulator" + std::to_string(++files_) + ".json", description);
    }

    // Where a child's standard input and output go. An empty `out` means a file in the scratch
    // folder that RunProcess reads back into CliRun::out; with another target, such as /dev/full,
    // CliRun::out stays empty.
    struct Io {
        std::string in = orvane::test_support::kNullDevice;  // what stdin reads
        std::string out;  // where stdout goes (default: a file read back)
    };

    // In-process: the whole tool but its process.
    CliRun Run(const std::vector<std::string>& args) {
        std::ostringstream out;
        std::ostringstream err;
        CliRun run;
        // The arguments go in without a program name. The command runs on the calling thread, so a
        // test that plays the reader's side needs a second thread. diedOfSignal keeps its default
        // here.
        run.status = orvane::cli::RunCommandLine(args, out, err);
        run.out = out.str();
        run.err = err.str();
        return run;
    }

    // As a child process.
    CliRun RunProcess(const std::vector<std::string>& args) { return RunProcess(args, Io{}); }
    CliRun RunProcess(const std::vector<std::string>& args, const Io& io) {
        const fs::path outPath = io.out.empty() ? dir_ / "stdout" : fs::path(io.out);
        const fs::path errPath = dir_ / "stderr";
        CliRun run;
        run.status = orvane::test_support::RunChild(ORVANE_CLI_PATH, args, io.in, outPath, errPath);
        // EXPECT and a plain return, because GoogleTest's ASSERT macros return no value and so
        // cannot be used in a function that returns a CliRun.
        EXPECT_NE(run.status, -1) << "cannot start " << ORVANE_CLI_PATH;
        if (run.status == -1) return run;
        if (io.out.empty()) run.out = ReadFile(outPath);
        run.err = ReadFile(errPath);
        return run;
    }

#ifndef _WIN32
    // Starts orvane-cli with `actions` arranging its standard streams (destroyed here); its
    // pid, or -1.
    static pid_t Spawn(const std::vector<std::string>& args, posix_spawn_file_actions_t& actions) {
        std::vector<std::string> storage{ORVANE_CLI_PATH};
        // The list must be complete before the pointers below are taken, as growing it later could
        // move the strings. The copy is needed because argv wants writable char pointers and
        // `args` is const.
        storage.insert(storage.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (std::string& arg : storage) argv.push_back(arg.data());
        argv.push_back(nullptr);
        pid_t pid = 0;
        const int spawned =
            posix_spawn(&pid, ORVANE_CLI_PATH, &actions, nullptr, argv.data(), environ);
        // Destroyed before the result is looked at, so a failed start releases it too. The caller
        // must not use `actions` after this call.
        posix_spawn_file_actions_destroy(&actions);
        EXPECT_EQ(spawned, 0);
        return spawned == 0 ? pid : -1;
    }

    // Waits for the child; its status as a shell sees it (128 + the signal that ended it).
    static void Reap(pid_t pid, CliRun& run) {
        int wstatus = 0;
        // A signal that reaches the test process can interrupt the wait, and then it is simply
        // repeated. Callers turn back on a pid of -1 first, since waitpid would take -1 as "any
        // child".
        while (waitpid(pid, &wstatus, 0) < 0 && errno == EINTR) {
        }
        run.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
        run.diedOfSignal = WIFSIGNALED(wstatus);
    }

    // Runs the tool with stderr on a pipe and sends it `signals`, one after another, once stderr
    // shows `cue`, as an operator pressing Ctrl-C at that moment would.
    CliRun RunAndSignal(const std::vector<std::string>& args, const std::string& cue, int signal) {
        return RunAndSignal(args, cue, std::vector<int>{signal});
    }
    // The child's stderr comes through a pipe, so the test can react while the tool runs; its
    // stdout goes to a file, which cannot fill up and block it as an unread second pipe could. The
    // cue must be text the tool writes by itself, as the signals wait for it.
    CliRun RunAndSignal(const std::vector<std::string>& args, const std::string& cue,
                        const std::vector<int>& signals, const std::string& in = "/dev/null") {
        int pipeFds[2];
        EXPECT_EQ(pipe(pipeFds), 0);
        const std::string outPath = (dir_ / "stdout").string();
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, in.c_str(), O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // The write end becomes the child's stderr. The read end is closed in the child, so that
        // the test is the pipe's one reader.
        posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 2);
        posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
        const pid_t pid = Spawn(args, actions);
        // Without this the test would hold a write end itself, the read below would not see the
        // end of the stream, and the loop would hang after the child had gone.
        close(pipeFds[1]);
        CliRun run;
        if (pid < 0) {
            close(pipeFds[0]);
            return run;
        }
        bool signalled = false;
        char chunk[4096];
        for (;;) {
            const ssize_t got = read(pipeFds[0], chunk, sizeof chunk);
            if (got < 0 && errno == EINTR) continue;
            // Zero is the end of the stream, which comes when the child has ended. Reading goes on
            // after the signals, so what the tool says about the interruption is collected too.
            if (got <= 0) break;
            run.err.append(chunk, static_cast<std::size_t>(got));
            // The whole text so far is searched, not the last chunk, because the cue may arrive
            // split over two reads. The flag keeps later output from sending the signals again.
            if (!signalled && run.err.find(cue) != std::string::npos) {
                // Sent back to back, without waiting for the tool to react to the first one.
                for (const int signal : signals) kill(pid, signal);
                signalled = true;
            }
        }
        close(pipeFds[0]);
        EXPECT_TRUE(signalled) << "never saw \"" << cue << "\"";
        // Runs after the stream has ended, so the child is no longer blocked on its stderr. stdout
        // is read after this, when nothing more is written to the file.
        Reap(pid, run);
        run.out = ReadFile(outPath);
        return run;
    }

    // Runs the tool with stdout on a pipe nobody reads any more, as `orvane-cli ... | head -n0`.
    CliRun RunIntoClosedPipe(const std::vector<std::string>& args) {
        int pipeFds[2];
        EXPECT_EQ(pipe(pipeFds), 0);
        // Closed before the child starts, so its first write already meets a pipe with no reader.
        // Closing it later would make the result depend on timing.
        close(pipeFds[0]);
        const std::string errPath = (dir_ / "stderr").string();
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
        posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const pid_t pid = Spawn(args, actions);
        // The test has no use for its copy of the write end. Nothing is read from this pipe: the
        // answer is in the status and in stderr, which goes to a file.
        close(pipeFds[1]);
        CliRun run;
        if (pid < 0) return run;
        Reap(pid, run);
        run.err = ReadFile(errPath);
        return run;
    }

#endif
    fs::path dir_;
    int files_ = 0;
};

std::string Describe(const CliRun& run) {
    return "exit " + std::to_string(run.status) + "\n--- stdout\n" + run.out + "--- stderr\n" +
           run.err;
}

// Two healthy readers that differ in what they answer: one with "B-IDENT" in its statuses must
// have been Reader B, whatever name or index the output gives.
constexpr const char* kTwoReaders = R"({"devices": [
  {"product": "Reader A", "path": "emu:a"},
  {"product": "Reader B", "path": "emu:b", "identification": "B-IDENT"}
]})";

// Exchanges are counted from 1 for each reader. set-interval needs a single exchange, so this
// fault makes it fail on Reader B and leaves Reader A alone.
constexpr const char* kSecondReaderRefusesFetch = R"({"devices": [
  {"product": "Reader A", "path": "emu:a"},
  {"product": "Reader B", "path": "emu:b", "faults": [{"exchange": 1, "kind": "refused-fetch"}]}
]})";

// A reader, a HID device of another product, a reader with a control character in its
// product string, and a reader this user may not open.
constexpr const char* kMixedBus = R"({"devices": [
  {"product": "Reader A", "path": "emu:a"},
  {"product": "Keyboard", "productId": "0x1234", "path": "emu:kbd"},
  {"productUtf16": [65, 1, 66], "vendorId": 4660, "path": "emu:ctl"},
  {"product": "Locked", "path": "emu:locked", "openError": "permission"}
]})";

// --- basics ---------------------------------------------------------------------------

// A command line the parser accepts can still name an emulator description that cannot be
// used: a usage error too, before a single report goes out. (The parser's own rules are in
// command_line_test.cpp.)
TEST_F(CliTest, UsageErrorsExitTwoAndSendNothing) {
    // "prodcut" is misspelt on purpose: a key the emulator does not know must be refused by name,
    // not ignored, or a typing mistake would quietly give a default reader.
    const std::string malformed = Simulate(R"({"devices": [{"prodcut": "typo"}]})");
    const std::string notJson = Simulate("{devices");
    struct Case {
        std::vector<std::string> args;
        const char* stderrHas;
    };
    const std::vector<Case> cases = {
        {{malformed, "--trace", "list"}, "unknown key \"prodcut\""},
        {{notJson, "--trace", "load"}, "not valid JSON"},
        {{"--simulate=" + (dir_ / "missing.json").string(), "--trace", "list"}, "missing.json"},
        {{"--simulate", "--trace", "set-interval", "256"}, "0 to 255"},
    };
    for (const Case& c : cases) {
        std::string joined;
        for (const std::string& arg : c.args) joined += arg + ' ';
        SCOPED_TRACE(joined);
        const CliRun run = Run(c.args);
        EXPECT_EQ(run.status, 2) << Describe(run);
        EXPECT_THAT(run.err, HasSubstr(c.stderrHas));
        // This means something only because each case passes --trace: a report that went out would
        // show in stderr as a line starting with "> ".
        EXPECT_THAT(OutputReports(run.err), ::testing::IsEmpty());
    }
}

// --- list -----------------------------------------------------------------------------

// stdout holds the table and nothing else; the reader that could not be opened, and the
// advice, go to stderr.
TEST_F(CliTest, ListShowsReadersOnlyWithEscapedNamesAndTheUnopenedOne) {
    const CliRun run = Run({Simulate(kMixedBus), "list"});
    ASSERT_EQ(run.status, 0) << Describe(run);
    EXPECT_EQ(run.out,
              "0\tReader A\temu:a\t0x1209\t0x1009\n"
              "1\tA\\x01B\temu:ctl\t0x1234\t0x1009\n");
    EXPECT_THAT(run.err, HasSubstr("emu:locked"));
    // The access advice comes once (on Linux naming the rule where it is installed).
    const std::size_t first = run.err.find(kAccessAdvice);
    EXPECT_NE(first, std::string::npos) << run.err;
    EXPECT_EQ(run.err.find(kAccessAdvice, first + 1), std::string::npos) << run.err;
#ifndef _WIN32
    EXPECT_THAT(run.err, HasSubstr("'sudo udevadm control --reload'"));
#endif
}

#ifndef _WIN32  // the udev rule
// The access hint has one text, made in one place: docs/access.md shows it as the package's
// programs print it (this build names the rule where it installs it).
TEST_F(CliTest, TheAccessHintDocsShowIsTheOneTheProgramsPrint) {
    std::string hint = orvane::platform::AccessHint();
    const std::string before = "Orvane's udev rule ";
    const std::size_t from = hint.find(before);
    ASSERT_NE(from, std::string::npos) << hint;
    const std::size_t to = hint.find(' ', from + before.size());
    hint.replace(from + before.size(), to - from - before.size(),
                 "/usr/lib/udev/rules.d/70-orvane.rules");
    EXPECT_THAT(ReadFile(fs::path(ORVANE_DOCS_DIR) / "access.md"), HasSubstr(hint));
}
#endif

TEST_F(CliTest, ListJsonIsOneDocument) {
    const CliRun run = Run({Simulate(kMixedBus), "--json", "list"});
    ASSERT_EQ(run.status, 0) << Describe(run);
    const nlohmann::json document = nlohmann::json::parse(run.out);
    EXPECT_EQ(document["command"], "list");
    EXPECT_EQ(document["exitCode"], 0);
    ASSERT_EQ(document["readers"].size(), 2u);
    EXPECT_EQ(document["readers"][0]["name"], "Reader A");
    EXPECT_EQ(document["readers"][0]["path"], "emu:a");
    EXPECT_EQ(document["readers"][0]["vendorId"], 0x1209);
    EXPECT_EQ(document["readers"][0]["productId"], 0x1009);
    EXPECT_EQ(document["readers"][1]["nameHex"], "41 01 42");
    ASSERT_EQ(document["unopened"].size(), 1u);
    EXPECT_EQ(document["unopened"][0]["path"], "emu:locked");
    EXPECT_EQ(document["unopened"][0]["error"], "permission denied");
}

// --- no reader, or none that matches: exit 3 ------------------------------------------

TEST_F(CliTest, NoReaderOrNoMatchExitsThree) {
    const std::string two = Simulate(kTwoReaders);
    const std::string empty = Simulate(R"({"devices": []})");
    const std::string lockedOnly =
        Simulate(R"({"devices": [{"product": "Locked", "openError": "permission"}]})");
    struct Case {
        std::vector<std::string> args;
        const char* outputHas;  // on stdout or stderr
    };
    const std::string longName = Simulate(
        R"({"devices": [{"product": "Tolvo Contactless Reader Model 2000", "path": "emu:l"}]})");
    const std::vector<Case> cases = {
        {{two, "--trace", "--device", "No Such", "set-interval", "20"}, "No Such"},
        // list shows the first 32 characters of a longer product string: the whole one is
        // refused, saying so, and which listed reader's name is its start.
        {{longName, "--device", "Tolvo Contactless Reader Model 2000", "set-interval", "20"},
         "orvane-cli: no listed reader named \"Tolvo Contactless Reader Model 2000\" (see "
         "orvane-cli list); names are cut to 32 characters: the listed \"Tolvo Contactless "
         "Reader Model 2\" (emu:l) is the start of that name\n"},
        {{two, "--trace", "--device", "reader a", "load"}, "reader a"},  // names match exactly
        {{two, "--trace", "--path", "emu:zzz", "load"}, "emu:zzz"},
        {{empty, "list"}, "Not find any device!"},
        {{empty, "--trace", "set-interval", "20"}, "Not find any device!"},
        {{empty, "--trace", "--all", "load"}, "Not find any device!"},
        {{lockedOnly, "list"}, kAccessAdvice.c_str()},
        {{lockedOnly, "--trace", "load"}, "Not find any device!"},
    };
    for (const Case& c : cases) {
        std::string joined;
        for (const std::string& arg : c.args) joined += arg + ' ';
        SCOPED_TRACE(joined);
        const CliRun run = Run(c.args);
        EXPECT_EQ(run.status, 3) << Describe(run);
        EXPECT_THAT(run.out + run.err, HasSubstr(c.outputHas));
        EXPECT_THAT(OutputReports(run.err), ::testing::IsEmpty());
    }
}

TEST_F(CliTest, NoReaderWithJsonStillGivesADocument) {
    // 20 is a valid interval, so the missing reader is what gives status 3, and it comes with a
    // document on stdout, as a success does.
    const CliRun run = Run({Simulate(R"({"devices": []})"), "--json", "set-interval", "20"});
    EXPECT_EQ(run.status, 3);
    const nlohmann::json document = nlohmann::json::parse(run.out);
    EXPECT_EQ(document["error"], "Not find any device!");
    EXPECT_EQ(document["exitCode"], 3);
}

// Usage errors found after parsing still give the one document --json promises.
TEST_F(CliTest, UsageErrorWithJsonStillGivesADocument) {
    // The cases take different ways to the same end: a value refused by its command, options that
    // do not go together, and errors the argument parser finds before a command exists. The
    // overlong serial port is a usage error (2), while a port of ordinary length that cannot be
    // opened ends with 1.
    const std::vector<std::vector<std::string>> cases = {
        {"--simulate", "--json", "set-interval", "256"},
        {"--json", "--serial", "/dev/null", "list"},
        {"--json", "--serial", "/dev/" + std::string(64, 'x'), "load"},
        // Found by the argument parser itself.
        {"--json", "bogus"},
        {"--json", "set-interval"},
        {"--json", "load", "a", "b"},
        {"--json", "--device", "a", "--path", "b", "load"},
        // An empty value, as an unset shell variable gives, never means "the default".
        {"--simulate", "--json", "--path", "", "load"},
        {"--json", "--serial", "", "load"},
        {"--simulate", "--json", "--busy-wait", "soon", "load"},
    };
    for (const auto& args : cases) {
        std::string joined;
        for (const std::string& arg : args) joined += "[" + arg + "] ";
        SCOPED_TRACE(joined);
        const CliRun run = Run(args);
        EXPECT_EQ(run.status, 2) << Describe(run);
        // The last argument turns exceptions off: text that is not JSON gives a discarded value,
        // so the check below can print the whole run instead of an exception's text.
        const nlohmann::json document = nlohmann::json::parse(run.out, nullptr, false);
        ASSERT_FALSE(document.is_discarded()) << Describe(run);
        EXPECT_EQ(document["exitCode"], 2);
        EXPECT_TRUE(document["error"].is_string());
    }
}

// The real backend on a machine without readers (the build machine): "no reader found".
TEST_F(CliTest, HidapiWithoutReadersExitsThree) {
    const CliRun list = Run({"list"});
    // The skip leaves the test here, before set-interval runs. list changes nothing on a reader,
    // but the command below would write an interval into a real one attached to the build machine.
    if (list.status == 0) GTEST_SKIP() << "a reader is attached to this machine:\n" << list.out;
    EXPECT_EQ(list.status, 3) << Describe(list);
    EXPECT_THAT(list.out, StartsWith("Not find any device!\n"));

    const CliRun command = Run({"set-interval", "20"});
    EXPECT_EQ(command.status, 3) << Describe(command);
    EXPECT_THAT(command.err, HasSubstr("Not find any device!"));
}

// --- set-interval ---------------------------------------------------------------------

TEST_F(CliTest, SetIntervalSendsTheFrameAndTracesBothReports) {
    const CliRun run = Run({"--simulate", "--trace", "set-interval", "20"});
    ASSERT_EQ(run.status, 0) << Describe(run);
    EXPECT_EQ(run.out, "Set Time Success!\n");

    // Nine bytes are spelt out and the loop adds 56 zeros (i from 9 to 64), 65 in all. The length
    // field is 4 request bytes + 3 = 7, and the F1 after the request is 07 ^ E2 ^ 14.
    std::string expected = "> 00 00 07 00 E2 14 00 00 F1";
    for (int i = 9; i < 65; ++i) expected += " 00";
    const std::vector<std::string> lines = Lines(run.err);
    ASSERT_EQ(lines.size(), 2u) << run.err;
    EXPECT_EQ(lines[0], expected);
    EXPECT_THAT(lines[1], StartsWith("< "));
    // The mark "< " is 2 characters; 65 bytes of two digits with 64 spaces between them are 65 * 3
    // - 1 = 194 more.
    EXPECT_EQ(lines[1].size(), 2 + 65 * 3 - 1);  // 65 bytes
}

TEST_F(CliTest, SetIntervalJson) {
    // 0 is a valid interval at the low end of the range. It must come back as the number 0, not as
    // a missing value.
    const CliRun run = Run({"--simulate", "--json", "set-interval", "0"});
    ASSERT_EQ(run.status, 0) << Describe(run);
    const nlohmann::json document = nlohmann::json::parse(run.out);
    EXPECT_EQ(document["command"], "set-interval");
    EXPECT_EQ(document["interval"], 0);
    EXPECT_EQ(document["exitCode"], 0);
    ASSERT_EQ(document["results"].size(), 1u);
    EXPECT_EQ(document["results"][0]["outcome"], "success");
    EXPECT_EQ(document["results"][0]["statuses"], nlohmann::json::array({"Set Time Success!"}));
}

// --- the reader or the link fails: exit 1, in the system's own words -------------------

TEST_F(CliTest, ReaderFaultsExitOneWithTheSystemsTexts) {
    const std::string script = kExamples + "/basic.cfg";
    struct Case {
        const char* label;
        const char* faults;
        std::vector<std::string> command;
        std::vector<const char*> stdoutHas;
    };
    // The exchange number picks the step that fails. load counts ReadIdent as 1, ScriptBegin as 2
    // and the first write as 3, so 4 is the second write of a script. The texts differ with the
    // step: a script's failed write has a status of its own before "Config Failure!".
    const std::vector<Case> cases = {
        {"set-interval, send refused", R"([{"exchange": 1, "kind": "refused-send"}])",
         {"set-interval", "20"}, {"Set Time Failure!"}},
        {"set-interval, bad checksum", R"([{"exchange": 1, "kind": "bad-checksum"}])",
         {"set-interval", "20"}, {"Set Time Failure!"}},
        // ReadIdent, ScriptBegin, then the default script write's fetch is refused.
        {"load, fetch refused", R"([{"exchange": 3, "kind": "refused-fetch"}])",
         {"load"}, {"Config Failure!"}},
        {"load, unplugged after ReadIdent", R"([{"exchange": 2, "kind": "unplugged"}])",
         {"load"}, {"Config Failure!"}},
        // The second of four script writes fails.
        {"load script, write refused", R"([{"exchange": 4, "kind": "refused-fetch"}])",
         {"load", script}, {"Write script failure!", "Config Failure!"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Puts the case's fault list into a bus with one reader. The command's own arguments
        // follow, so --simulate stands in front of the command.
        std::vector<std::string> args{Simulate(
            std::string(R"({"devices": [{"product": "R", "faults": )") + c.faults + "}]}")};
        args.insert(args.end(), c.command.begin(), c.command.end());
        const CliRun run = Run(args);
        EXPECT_EQ(run.status, 1) << Describe(run);
        for (const char* text : c.stdoutHas) EXPECT_THAT(run.out, HasSubstr(text));
        // A run that fails halfway must not have printed a success on its way there.
        EXPECT_THAT(run.out, Not(HasSubstr("Success!")));
    }
}

TEST_F(CliTest, SerialPortThatCannotBeOpenedIsNamed) {
    // generic_string: forward slashes, which Windows takes too and names print unescaped.
    const std::string port = (dir_ / "no-such-tty").generic_string();
    const CliRun run = Run({"--serial", port, "set-interval", "20"});
    // The command line is in order and the port is what fails, so this is 1 and neither the 2 of a
    // usage error nor the 3 of a missing reader.
    EXPECT_EQ(run.status, 1) << Describe(run);
    EXPECT_THAT(run.err, HasSubstr(port));
    EXPECT_THAT(run.err, HasSubstr(kNoSuchPort));
}

// --- load -----------------------------------------------------------------------------

TEST_F(CliTest, LoadWithoutScriptSendsTheDefaultWrite) {
    const CliRun run = Run({"--simulate", "--trace", "load"});
    ASSERT_EQ(run.status, 0) << Describe(run);
    // Three outputs in order: the identification as the first status, the message, then a second
    // status that repeats the identification with the result below it.
    EXPECT_EQ(run.out,
              "TOLVO-EMU V2.0\nMessage: Config Success!\nTOLVO-EMU V2.0\nConfig Success!\n");
    const std::vector<std::string> reports = OutputReports(run.err);
    // A load is four exchanges: identification, begin, one write and end. With a script, the one
    // write in the middle becomes one for each SEND line.
    ASSERT_EQ(reports.size(), 4u) << run.err;
    EXPECT_THAT(reports[0], StartsWith(ReportStart("F1")));
    EXPECT_THAT(reports[1], StartsWith(ReportStart("E3 A5 01")));
    EXPECT_THAT(reports[2], StartsWith(ReportStart("E4 33 22 00")));
    EXPECT_THAT(reports[3], StartsWith(ReportStart("E5 A5 01")));
}

// What check says a script sends is what load sends.
TEST_F(CliTest, LoadSendsExactlyTheRequestsCheckShows) {
    const std::string script = kExamples + "/basic.cfg";
    const CliRun check = Run({"--json", "check", script});
    ASSERT_EQ(check.status, 0) << Describe(check);
    std::vector<std::string> requests;
    const nlohmann::json checked = nlohmann::json::parse(check.out);
    for (const auto& line : checked["lines"]) {
        // Lines of other kinds have no "request" key, so the kind is tested first.
        if (line["kind"] == "Send") requests.push_back(line["request"]);
    }
    // Without this an empty list would let the comparison below pass having compared nothing.
    ASSERT_FALSE(requests.empty());

    const CliRun load = Run({"--simulate", "--trace", "load", script});
    ASSERT_EQ(load.status, 0) << Describe(load);
    EXPECT_THAT(load.out, HasSubstr("Config Success!"));
    const std::vector<std::string> reports = OutputReports(load.err);
    // ReadIdent, ScriptBegin, the script writes, ScriptEnd.
    ASSERT_EQ(reports.size(), requests.size() + 3) << load.err;
    for (std::size_t i = 0; i < requests.size(); ++i) {
        // The first two reports are ReadIdent and ScriptBegin, so script write i is report 2 + i.
        // The last report, ScriptEnd, is covered by the count alone.
        EXPECT_THAT(reports[2 + i], StartsWith(ReportStart(requests[i])));
    }
}

TEST_F(CliTest, BadScriptExitsTwoBeforeAnyReport) {
    struct Case {
        std::string script;
        const char* stdoutHas;
    };
    // Three ways for a script to be unusable: a line that does not parse, a line that is too long
    // (512 hex digits are 256 bytes) and a file that is not there. They all end with 2, as a wrong
    // command line does, because no reader was touched.
    const std::vector<Case> cases = {
        {kExamples + "/broken.cfg", "Script line 4: odd number of hex digits"},
        {Write("long.cfg", "SEND:" + std::string(512, 'A') + "\n"), "Script line 1"},
        {(dir_ / "missing.cfg").string(), "Open file failure!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        const CliRun run = Run({"--simulate", "--trace", "load", c.script});
        EXPECT_EQ(run.status, 2) << Describe(run);
        EXPECT_THAT(run.out, HasSubstr(c.stdoutHas));
        EXPECT_THAT(run.out, HasSubstr("Config Failure!"));
        EXPECT_THAT(OutputReports(run.err), ::testing::IsEmpty()) << run.err;
    }
}

TEST_F(CliTest, LoadJson) {
    const CliRun run = Run({"--simulate", "--json", "load"});
    ASSERT_EQ(run.status, 0) << Describe(run);
    const nlohmann::json document = nlohmann::json::parse(run.out);
    EXPECT_EQ(document["command"], "load");
    // Null says that the built-in default was written. The key is present all the same, so whoever
    // reads the document need not test for it.
    EXPECT_TRUE(document["script"].is_null());
    ASSERT_EQ(document["results"].size(), 1u);
    EXPECT_EQ(document["results"][0]["messages"], nlohmann::json::array({"Config Success!"}));
    EXPECT_EQ(document["results"][0]["statuses"][0], "TOLVO-EMU V2.0");
}

// --- selection ------------------------------------------------------------------------

TEST_F(CliTest, DeviceAndPathSelectTheNamedReader) {
    const std::string two = Simulate(kTwoReaders);
    for (const std::vector<std::string>& selection :
         {std::vector<std::string>{"--device", "Reader B"}, {"--path", "emu:b"}}) {
        SCOPED_TRACE(selection[0]);
        std::vector<std::string> args{two, "--json"};
        args.insert(args.end(), selection.begin(), selection.end());
        args.push_back("load");
        const CliRun run = Run(args);
        ASSERT_EQ(run.status, 0) << Describe(run);
        const nlohmann::json result = nlohmann::json::parse(run.out)["results"][0];
        // The index is the reader's place in the list, not among the selected ones, so a single
        // result can carry 1.
        EXPECT_EQ(result["index"], 1);
        EXPECT_EQ(result["path"], "emu:b");
        EXPECT_EQ(result["statuses"][0], "B-IDENT");  // it was Reader B that answered
    }
}

// A path with a backslash (every Windows HID path) is selected as it is or as list shows it.
TEST_F(CliTest, PathAcceptsThePathAsListShowsIt) {
    // In a raw string the two backslashes reach the JSON parser, which makes one of them: the path
    // is emu\a. list escapes that one again, so the expected text below has four in C++ source for
    // the two that are printed.
    const std::string bus = Simulate(R"({"devices": [
      {"product": "Reader A", "path": "emu\\a"},
      {"product": "Reader B", "path": "emu\\b", "identification": "B-IDENT"}
    ]})");
    const CliRun list = Run({bus, "list"});
    ASSERT_EQ(list.status, 0) << Describe(list);
    EXPECT_THAT(list.out, HasSubstr("\temu\\\\b\t"));
    // The first spelling is the path itself, the second the one list prints. Both must reach
    // Reader B, so a path copied from the list works without being edited.
    for (const std::string& path : {std::string("emu\\b"), std::string("emu\\\\b")}) {
        SCOPED_TRACE(path);
        const CliRun run = Run({bus, "--json", "--path", path, "load"});
        ASSERT_EQ(run.status, 0) << Describe(run);
        EXPECT_EQ(nlohmann::json::parse(run.out)["results"][0]["statuses"][0], "B-IDENT");
    }
}

// A name with a byte that is not printable is selected by its bytes or as list shows it.
TEST_F(CliTest, DeviceAcceptsTheNameAsListShowsIt) {
    const std::string bus = Simulate(R"({"devices": [
      {"product": "Reader A"},
      {"product": "Leseger\u00e4t", "identification": "DE-IDENT"}
    ]})");
    for (const std::string& name : {std::string("Leseger\xE4t"), std::string("Leseger\\xE4t")}) {
        SCOPED_TRACE(name);
        const CliRun run = Run({bus, "--json", "--device", name, "load"});
        ASSERT_EQ(run.status, 0) << Describe(run);
        EXPECT_EQ(nlohmann::json::parse(run.out)["results"][0]["statuses"][0], "DE-IDENT");
    }
}

TEST_F(CliTest, DefaultIsTheFirstListedReader) {
    const CliRun run = Run({Simulate(kTwoReaders), "--json", "set-interval", "20"});
    ASSERT_EQ(run.status, 0) << Describe(run);
    EXPECT_EQ(nlohmann::json::parse(run.out)["results"][0]["name"], "Reader A");
}

TEST_F(CliTest, AllRunsEveryReaderAndFailsIfOneFails) {
    const CliRun faulty = Run({Simulate(kSecondReaderRefusesFetch), "--all", "set-interval", "20"});
    EXPECT_EQ(faulty.status, 1) << Describe(faulty);
    // The first reader's success is still reported and the failure adds its reason on an indented
    // line, so a script can skip lines that start with a tab. One failure is enough for the status
    // 1 above.
    EXPECT_EQ(faulty.out,
              "0\tReader A\temu:a\tSet Time Success!\n"
              "1\tReader B\temu:b\tSet Time Failure!\n"
              "\treason: no answer\n");

    const CliRun healthy = Run({Simulate(kTwoReaders), "--all", "load"});
    EXPECT_EQ(healthy.status, 0) << Describe(healthy);
    EXPECT_EQ(healthy.out,
              "0\tReader A\temu:a\tConfig Success!\n"
              "1\tReader B\temu:b\tConfig Success!\n");
}

// An outcome line names what failed, also where the status line keeps the reader's
// identification (ScriptBegin with nothing after it, the default write, ScriptEnd).
TEST_F(CliTest, AllNamesTheExchangeThatFailedInEachOutcomeLine) {
    const std::string nothing = Write("nothing.cfg", "// no SEND lines\n");
    struct Case {
        int exchange;  // the reader's exchange that gets no answer
        std::string script;
        std::string outcome;
    };
    const Case cases[] = {
        {2, nothing, "Config Failure! (ScriptBegin not acknowledged)"},
        {3, "", "Config Failure! (default script write not acknowledged)"},
        {4, "", "Config Failure! (ScriptEnd not acknowledged)"},
        {3, nothing, "Config Failure! (ScriptEnd not acknowledged)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.exchange) + " " + c.script);
        const std::string bus =
            Simulate(R"({"devices": [{"product": "R", "path": "emu:a", "identification": "ID-A",
                         "faults": [{"exchange": )" +
                     std::to_string(c.exchange) + R"(, "kind": "refused-fetch"}]}]})");
        std::vector<std::string> args{bus, "--all", "load"};
        if (!c.script.empty()) args.push_back(c.script);
        const CliRun run = Run(args);
        EXPECT_EQ(run.status, 1) << Describe(run);
        EXPECT_EQ(run.out, "0\tR\temu:a\t" + c.outcome + "\n\treason: no answer\n");
    }
}

// Every reader means every reader: one that cannot be opened gets its own failure line, with
// its reason and the access hint once, and the command fails.
TEST_F(CliTest, AllReportsAReaderItCouldNotOpen) {
    // Two locked readers, not one: with a single one, the check that the hint comes once could not
    // fail.
    const std::string bus = Simulate(R"({"devices": [
      {"product": "Reader A", "path": "emu:a"},
      {"product": "Locked", "path": "emu:locked", "openError": "permission"},
      {"product": "Locked too", "path": "emu:locked2", "openError": "permission"}
    ]})");
    const CliRun text = Run({bus, "--all", "set-interval", "3"});
    EXPECT_EQ(text.status, 1) << Describe(text);
    // A reader that could not be opened has no place in the list, so its number is "-" here and
    // null in JSON. The failure text is the one the command would give for a reader that failed.
    EXPECT_EQ(text.out,
              "0\tReader A\temu:a\tSet Time Success!\n"
              "-\tLocked\temu:locked\tSet Time Failure!\n"
              "\treason: access denied (permission denied: emu:locked)\n"
              "-\tLocked too\temu:locked2\tSet Time Failure!\n"
              "\treason: access denied (permission denied: emu:locked2)\n");
    const std::size_t hint = text.err.find(kAccessAdvice);
    ASSERT_NE(hint, std::string::npos) << text.err;
    EXPECT_EQ(text.err.find(kAccessAdvice, hint + 1), std::string::npos) << "once";

    const CliRun json = Run({bus, "--json", "--all", "load"});
    EXPECT_EQ(json.status, 1) << Describe(json);
    const nlohmann::json results = nlohmann::json::parse(json.out)["results"];
    ASSERT_EQ(results.size(), 3u);
    EXPECT_TRUE(results[1]["index"].is_null());
    // This run is a load, so the text is the load's "Config Failure!" where set-interval gave "Set
    // Time Failure!".
    EXPECT_EQ(results[1]["messages"], nlohmann::json::array({"Config Failure!"}));
    EXPECT_EQ(results[1]["reason"], "access denied (permission denied: emu:locked)");
}

// watch's and test-read's output is JSON lines: a usage error is one line too.
TEST_F(CliTest, AWatchUsageErrorIsOneJsonLine) {
    const struct {
        std::vector<std::string> args;
        const char* command;
    } cases[] = {
        {{"--simulate", "--json", "watch", "--count", "0", "--load-default"}, "watch"},
        {{"--simulate", "--json", "test-read", "--count", "0"}, "test-read"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        const CliRun run = Run(c.args);
        EXPECT_EQ(run.status, 2);
        ASSERT_EQ(Lines(run.out).size(), 1u) << run.out;
        EXPECT_EQ(nlohmann::json::parse(run.out)["command"], c.command);
    }
}

// Several readers are configured one after another: each trace line names its reader.
TEST_F(CliTest, WatchTraceLinesNameTheirReader) {
    const std::string sim = Simulate(R"({"devices": [{"path": "emu:a", "attachAtMs": 10},
                                                     {"path": "emu:b", "attachAtMs": 20}]})");
    // --count 2 is what ends the run: the station stops after its second reader. Without it the
    // in-process call would go on waiting for more.
    const CliRun run = Run({sim, "--trace", "watch", "--set-interval", "4", "--count", "2"});
    EXPECT_EQ(run.status, 0) << Describe(run);
    const std::vector<std::string> reports = Lines(run.err);
    // The interval 4 is the second request byte. The name stands before the direction mark, in
    // front of requests and answers alike.
    EXPECT_THAT(run.err, HasSubstr("emu:a: " + ReportStart("E2 04 00 00")));
    EXPECT_THAT(run.err, HasSubstr("emu:b: " + ReportStart("E2 04 00 00")));
    EXPECT_THAT(run.err, HasSubstr("emu:b: < "));
}

// --- check ----------------------------------------------------------------------------

TEST_F(CliTest, CheckExitStatusesAndOutput) {
    struct Case {
        std::string script;
        int status;
        std::vector<const char*> stdoutHas;
    };
    const std::vector<Case> cases = {
        {kExamples + "/basic.cfg", 0, {"line 1: Comment\n", ": Send  E4 01 02 A0\n", "0 errors"}},
        {kExamples + "/broken.cfg", 2,
         {"line 4: Send  (not sendable)\n", "error: Script line 4", "warning: Script line 5",
          "line 5: Send  E4 20\n"}},
        {Write("bom.cfg", "\xEF\xBB\xBFSEND:01\n"), 0, {"line 1: Send  E4 01\n"}},
        {Write("empty.cfg", ""), 0, {"0 SEND lines"}},
        {(dir_ / "missing.cfg").string(), 2, {"error: "}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        const CliRun run = Run({"check", c.script});
        EXPECT_EQ(run.status, c.status) << Describe(run);
        for (const char* text : c.stdoutHas) EXPECT_THAT(run.out, HasSubstr(text));
    }
}

TEST_F(CliTest, CheckJson) {
    const CliRun run = Run({"--json", "check", kExamples + "/broken.cfg"});
    EXPECT_EQ(run.status, 2) << Describe(run);
    const nlohmann::json document = nlohmann::json::parse(run.out);
    EXPECT_EQ(document["command"], "check");
    EXPECT_EQ(document["exitCode"], 2);
    EXPECT_FALSE(document["ok"].get<bool>());
    EXPECT_EQ(document["errors"][0]["line"], 4);
    EXPECT_EQ(document["warnings"][0]["line"], 5);
}

#ifndef _WIN32  // a file name that is not UTF-8 (Windows' names are UTF-16)
// A script path that is not UTF-8 cannot stand in "script" as it is: "scriptHex" carries its
// bytes, so a caller can still name the very file.
TEST_F(CliTest, AScriptPathThatIsNotUtf8IsCarriedByItsBytes) {
    const std::string path = Write("caf\xE9.cfg", "SEND:0102\n");
    for (const char* command : {"check", "load"}) {
        SCOPED_TRACE(command);
        std::vector<std::string> args = {"--json", command, path};
        if (std::string(command) == "load") args.insert(args.begin(), "--simulate");
        const CliRun run = Run(args);
        EXPECT_EQ(run.status, 0) << Describe(run);
        const nlohmann::json document = nlohmann::json::parse(run.out);
        const std::string hex = document["scriptHex"];
        std::string bytes;
        for (std::size_t i = 0; i < hex.size(); i += 3) {
            bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
        }
        EXPECT_EQ(bytes, path);
        EXPECT_THAT(document["script"].get<std::string>(), ::testing::EndsWith("caf\uFFFD.cfg"));
    }
}
#endif

// --- the serial carrier, over a pseudo-terminal playing the reader -----------------------
// (On Windows the same runs under wine, a pseudo-terminal behind a COM port:
// tests/platform/windows/end-to-end.sh.)
#ifndef _WIN32

TEST_F(CliTest, SerialReaderAnswersSetInterval) {
    // The test holds the master side and plays the reader, while the tool opens the other side by
    // its name, like a serial port. O_NOCTTY keeps the terminal from becoming the test's
    // controlling one. grantpt and unlockpt must come before the other side can be opened.
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    // Copied into a string at once, because ptsname returns a pointer to static storage that a
    // later call overwrites.
    const std::string slave = ptsname(master);

    // The reader: read one request frame (length byte n + 1, n payload bytes, checksum),
    // then answer with an empty-ish response (length byte 3, reserved byte, one payload byte).
    std::vector<std::uint8_t> request;
    std::thread reader([&] {
        // The first byte says how many follow, less the checksum. With 5 in front, the frame is
        // complete at 5 + 1 = 6 bytes. It may arrive in pieces, so each read adds to what is
        // there.
        while (request.empty() || request.size() < static_cast<std::size_t>(request[0]) + 1) {
            pollfd fd{master, POLLIN, 0};
            // The limit of ten seconds lets this thread end if the tool sends nothing; without it
            // the join below would wait for ever.
            if (poll(&fd, 1, 10'000) <= 0) return;
            std::uint8_t byte[64];
            const ssize_t got = read(master, byte, sizeof byte);
            if (got <= 0) return;
            request.insert(request.end(), byte, byte + got);
        }
        // Sent only once the whole request is in, as the thread reaches this line after the loop.
        const std::uint8_t response[] = {0x03, 0x00, 0x00};
        (void)!write(master, response, sizeof response);
    });
    const CliRun run = Run({"--serial", slave, "--trace", "set-interval", "20"});
    // Joined before `request` is read, since the thread writes to it, and before the master is
    // closed, since the thread may still be using it.
    reader.join();
    close(master);

    EXPECT_EQ(run.status, 0) << Describe(run);
    EXPECT_EQ(run.out, "Set Time Success!\n");
    // A serial frame has its own envelope around the same request E2 14 00 00: the length byte is
    // 4 + 1 = 5, and the last byte F3 is 05 ^ E2 ^ 14.
    EXPECT_EQ(request, (std::vector<std::uint8_t>{0x05, 0xE2, 0x14, 0x00, 0x00, 0xF3}));
    EXPECT_THAT(run.err, HasSubstr("> 05 E2 14 00 00 F3\n"));
    EXPECT_THAT(run.err, HasSubstr("< 03 00 00\n")) << "the answer's bytes on one line";
}

// A port another program holds is busy, in the words a busy HID reader gets.
TEST_F(CliTest, ASerialPortAnotherProgramHoldsIsBusy) {
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    const std::string slave = ptsname(master);
    const int holder = open(slave.c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(holder, 0);
    // The lock belongs to this open file, not to the process, so the tool's own open of the port
    // meets it although both run in the test process. LOCK_NB makes a failure show at once instead
    // of waiting.
    ASSERT_EQ(flock(holder, LOCK_EX | LOCK_NB), 0);
    // A wait of 0 keeps the tool from waiting for the holder, who in this test lets go only after
    // the run has returned.
    const CliRun run = Run({"--serial", slave, "--busy-wait", "0", "set-interval", "20"});
    close(holder);
    close(master);
    EXPECT_EQ(run.status, 1) << Describe(run);
    // The pid is the test's own, because the holder was opened in this process.
    EXPECT_THAT(run.err, HasSubstr("reader busy (" + slave + ", held by pid " +
                                   std::to_string(getpid())));
}
#endif

// --- several readers of one model ------------------------------------------------------

TEST_F(CliTest, DeviceSelectsByEveryPrintedSpellingAndTheEmptyName) {
    const std::string bus = Simulate(R"({"devices": [
      {"product": "Tolvo Reader", "path": "emu:first"},
      {"productUtf16": [], "path": "emu:nameless"},
      {"product": "Tolvo Lesegerät", "path": "emu:umlaut"}
    ]})");
    struct Case {
        std::vector<std::string> selection;
        const char* path;
    };
    // No selection gives the first reader, while an empty name selects the reader whose name is
    // empty. The two must not be mixed up. The last two cases name one reader in both printed
    // forms: the escaped byte E4, and C3 A4, the same character in UTF-8.
    const std::vector<Case> cases = {
        {{}, "emu:first"},
        {{"--device", ""}, "emu:nameless"},
        {{"--device", "Tolvo Leseger\\xE4t"}, "emu:umlaut"},      // as list prints it
        {{"--device", "Tolvo Leseger\xC3\xA4t"}, "emu:umlaut"},  // as --json list prints it
    };
    for (const Case& c : cases) {
        std::vector<std::string> args{bus, "--json"};
        args.insert(args.end(), c.selection.begin(), c.selection.end());
        args.insert(args.end(), {"set-interval", "20"});
        SCOPED_TRACE(c.path);
        const CliRun run = Run(args);
        ASSERT_EQ(run.status, 0) << Describe(run);
        EXPECT_EQ(nlohmann::json::parse(run.out)["results"][0]["path"], c.path);
    }
}

TEST_F(CliTest, ANamedReaderThatCannotBeOpenedGetsTheAccessHint) {
    const CliRun run = Run({Simulate(kMixedBus), "--device", "Locked", "set-interval", "20"});
    // The named reader is attached but not listed, so this counts as no match (3). The checks
    // below require the output to say why, or the user would look for a spelling mistake.
    EXPECT_EQ(run.status, 3) << Describe(run);
    EXPECT_THAT(run.err, HasSubstr("no listed reader named \"Locked\""));
    EXPECT_THAT(run.err, HasSubstr("could not be opened"));
    EXPECT_THAT(run.err, HasSubstr("emu:locked"));
    EXPECT_THAT(run.err, HasSubstr("This user may not open it"));
}

TEST_F(CliTest, MoreReadersThanTheTableHoldsAreCounted) {
    std::string devices;
    // Two more than the 16 the table holds, so that a full table and a cut-off one can be told
    // apart.
    for (int i = 0; i < 18; ++i) {
        devices += std::string(i == 0 ? "" : ",") + R"({"product": "R)" + std::to_string(i) + "\"}";
    }
    const std::string bus = Simulate(R"({"devices": [)" + devices + "]}");
    const CliRun list = Run({bus, "list"});
    ASSERT_EQ(list.status, 0) << Describe(list);
    EXPECT_EQ(Lines(list.out).size(), 16u);
    EXPECT_THAT(list.err, HasSubstr("18 readers are attached; the first 16 are listed"));

    const CliRun json = Run({bus, "--json", "list"});
    // "attached" counts what was found, including the readers the list leaves out.
    EXPECT_EQ(nlohmann::json::parse(json.out)["attached"], 18);

    const CliRun all = Run({bus, "--all", "set-interval", "20"});
    // --all works from the same table: readers 17 and 18 are not configured, which makes the
    // notice on stderr part of the result.
    EXPECT_EQ(Lines(all.out).size(), 16u);
    EXPECT_THAT(all.err, HasSubstr("18 readers are attached"));
}

// --- scripts: warnings first, --strict, standard input --------------------------------------

TEST_F(CliTest, LoadShowsScriptWarningsBeforeTheFirstRequest) {
    // The slashes are not hex digits, yet the line can still be sent, so this is a warning and not
    // an error: a plain load goes on with it and --strict refuses it.
    const std::string script = Write("note.cfg", "SEND:0D0A//note\n");
    const CliRun run = Run({"--simulate", "--trace", "load", script});
    ASSERT_EQ(run.status, 0) << Describe(run);
    const std::size_t warning = run.err.find("warning: Script line 1: '/' is not a hex digit");
    ASSERT_NE(warning, std::string::npos) << run.err;
    // Warnings and trace share stderr, so their places in the text give the order in which they
    // happened.
    EXPECT_LT(warning, run.err.find("> ")) << "the warning comes before anything is sent";

    const CliRun strict = Run({"--simulate", "--trace", "load", "--strict", script});
    EXPECT_EQ(strict.status, 2) << Describe(strict);
    EXPECT_THAT(strict.err, HasSubstr("--strict"));
    EXPECT_THAT(OutputReports(strict.err), ::testing::IsEmpty());

    const CliRun json = Run({"--simulate", "--json", "load", script});
    EXPECT_FALSE(nlohmann::json::parse(json.out)["scriptWarnings"].empty());
}

// A script cut short by a NUL, and one without SEND lines, still load (scripts rely on it), but
// every command that reads one says so, and --strict refuses them.
TEST_F(CliTest, NulBytesAndScriptsWithoutSendLinesAreWarnedAbout) {
    const std::string nul = "warning: byte 9 is NUL: the rest of the file is not read";
    const std::string none = "warning: no SEND lines: only ScriptBegin and ScriptEnd will be sent";
    const struct {
        std::string content;
        std::string warning;
    } cases[] = {
        {std::string("SEND:01\n\0SEND:02\n", 17), nul},
        {"", none},
        {"// nothing to send\n", none},
    };
    for (const auto& c : cases) {
        const std::string script = Write("odd.cfg", c.content);
        SCOPED_TRACE(c.warning);
        const CliRun check = Run({"check", script});
        EXPECT_EQ(check.status, 0) << Describe(check);
        EXPECT_THAT(check.out, HasSubstr(c.warning + "\n"));
        const CliRun load = Run({"--simulate", "load", script});
        EXPECT_EQ(load.status, 0) << Describe(load);
        EXPECT_THAT(load.err, HasSubstr(c.warning + "\n"));
        const CliRun watch = Run({Simulate(R"({"devices": [{"path": "emu:a", "attachAtMs": 10}]})"),
                                  "watch", "--load", script, "--count", "1"});
        EXPECT_EQ(watch.status, 0) << Describe(watch);
        EXPECT_THAT(watch.err, HasSubstr(c.warning + "\n"));
        for (const char* command : {"load", "watch"}) {
            const CliRun strict =
                Run({"--simulate", command, command == std::string("watch") ? "--load" : "--strict",
                     script, command == std::string("watch") ? "--strict" : "--trace"});
            EXPECT_EQ(strict.status, 2) << command << ": " << Describe(strict);
        }
    }
}

TEST_F(CliTest, ADashReadsTheScriptFromStandardInput) {
    const std::string script = Write("in.cfg", "SEND:0102A0\n");
    const CliRun check = RunProcess({"check", "-"}, Io{script, {}});
    EXPECT_EQ(check.status, 0) << Describe(check);
    EXPECT_THAT(check.out, HasSubstr("E4 01 02 A0"));

    const CliRun load = RunProcess({"--simulate", "--trace", "load", "-"}, Io{script, {}});
    EXPECT_EQ(load.status, 0) << Describe(load);
    EXPECT_THAT(load.err, HasSubstr(ReportStart("E4 01 02 A0")));

    const std::string big = Write("big.cfg", "//" + std::string(65534, 'x'));
    const CliRun tooBig = RunProcess({"--simulate", "--trace", "load", "-"}, Io{big, {}});
    EXPECT_EQ(tooBig.status, 2) << Describe(tooBig);
    EXPECT_THAT(tooBig.out, HasSubstr("larger than 65535 bytes"));
    EXPECT_THAT(OutputReports(tooBig.err), ::testing::IsEmpty());
}

#ifndef _WIN32  // a pseudo-terminal
// A script typed on a terminal: the hint says how to end it, and one Ctrl-D at the start of a
// line ends it (the terminal then reads as at its end once, and a second read would wait for
// another Ctrl-D). The child is given a generous bound to end; one still waiting then is sent
// more Ctrl-Ds, so a failure never hangs the suite.
TEST_F(CliTest, AScriptTypedOnATerminalEndsAtOneCtrlD) {
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    const std::string slave = ptsname(master);
    const std::string outPath = (dir_ / "stdout").string();
    const std::string errPath = (dir_ / "stderr").string();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, slave.c_str(), O_RDWR | O_NOCTTY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    posix_spawn_file_actions_addclose(&actions, master);
    const pid_t pid = Spawn({"check", "-"}, actions);
    ASSERT_GT(pid, 0);
    const std::string typed = "SEND:0102A0\n\x04";  // the line, then Ctrl-D
    ASSERT_EQ(write(master, typed.data(), typed.size()), static_cast<ssize_t>(typed.size()));
    int waits = 0;
    int wstatus = 0;
    while (waitpid(pid, &wstatus, WNOHANG) == 0 && ++waits < 1000) {
        poll(nullptr, 0, 10);
    }
    const bool endedAtOne = waits < 1000;
    for (int i = 0; !endedAtOne && i < 3; ++i) {
        [[maybe_unused]] const ssize_t more = write(master, "\x04", 1);
    }
    if (!endedAtOne) waitpid(pid, &wstatus, 0);
    close(master);
    EXPECT_TRUE(endedAtOne) << "one Ctrl-D did not end the script";
    EXPECT_TRUE(WIFEXITED(wstatus) && WEXITSTATUS(wstatus) == 0);
    EXPECT_EQ(ReadFile(errPath), "reading the script from standard input; end it with Ctrl-D\n");
    EXPECT_THAT(ReadFile(outPath), HasSubstr("line 1: Send  E4 01 02 A0"));
}
#endif

// --- failures that say why ----------------------------------------------------------------

TEST_F(CliTest, FailuresGiveTheirReasonAfterTheStatusText) {
    const std::string unplugged =
        Simulate(R"({"devices": [{"path": "emu:r", "faults": [{"exchange": 1, "kind": "unplugged"}]}]})");
    const CliRun text = Run({unplugged, "set-interval", "20"});
    EXPECT_EQ(text.status, 1) << Describe(text);
    // With one reader the reason stands at the start of its line. With --all it is indented, to
    // belong to the reader's line above it.
    EXPECT_EQ(text.out, "Set Time Failure!\nreason: reader gone (emu:r)\n");

    const CliRun json = Run({unplugged, "--json", "load"});
    EXPECT_EQ(nlohmann::json::parse(json.out)["results"][0]["reason"], "reader gone (emu:r)");
}

TEST_F(CliTest, AReaderCannotForgeLinesWithItsIdentification) {
    // The identification says "Config Success!" on a line of its own; the run itself fails at
    // ScriptEnd. No output line may read as a success.
    const std::string bus = Simulate(R"({"devices": [{"identification": "EVIL\r\nConfig Success!",
        "faults": [{"exchange": 4, "kind": "refused-fetch"}]}]})");
    const CliRun run = Run({bus, "load"});
    EXPECT_EQ(run.status, 1) << Describe(run);
    for (const std::string& line : Lines(run.out)) {
        EXPECT_NE(line, "Config Success!") << run.out;
    }
    EXPECT_THAT(run.out, HasSubstr("EVIL\\x0D\\x0AConfig Success!"));
}

#ifndef _WIN32  // a FIFO
TEST_F(CliTest, ScriptsThatAreNotRegularFilesAreRefusedAtOnce) {
    const std::string fifo = (dir_ / "fifo.cfg").string();
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // Opening a FIFO for reading would wait for a writer forever; the test would hang.
    const CliRun check = Run({"check", fifo});
    EXPECT_EQ(check.status, 2) << Describe(check);
    EXPECT_THAT(check.out, HasSubstr("reason: not a regular file"));

    const CliRun load = Run({"--simulate", "--trace", "load", fifo});
    EXPECT_EQ(load.status, 2) << Describe(load);
    EXPECT_EQ(load.out, "Open file failure!\nreason: not a regular file\nMessage: Config Failure!\n");
    EXPECT_THAT(OutputReports(load.err), ::testing::IsEmpty());
}
#endif

#ifndef _WIN32  // /dev/full
TEST_F(CliTest, OutputThatCannotBeWrittenIsAFailure) {
    // A full disk is named as one.
    const CliRun full = RunProcess({"--simulate", "list"}, Io{"/dev/null", "/dev/full"});
    EXPECT_EQ(full.status, 1) << Describe(full);
    EXPECT_EQ(full.err, "orvane-cli: cannot write the output: No space left on device\n");

    // A reader of the pipe that went away wanted no more: no message, and no success either.
    std::string devices;
    for (int i = 0; i < 20; ++i) devices += std::string(i == 0 ? "" : ",") + "{}";
    const std::string many = Simulate(R"({"devices": [)" + devices + "]}");
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{many, "list"}, {many, "--all", "set-interval", "3"},
          {"check", kExamples + "/broken.cfg"}}) {
        SCOPED_TRACE(args.back());
        const CliRun gone = RunIntoClosedPipe(args);
        EXPECT_NE(gone.status, 0) << Describe(gone);
        EXPECT_FALSE(gone.diedOfSignal) << "a closed pipe is an error, not a death by SIGPIPE";
        EXPECT_THAT(gone.err, Not(HasSubstr("cannot write the output"))) << gone.err;
    }
}
#endif

// --- interruptions -----------------------------------------------------------------------

#ifndef _WIN32  // signals (wine gives a program without a console no Ctrl-C)
TEST_F(CliTest, AnInterruptedLoadSaysWhatTheReaderHoldsAndSendsNoScriptEnd) {
    std::string script;
    for (int i = 0; i < 40; ++i) script += "SEND:" + std::string(20, 'A') + "\n";
    const std::string path = Write("long.cfg", script);
    const std::string slow = Simulate(R"({"devices": [{"latencyMs": 5}]})");
    const std::string firstWrite = " E4 AA AA AA";  // a script write is on its way

    const CliRun text = RunAndSignal({slow, "--trace", "load", path}, firstWrite, SIGINT);
    EXPECT_EQ(text.status, 130) << Describe(text);
    EXPECT_THAT(text.out, HasSubstr("Interrupted after write "));
    EXPECT_THAT(text.out, HasSubstr("the reader holds an unfinished script; load it again."));
    EXPECT_THAT(text.out, Not(HasSubstr("Config Success!")));
    EXPECT_THAT(text.err, Not(HasSubstr(ReportStart("E5 A5 01"))));

    const CliRun json = RunAndSignal({slow, "--trace", "--json", "load", path}, firstWrite, SIGTERM);
    EXPECT_EQ(json.status, 143) << Describe(json);
    const nlohmann::json document = nlohmann::json::parse(json.out, nullptr, false);
    ASSERT_FALSE(document.is_discarded()) << Describe(json);
    EXPECT_EQ(document["interrupted"], true);
    EXPECT_EQ(document["exitCode"], 143);
    EXPECT_EQ(document["results"][0]["outcome"], "interrupted");
}
#endif

#ifndef _WIN32  // signals
// The exchange under way when the operator pressed Ctrl-C is finished and reported truthfully,
// but the program ends as interrupted, so a shell loop around it stops too.
TEST_F(CliTest, ACtrlCDuringTheLastExchangeStillEndsAsInterrupted) {
    const std::string slow = Simulate(R"({"devices": [{"latencyMs": 300}]})");
    const std::string request = "> 00 00 07 00 E2";  // sent; its answer takes 300 ms more
    const CliRun text = RunAndSignal({slow, "--trace", "set-interval", "9"}, request, SIGINT);
    EXPECT_EQ(text.out, "Set Time Success!\n") << Describe(text);
    EXPECT_EQ(text.status, 130) << Describe(text);
    EXPECT_TRUE(text.diedOfSignal) << "the calling shell must see a death by SIGINT";

    const CliRun json = RunAndSignal({slow, "--trace", "--json", "set-interval", "9"}, request,
                                     std::vector<int>{SIGTERM});
    EXPECT_EQ(json.status, 143) << Describe(json);
    const nlohmann::json document = nlohmann::json::parse(json.out, nullptr, false);
    ASSERT_FALSE(document.is_discarded()) << Describe(json);
    EXPECT_EQ(document["interrupted"], true);
    EXPECT_EQ(document["results"][0]["outcome"], "success");
}

#ifndef _WIN32  // signals
// A test read waiting for a card with no time limit ends at Ctrl-C as the other commands do:
// as interrupted, so a shell loop around it stops too.
TEST_F(CliTest, ACtrlCWhileATestReadWaitsEndsItAsInterrupted) {
    const std::string quiet = Simulate(R"({"devices": [{}]})");
    const CliRun run = RunAndSignal({quiet, "test-read", "--timeout", "0", "--layout", "us"},
                                    "Tap a card on", SIGINT);
    EXPECT_EQ(run.status, 130) << Describe(run);
    EXPECT_TRUE(run.diedOfSignal) << "the calling shell must see a death by SIGINT";
    EXPECT_EQ(run.out, "") << "no card was tapped";

    const CliRun json =
        RunAndSignal({quiet, "--json", "test-read", "--timeout", "0", "--layout", "us"},
                     "Tap a card on", SIGINT);
    EXPECT_EQ(json.status, 130) << Describe(json);
    EXPECT_EQ(nlohmann::json::parse(json.out),
              nlohmann::json::parse(R"({"summary": {"cards": 0, "interrupted": true,
                  "stopped": "interrupted", "reason": null, "exitCode": 130}})"));
}
#endif

// A second interruption ends the program at once, and says so.
TEST_F(CliTest, ASecondInterruptionStopsAtOnceAndSaysSo) {
    const std::string slow = Simulate(R"({"devices": [{"latencyMs": 500}]})");
    // Two different signals, so the second cannot merge into the first while it is pending.
    const CliRun run = RunAndSignal({slow, "--trace", "load"}, "> 00 00 04 00 F1",
                                    std::vector<int>{SIGINT, SIGTERM});
    EXPECT_TRUE(run.diedOfSignal) << Describe(run);
    // When two signals are pending, the order in which they are delivered is not fixed, so the
    // program may end by either one.
    EXPECT_TRUE(run.status == 130 || run.status == 143) << Describe(run);
    EXPECT_THAT(run.err, HasSubstr("orvane-cli: interrupted again: stopped at once; the reader "
                                   "may hold a partial script\n"));
}

// A terminal that closes (SIGHUP) stops the station as a termination request does: after the
// current exchange, with the record logged and the summary printed.
TEST_F(CliTest, AClosedTerminalStopsTheStationAfterTheCurrentExchange) {
    const std::string sim =
        Simulate(R"({"devices": [{"path": "emu:a", "attachAtMs": 50, "latencyMs": 20}]})");
    const std::string log = (dir_ / "station.log").string();
    // The cue is the first request sent to the reader, so the signal comes while it is being
    // configured and not during the wait for one.
    const CliRun run = RunAndSignal({sim, "--trace", "watch", "--load-default", "--log", log},
                                    "emu:a: > ", std::vector<int>{SIGHUP});
    EXPECT_EQ(run.status, 129) << Describe(run);
    EXPECT_TRUE(run.diedOfSignal);
    // A reader whose run was cut short counts as failed: it was started and is not known to be
    // configured.
    EXPECT_THAT(run.err, HasSubstr("watch: 0 configured, 1 failed (stopped: interrupted)"));
    const std::vector<std::string> logged = Lines(ReadFile(log));
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(nlohmann::json::parse(logged[0])["outcome"], "interrupted");
    // The log record carries the same 129 = 128 + 1 that the program ends with.
    EXPECT_EQ(nlohmann::json::parse(logged[0])["exitCode"], 129);
}

// The station's script may come from standard input: it is read whole before waiting.
TEST_F(CliTest, WatchReadsItsScriptFromStandardInput) {
    const std::string sim = Simulate(R"({"devices": [{"path": "emu:a", "attachAtMs": 50}]})");
    const std::string script = Write("in.cfg", "SEND:0102A0\n");
    const CliRun run = RunProcess({sim, "--trace", "watch", "--load", "-", "--count", "1"},
                                  Io{script, {}});
    // The run ends by itself after one reader. That reader appears 50 ms after the start.
    EXPECT_EQ(run.status, 0) << Describe(run);
    EXPECT_THAT(run.err, HasSubstr("emu:a: " + ReportStart("E4 01 02 A0")));
}
#endif

// --- the serial carrier's limit ----------------------------------------------------------

#ifndef _WIN32  // a pseudo-terminal
TEST_F(CliTest, ALineTooLongForASerialReaderStopsTheLoadBeforeTheFirstByte) {
    const std::string path =
        Write("serial.cfg", "SEND:01\nSEND:" + std::string(253 * 2, '7') + "\n");
    const CliRun check = Run({"check", path});
    // check does not know which reader the script is for. 253 bytes are too many for a serial
    // reader only, so this is a warning here and an error in the load below.
    EXPECT_EQ(check.status, 0) << Describe(check);
    EXPECT_THAT(check.out, HasSubstr("warning: Script line 2: 253 data bytes, too long for a "
                                     "serial reader (at most 252)"));

    // Non-blocking, because the test expects that nothing arrives: a normal read on the master
    // could wait for ever.
    const int master = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    const std::string slave = ptsname(master);
    const CliRun load = Run({"--serial", slave, "load", path});
    std::uint8_t byte = 0;
    const ssize_t got = read(master, &byte, 1);
    close(master);
    EXPECT_EQ(load.status, 2) << Describe(load);
    EXPECT_THAT(load.out, StartsWith("Script line 2: 253 data bytes, too long for a serial reader"));
    EXPECT_LE(got, 0) << "a byte reached the line";
}
#endif

}  // namespace

// --- watch: the provisioning station --------------------------------------------------------

namespace watch_test {
// Two readers plugged in 50 ms after the start, and one there from the start.
constexpr const char* kTwoArrive = R"({"devices": [
  {"product": "Old", "path": "emu:old"},
  {"product": "Reader A", "path": "emu:a", "attachAtMs": 50},
  {"product": "Reader B", "path": "emu:b", "attachAtMs": 50, "identification": "B-IDENT"}
]})";
}  // namespace watch_test

TEST_F(CliTest, WatchUsageErrorsExitTwoBeforeWaiting) {
    const std::string sim = Simulate(watch_test::kTwoArrive);
    const std::string bad = Write("bad.cfg", "SEND:0\n");
    const std::string good = Write("good.cfg", "SEND:0102\n");
    const std::string warned = Write("warned.cfg", "SEND:0D0A//note\n");
    // Each case ends with 2 for its own reason, from a missing action to a --log path that is a
    // folder and so cannot be written as a file. The tool must find them before it starts waiting,
    // as a station that failed at its first reader would be noticed too late.
    const struct {
        std::vector<std::string> args;
        const char* message;
    } cases[] = {
        {{sim, "watch"}, "needs something to do"},
        {{sim, "watch", "--load", good, "--load-default"}, "cannot be used together"},
        {{sim, "watch", "--load", bad}, "odd number of hex digits"},
        {{sim, "watch", "--load", dir_.string() + "/missing.cfg"}, "Open file failure!"},
        {{sim, "watch", "--load", warned, "--strict"}, "--strict"},
        {{sim, "watch", "--load-default", "--log", dir_.string()}, "--log"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.back());
        const CliRun run = Run(c.args);
        EXPECT_EQ(run.status, 2) << Describe(run);
        EXPECT_THAT(run.err, HasSubstr(c.message));
        EXPECT_EQ(run.out, "");
        std::vector<std::string> json = c.args;
        // The same command runs again with --json in front, so both forms of output are held to
        // the same status.
        json.insert(json.begin(), "--json");
        const CliRun document = Run(json);
        EXPECT_EQ(document.status, 2);
        const auto parsed = nlohmann::json::parse(document.out, nullptr, false);
        // Fatal, because the lookups below make sense only on a parsed document.
        ASSERT_FALSE(parsed.is_discarded()) << document.out;
        EXPECT_EQ(parsed["exitCode"], 2);
        EXPECT_EQ(parsed["command"], "watch");
    }
}

TEST_F(CliTest, WatchConfiguresNewReadersAndAppendsToTheLog) {
    const std::string sim = Simulate(watch_test::kTwoArrive);
    const std::string script = Write("s.cfg", "SEND:0102\n");
    const std::string log = (dir_ / "station.log").string();
    std::ofstream(log) << "kept\n";
    const CliRun text = Run({sim, "watch", "--load", script, "--count", "2", "--log", log});
    ASSERT_EQ(text.status, 0) << Describe(text);
    const std::vector<std::string> lines = Lines(text.out);
    ASSERT_EQ(lines.size(), 2u) << text.out;
    const std::string time = R"([0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9:]{8}\.[0-9]{3}[-+][0-9]{2}:[0-9]{2})";
    EXPECT_THAT(lines[0], orvane::test_support::MatchesWholly(time + "\temu:a\tReader A\tTOLVO-EMU V2.0\t"
                                                         "Config Success!\t"));
    EXPECT_THAT(lines[1], orvane::test_support::MatchesWholly(time + "\temu:b\tReader B\tB-IDENT\t"
                                                         "Config Success!\t"));
    EXPECT_EQ(text.err, "watch: 2 configured, 0 failed (stopped: 2 readers handled)\n");

    // --existing takes the reader there at the start too; the log only ever grows.
    const CliRun json =
        Run({sim, "--json", "watch", "--load-default", "--existing", "--count", "3", "--log", log});
    ASSERT_EQ(json.status, 0) << Describe(json);
    const std::vector<std::string> records = Lines(json.out);
    ASSERT_EQ(records.size(), 4u) << json.out;
    EXPECT_EQ(nlohmann::json::parse(records[0])["path"], "emu:old");
    EXPECT_EQ(nlohmann::json::parse(records[3])["summary"], (nlohmann::json{{"configured", 3},
                                                                            {"failed", 0},
                                                                            {"interrupted", false},
                                                                            {"stopped", "count"},
                                                                            {"exitCode", 0}}));
    const std::vector<std::string> logged = Lines(ReadFile(log));
    ASSERT_EQ(logged.size(), 6u);
    EXPECT_EQ(logged[0], "kept");
    EXPECT_EQ(nlohmann::json::parse(logged[1])["path"], "emu:a");
    for (int i = 0; i < 3; ++i) EXPECT_EQ(logged[3 + i], records[i]);
}

#ifndef _WIN32  // signals (wine gives a program without a console no Ctrl-C)
TEST_F(CliTest, WatchEndsOnSigintWhileWaitingWithItsSummary) {
    const std::string sim = Simulate(R"({"devices": []})");
    // The script's warning on stderr says the tool is past its checks and waiting.
    const std::string warned = Write("warned.cfg", "SEND:0D0A//note\n");
    for (const int signal : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(signal);
        const CliRun run = RunAndSignal({sim, "watch", "--load", warned}, "warning:", signal);
        EXPECT_EQ(run.status, 128 + signal) << Describe(run);
        EXPECT_THAT(run.err, HasSubstr("watch: 0 configured, 0 failed (stopped: interrupted)"));
        EXPECT_EQ(run.out, "");
    }
}
#endif
