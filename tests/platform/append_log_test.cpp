// The station's log: a record is a whole line of its own or not in the file at all, whatever
// the file held before and however a write ends.
#include "platform/append_log.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <signal.h>
#include <sys/resource.h>
#endif

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "test_support.h"

namespace orvane::platform {
namespace {

std::string Contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(AppendLogTest, ARecordNeverGluesOntoACutOffLine) {
    const struct {
        const char* what;
        const char* before;  // nullptr: no file yet
        const char* after;
    } cases[] = {
        {"a new file", nullptr, "{\"c\":3}\n"},
        {"an empty file", "", "{\"c\":3}\n"},
        {"whole lines", "{\"a\":1}\n", "{\"a\":1}\n{\"c\":3}\n"},
        {"a piece cut off by a power cut", "{\"a\":1}\n{\"b\":", "{\"a\":1}\n{\"b\":\n{\"c\":3}\n"},
        {"only a piece", "{\"b\":", "{\"b\":\n{\"c\":3}\n"},
    };
    test_support::TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = dir.Path(std::string(c.what) + ".log");
        if (c.before != nullptr) dir.Write(std::string(c.what) + ".log", c.before);
        std::string error;
        const auto log = OpenAppendLog(path, error);
        ASSERT_NE(log, nullptr) << error;
        ASSERT_TRUE(log->Append("{\"c\":3}", error)) << error;
        EXPECT_EQ(Contents(path), c.after);
        // Only the first record after a piece needs the extra line end.
        ASSERT_TRUE(log->Append("{\"d\":4}", error)) << error;
        EXPECT_EQ(Contents(path), std::string(c.after) + "{\"d\":4}\n");
    }
}

TEST(AppendLogTest, WhatIsNotARegularFileIsRefused) {
    test_support::TempDir dir;
    const std::string folder = dir.Path("folder");
    std::filesystem::create_directory(folder);
    std::string error;
    EXPECT_EQ(OpenAppendLog(folder, error), nullptr);
    EXPECT_NE(error.find(folder), std::string::npos) << error;
}

#ifndef _WIN32
// The file-size limit makes a write stop part of the way, as a full disk does: the kernel
// writes what fits, then refuses the rest.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &saved_);
        previous_ = ::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = saved_;
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &saved_);
        ::signal(SIGXFSZ, previous_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit saved_{};
    void (*previous_)(int) = nullptr;
};

TEST(AppendLogTest, ARecordCutShortByAFullDiskIsTakenBackOut) {
    test_support::TempDir dir;
    const std::string path = dir.Write("station.log", "{\"a\":1}\n");
    std::string error;
    const auto log = OpenAppendLog(path, error);
    ASSERT_NE(log, nullptr) << error;
    const std::string record = "{\"path\":\"emu:1\",\"outcome\":\"" + std::string(120, 'x') + "\"}";
    {
        const FileSizeLimit full(8 + 40);  // room for 40 bytes of the record
        EXPECT_FALSE(log->Append(record, error));
        EXPECT_NE(error.find("cannot append"), std::string::npos) << error;
        EXPECT_NE(error.find(path), std::string::npos) << error;
    }
    EXPECT_EQ(Contents(path), "{\"a\":1}\n") << "no piece of the record stays";

    // Room again: the next record is a line of its own.
    ASSERT_TRUE(log->Append(record, error)) << error;
    EXPECT_EQ(Contents(path), "{\"a\":1}\n" + record + "\n");
}
#endif

}  // namespace
}  // namespace orvane::platform
