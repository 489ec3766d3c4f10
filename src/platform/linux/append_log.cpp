// AppendLog on Linux: O_APPEND writes and fsync.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/system.h"

namespace orvane::platform {

namespace {

std::string Describe(const std::string& path, const char* what, int err) {
    return path + ": " + what + ": " + std::strerror(err);
}

class FileAppendLog final : public AppendLog {
public:
    FileAppendLog(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
    ~FileAppendLog() override { ::close(fd_); }
    FileAppendLog(const FileAppendLog&) = delete;
    FileAppendLog& operator=(const FileAppendLog&) = delete;

    bool Append(const std::string& line, std::string& error) override {
        const std::string whole = line + '\n';
        // One write call keeps the line in one piece beside other appenders; a short write
        // (a full disk) is finished by further calls, and reported if it cannot be.
        std::size_t done = 0;
        while (done < whole.size()) {
            const ssize_t n = ::write(fd_, whole.data() + done, whole.size() - done);
            if (n < 0) {
                if (errno == EINTR) continue;
                error = Describe(path_, "cannot append", errno);
                return false;
            }
            if (n == 0) {
                error = Describe(path_, "cannot append", EIO);
                return false;
            }
            done += static_cast<std::size_t>(n);
        }
        while (::fsync(fd_) != 0) {
            if (errno == EINTR) continue;
            error = Describe(path_, "cannot flush to disk", errno);
            return false;
        }
        return true;
    }

private:
    int fd_;
    std::string path_;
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
        fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_EXCL | O_CLOEXEC | O_NONBLOCK,
                    0644);
        if (fd >= 0) {
            created = true;
            break;
        }
        if (errno == EEXIST) {
            fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC | O_NONBLOCK);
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
