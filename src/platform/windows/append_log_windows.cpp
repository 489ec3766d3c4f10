// AppendLog on Windows: a handle opened for appending only (FILE_APPEND_DATA without
// FILE_WRITE_DATA, so every write lands at the end of the file, whoever else appends), and
// FlushFileBuffers after each line.
#include <windows.h>

#include <string>

#include "platform/system.h"
#include "platform/windows/win32_text.h"

namespace orvane::platform {

namespace {

std::string Describe(const std::string& path, const char* what, DWORD error) {
    return path + ": " + what + ": " + win32::ErrorText(error);
}

class FileAppendLog final : public AppendLog {
public:
    FileAppendLog(HANDLE file, std::string path) : file_(file), path_(std::move(path)) {}
    ~FileAppendLog() override { ::CloseHandle(file_); }
    FileAppendLog(const FileAppendLog&) = delete;
    FileAppendLog& operator=(const FileAppendLog&) = delete;

    bool Append(const std::string& line, std::string& error) override {
        // The same line end as on every system, so one reader of the log reads them all; one
        // write keeps the line in one piece beside other appenders, and a short one (a full
        // disk) is reported.
        const std::string whole = line + '\n';
        DWORD written = 0;
        if (!::WriteFile(file_, whole.data(), static_cast<DWORD>(whole.size()), &written,
                         nullptr)) {
            error = Describe(path_, "cannot append", ::GetLastError());
            return false;
        }
        if (written != whole.size()) {
            error = Describe(path_, "cannot append", ERROR_DISK_FULL);
            return false;
        }
        if (!::FlushFileBuffers(file_)) {
            error = Describe(path_, "cannot flush to disk", ::GetLastError());
            return false;
        }
        return true;
    }

private:
    HANDLE file_;
    std::string path_;
};

}  // namespace

std::unique_ptr<AppendLog> OpenAppendLog(const std::string& path, std::string& error) {
    // Shared reading and appending: another program may read the log, or append to it, while
    // this one runs. OPEN_ALWAYS creates a missing file and never truncates one.
    const std::wstring wide = win32::Widen(path);
    const HANDLE file = ::CreateFileW(wide.c_str(), FILE_APPEND_DATA | SYNCHRONIZE,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        error = Describe(path, "cannot open for appending", ::GetLastError());
        return nullptr;
    }
    // Only a file on a disk can be flushed to it: a pipe, a console or NUL would take the
    // records without keeping them.
    if (::GetFileType(file) != FILE_TYPE_DISK) {
        ::CloseHandle(file);
        error = path + ": not a regular file";
        return nullptr;
    }
    return std::make_unique<FileAppendLog>(file, path);
}

}  // namespace orvane::platform
