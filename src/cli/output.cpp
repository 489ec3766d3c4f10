#include "cli/output.h"

#include <cerrno>
#include <cstring>

#include "cli/exit_status.h"

namespace orvane::cli {

void FileOutput::Fail() {
    if (!failed_) error_ = errno;
    failed_ = true;
}

FileOutput::int_type FileOutput::overflow(int_type ch) {
    if (traits_type::eq_int_type(ch, traits_type::eof())) return traits_type::not_eof(ch);
    // The C standard does not promise that a failed write sets errno, so an older value must not
    // pass for the cause.
    errno = 0;
    if (std::fputc(ch, file_) == EOF) {
        Fail();
        return traits_type::eof();
    }
    return ch;
}

std::streamsize FileOutput::xsputn(const char* text, std::streamsize count) {
    errno = 0;
    const std::size_t written = std::fwrite(text, 1, static_cast<std::size_t>(count), file_);
    if (written != static_cast<std::size_t>(count)) Fail();
    return static_cast<std::streamsize>(written);
}

int FileOutput::sync() {
    errno = 0;
    if (std::fflush(file_) != 0) {
        Fail();
        return -1;
    }
    return 0;
}

bool OutputGone(const std::ostream& out) { return !out.good(); }

int FinishOutput(std::ostream& out, FileOutput& file, std::ostream& errors, int status) {
    out.flush();
    if (!file.failed()) return status;
    if (file.error() != EPIPE) {
        errors << "orvane-cli: cannot write the output: "
               << (file.error() != 0 ? std::strerror(file.error()) : "the output failed") << '\n';
        errors.flush();
    }
    return status == kExitOk ? kExitFailure : status;
}

}  // namespace orvane::cli
