// Where orvane-cli's output goes, and what it says when the output could not be written.
#pragma once

#include <cstdio>
#include <ostream>
#include <streambuf>
#include <string>

namespace orvane::cli {

// A stream buffer over a C stream (stdout) that keeps the first error a write or flush met, so
// the end of the program can name the real cause ("No space left on device") and stay quiet
// when the reader of a pipe went away (EPIPE). Writes go through the C stream's own buffer.
class FileOutput final : public std::streambuf {
public:
    explicit FileOutput(std::FILE* file) : file_(file) {}
    // 0, or the errno of the first write or flush that failed.
    int error() const { return error_; }
    bool failed() const { return failed_; }

protected:
    int_type overflow(int_type ch) override;
    std::streamsize xsputn(const char* text, std::streamsize count) override;
    int sync() override;

private:
    void Fail();

    std::FILE* file_;
    int error_ = 0;
    bool failed_ = false;
};

// Flushes `out` (over `file`); when anything written to it failed, says why on `errors`
// (nothing for a closed pipe, whose reader stopped early on purpose, e.g. `| head -n1`) and
// turns a success into status 1. Returns the status to end with.
int FinishOutput(std::ostream& out, FileOutput& file, std::ostream& errors, int status);

// True when the output has failed and nobody reads it any more (a closed pipe): a long-running
// command stops instead of working for nobody.
bool OutputGone(const std::ostream& out);

}  // namespace orvane::cli
