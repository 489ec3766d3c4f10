#include "ui_win32/program_output.h"

#include <windows.h>

#include "ui_win32/text.h"

namespace orvane::ui_win32 {
namespace {

constexpr const wchar_t* kCaption = L"Orvane";

std::string WithWindowsLineEnds(const std::string& text) {
    std::string out;
    for (const char c : text) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

// A handle the program was started with; a handle of a console the program is not attached to
// (a command prompt's, handed to a window program) refuses the write.
bool WriteToStandardHandle(DWORD which, const std::string& text) {
    HANDLE handle = ::GetStdHandle(which);
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return false;
    const std::string bytes = WithWindowsLineEnds(text);
    DWORD written = 0;
    return ::WriteFile(handle, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) !=
               0 &&
           written == bytes.size();
}

// The prompt that started the program does not wait for a window program: its own prompt is
// already there, so the text starts on a line of its own.
bool WriteToParentConsole(const std::string& text) {
    if (!::AttachConsole(ATTACH_PARENT_PROCESS)) return false;
    HANDLE console =
        ::CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                      nullptr, OPEN_EXISTING, 0, nullptr);
    bool written = false;
    if (console != INVALID_HANDLE_VALUE) {
        const std::wstring wide = L"\r\n" + WidenLines(text);
        DWORD count = 0;
        written = ::WriteConsoleW(console, wide.c_str(), static_cast<DWORD>(wide.size()), &count,
                                  nullptr) != 0;
        ::CloseHandle(console);
    }
    ::FreeConsole();
    return written;
}

void ShowBox(Stream stream, const std::string& text) {
    const UINT icon = stream == Stream::Error ? MB_ICONERROR : MB_ICONINFORMATION;
    ::MessageBoxW(nullptr, WidenLines(text).c_str(), kCaption, MB_OK | icon);
}

DWORD HandleOf(Stream stream) {
    return stream == Stream::Output ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE;
}

}  // namespace

void Tell(Stream stream, const std::string& text) {
    if (WriteToStandardHandle(HandleOf(stream), text)) return;
    if (WriteToParentConsole(text)) return;
    ShowBox(stream, text);
}

void TellFailure(const std::string& text) {
    WriteToStandardHandle(STD_ERROR_HANDLE, text);
    ShowBox(Stream::Error, text);
}

void Note(const std::string& line) { WriteToStandardHandle(STD_ERROR_HANDLE, line + "\n"); }

}  // namespace orvane::ui_win32
