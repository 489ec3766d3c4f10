// AppendLog on Windows: a handle opened for appending only (FILE_APPEND_DATA without
// FILE_WRITE_DATA, so every write lands at the end of the file, whoever else appends), and
// FlushFileBuffers after each line. A record that cannot be stored whole is cut back out
// through a second handle that may set the end of the file.
#include <windows.h>

#include <string>

#include "platform/append_log.h"
#include "platform/windows/win32_text.h"

namespace orvane::platform {

namespace {

// Every sharing mode: others may read, append to, and rename or delete (rotate) the log
// while a station runs.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

std::string Describe(const std::string& path, const char* what, DWORD error) {
    return path + ": " + what + ": " + win32::ErrorText(error);
}

LONGLONG SizeOf(HANDLE file) {
    LARGE_INTEGER size{};
    return ::GetFileSizeEx(file, &size) ? size.QuadPart : -1;
}

// True when the file is empty or its last byte is a line end (false when it cannot be read).
bool EndsWithLineEnd(HANDLE file) {
    const LONGLONG size = SizeOf(file);
    if (size == 0) return true;
    if (size < 0) return false;
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>((size - 1) & 0xFFFFFFFF);
    at.OffsetHigh = static_cast<DWORD>((size - 1) >> 32);
    char last = 0;
    DWORD read = 0;
    return ::ReadFile(file, &last, 1, &read, &at) && read == 1 && last == '\n';
}

class FileAppendLog final : public AppendLog {
public:
    FileAppendLog(HANDLE file, std::wstring widePath, std::string path)
        : file_(file), widePath_(std::move(widePath)), path_(std::move(path)) {
        startOnNewLine_ = !EndsWithLineEnd(file_);
    }
    ~FileAppendLog() override { ::CloseHandle(file_); }
    FileAppendLog(const FileAppendLog&) = delete;
    FileAppendLog& operator=(const FileAppendLog&) = delete;

    bool Append(const std::string& line, std::string& error) override {
        // The same line end as on every system, so one reader of the log reads them all; one
        // write keeps the line in one piece beside other appenders.
        const std::string whole = (startOnNewLine_ ? "\n" : "") + line + '\n';
        const LONGLONG before = SizeOf(file_);
        DWORD written = 0;
        if (!::WriteFile(file_, whole.data(), static_cast<DWORD>(whole.size()), &written,
                         nullptr)) {
            error = Describe(path_, "cannot append", ::GetLastError());
        } else if (written != whole.size()) {
            error = Describe(path_, "cannot append", ERROR_DISK_FULL);
        } else if (!::FlushFileBuffers(file_)) {
            error = Describe(path_, "cannot flush to disk", ::GetLastError());
        } else {
            startOnNewLine_ = false;
            return true;
        }
        TakeBack(before, written, error);
        return false;
    }

private:
    // A record is whole or not there: cuts the file back to `before`, unless someone else
    // appended meanwhile (then only the next record's line end keeps the piece apart).
    void TakeBack(LONGLONG before, DWORD written, std::string& error) {
        if (written == 0) return;
        startOnNewLine_ = true;
        if (before < 0 || SizeOf(file_) != before + written) return;
        const HANDLE cut = ::CreateFileW(widePath_.c_str(), GENERIC_WRITE, kShareAll, nullptr,
                                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        LARGE_INTEGER end{};
        end.QuadPart = before;
        if (cut != INVALID_HANDLE_VALUE && ::SetFilePointerEx(cut, end, nullptr, FILE_BEGIN) &&
            ::SetEndOfFile(cut)) {
            ::FlushFileBuffers(cut);
            startOnNewLine_ = !EndsWithLineEnd(file_);
        } else {
            error +=
                "; the cut-off record stays in the file: " + win32::ErrorText(::GetLastError());
        }
        if (cut != INVALID_HANDLE_VALUE) ::CloseHandle(cut);
    }

    HANDLE file_;
    std::wstring widePath_;
    std::string path_;
    bool startOnNewLine_ = false;  // the file ends in a piece of a line
};

}  // namespace

std::unique_ptr<AppendLog> OpenAppendLog(const std::string& path, std::string& error) {
    // OPEN_ALWAYS creates a missing file and never truncates one. Reading is asked for too, to
    // see how the file ends.
    const std::wstring wide = win32::Widen(path);
    const HANDLE file =
        ::CreateFileW(wide.c_str(), FILE_READ_DATA | FILE_APPEND_DATA | SYNCHRONIZE, kShareAll,
                      nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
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
    return std::make_unique<FileAppendLog>(file, wide, path);
}

}  // namespace orvane::platform
