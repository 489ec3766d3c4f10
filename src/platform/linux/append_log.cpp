// AppendLog on Linux: O_APPEND writes and fsync; a record that cannot be stored whole is cut
// back out with ftruncate.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/append_log.h"

namespace orvane::platform {

namespace {

std::string Describe(const std::string& path, const char* what, int err) {
    return path + ": " + what + ": " + std::strerror(err);
}

// The size of the open file, or -1.
off_t SizeOf(int fd) {
    struct stat st {};
    return ::fstat(fd, &st) == 0 ? st.st_size : -1;
}

// True when the file is empty or its last byte is a line end.
bool EndsWithLineEnd(int fd) {
    const off_t size = SizeOf(fd);
    if (size <= 0) return true;
    char last = 0;
    return ::pread(fd, &last, 1, size - 1) == 1 && last == '\n';
}

class FileAppendLog final : public AppendLog {
public:
    FileAppendLog(int fd, std::string path) : fd_(fd), path_(std::move(path)) {
        startOnNewLine_ = !EndsWithLineEnd(fd_);
    }
    ~FileAppendLog() override { ::close(fd_); }
    FileAppendLog(const FileAppendLog&) = delete;
    FileAppendLog& operator=(const FileAppendLog&) = delete;

    bool Append(const std::string& line, std::string& error) override {
        const std::string whole = (startOnNewLine_ ? "\n" : "") + line + '\n';
        const off_t before = SizeOf(fd_);
        std::size_t done = 0;
        int failure = Write(whole, done);
        const char* what = "cannot append";
        if (failure == 0) {
            while (::fsync(fd_) != 0) {
                if (errno == EINTR) continue;
                failure = errno;
                what = "cannot flush to disk";
                break;
            }
        }
        if (failure == 0) {
            startOnNewLine_ = false;
            return true;
        }
        error = Describe(path_, what, failure);
        TakeBack(before, done, error);
        return false;
    }

private:
    // One write call keeps the line in one piece beside other appenders; a short write (a full
    // disk) is finished by further calls. 0, or the errno that stopped it; `done` counts the
    // bytes that went into the file.
    int Write(const std::string& whole, std::size_t& done) const {
        while (done < whole.size()) {
            const ssize_t n = ::write(fd_, whole.data() + done, whole.size() - done);
            if (n < 0) {
                if (errno == EINTR) continue;
                return errno;
            }
            if (n == 0) return EIO;
            done += static_cast<std::size_t>(n);
        }
        return 0;
    }

    // A record is whole or not there: cuts the file back to `before`, unless someone else
    // appended meanwhile (then only the next record's line end keeps the piece apart).
    void TakeBack(off_t before, std::size_t done, std::string& error) {
        if (done == 0) return;
        startOnNewLine_ = true;
        if (before < 0 || SizeOf(fd_) != before + static_cast<off_t>(done)) return;
        if (::ftruncate(fd_, before) == 0) {
            startOnNewLine_ = !EndsWithLineEnd(fd_);
            ::fsync(fd_);
        } else {
            error += "; the cut-off record stays in the file: " + std::string(std::strerror(errno));
        }
    }

    int fd_;
    std::string path_;
    bool startOnNewLine_ = false;  // the file ends in a piece of a line
};

// A new file's directory entry must reach the disk too, or a power cut may lose the file.
void SyncDirectoryOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    const std::string dir = slash == std::string::npos ? "."
                            : slash == 0               ? "/"
                                                       : path.substr(0, slash);
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

}  // namespace

std::unique_ptr<AppendLog> OpenAppendLog(const std::string& path, std::string& error) {
    int fd = -1;
    bool created = false;
    do {
        // O_NONBLOCK: a FIFO without a reader fails here instead of blocking; it is refused below.
        // O_RDWR rather than O_WRONLY: the last byte is read to see whether a line was cut off.
        fd = ::open(path.c_str(), O_RDWR | O_APPEND | O_CREAT | O_EXCL | O_CLOEXEC | O_NONBLOCK,
                    0644);
        if (fd >= 0) {
            created = true;
            break;
        }
        if (errno == EEXIST) {
            fd = ::open(path.c_str(), O_RDWR | O_APPEND | O_CLOEXEC | O_NONBLOCK);
            // A log this user may append to but not read: records still go in, each after a
            // line end, since how the file ends cannot be seen.
            if (fd < 0 && errno == EACCES) {
                fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC | O_NONBLOCK);
            }
        }
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        error = Describe(path, "cannot open for appending", errno);
        return nullptr;
    }
    // Only a regular file can be flushed to disk: a FIFO or a device would take the records
    // without keeping them.
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        error = path + ": not a regular file";
        return nullptr;
    }
    if (created) SyncDirectoryOf(path);
    return std::make_unique<FileAppendLog>(fd, path);
}

}  // namespace orvane::platform
