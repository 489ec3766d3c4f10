/*
 * Runs a program under a debugger thread that gathers its debug output into trace lines, works its
 * windows through messages, and turns the trace back into payloads. The debugger thread writes the
 * process state and the trace under one mutex, and the test's thread reads copies of them. Window
 * searches start from the process id and poll until a bound passes; the handles they find go to
 * the text, click and key helpers. Trace lines are filtered by direction, parsed into reports and
 * then decoded.
 */
#include "window_driver.h"

#include <algorithm>
#include <sstream>
#include <string_view>

#include "link/hid_frame.h"

namespace orvane::windows_test {
namespace {

// A message to another process's window is answered within this, or the window is hung.
constexpr UINT kSendBoundMs = 10000;

LRESULT Send(HWND window, UINT message, WPARAM wParam = 0, LPARAM lParam = 0) {
    return SendBounded(window, message, wParam, lParam);
}

// The 65 bytes of a trace line after its "> " or "< ".
std::optional<link::Report> ReportOf(const std::string& line) {
    // Skips the two-character prefix, which PayloadsIn has already matched, so the line is long
    // enough.
    std::istringstream digits(line.substr(2));
    link::Report report{};
    std::size_t count = 0;
    std::string byte;
    while (digits >> byte && count < report.size()) {
        report[count++] = static_cast<std::uint8_t>(std::stoul(byte, nullptr, 16));
    }
    // A line with fewer bytes than a report is no report. Text after the last byte is ignored.
    if (count != report.size()) return std::nullopt;
    return report;
}

}  // namespace

LRESULT SendBounded(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // Stays 0 if the call times out, so a caller cannot tell that from an answer of 0; TextOf then
    // returns an empty string.
    DWORD_PTR result = 0;
    ::SendMessageTimeoutW(window, message, wParam, lParam, SMTO_ABORTIFHUNG, kSendBoundMs, &result);
    return static_cast<LRESULT>(result);
}

bool WaitFor(const std::function<bool()>& cue, std::chrono::milliseconds bound) {
    const auto until = std::chrono::steady_clock::now() + bound;
    for (;;) {
        // Tried before the clock is looked at, so even a bound of zero tests the cue once.
        if (cue()) return true;
        if (std::chrono::steady_clock::now() >= until) return false;
        // A poll, not a guess at readiness: the cue decides, the bound ends the wait.
        ::Sleep(10);
    }
}

DebuggedProcess::DebuggedProcess(const std::wstring& program, const std::wstring& arguments) {
    // The quotes keep a program path with spaces as one argument.
    std::wstring commandLine = L"\"" + program + L"\" " + arguments;
    // The thread that starts a debuggee is the only one that may wait for its events.
    thread_ = std::thread([this, commandLine] { Debug(commandLine); });
    std::unique_lock lock(mutex_);
    // Once the constructor returns, CreateProcess has succeeded or failed, so id() no longer
    // changes.
    changed_.wait(lock, [this] { return started_; });
}

DebuggedProcess::~DebuggedProcess() {
    {
        const std::lock_guard lock(mutex_);
        // Ending the process produces the exit event that lets the debugger thread leave its loop.
        // The lock is released before the join, because Record needs it to store the exit code.
        if (process_ != nullptr && !exitCode_) ::TerminateProcess(process_, 255);
    }
    thread_.join();
    if (process_ != nullptr) ::CloseHandle(process_);
}

DWORD DebuggedProcess::id() const {
    const std::lock_guard lock(mutex_);
    return id_;
}

std::vector<std::string> DebuggedProcess::Trace() const {
    const std::lock_guard lock(mutex_);
    return trace_;
}

std::optional<DWORD> DebuggedProcess::WaitForExit(std::chrono::milliseconds bound) {
    std::unique_lock lock(mutex_);
    // An id of 0 means nothing was started and no exit code will come, so the wait ends at once
    // with nullopt.
    changed_.wait_for(lock, bound, [this] { return exitCode_.has_value() || id_ == 0; });
    return exitCode_;
}

// The body of the debugger thread: starts the program, reports the outcome to the constructor,
// then handles debug events until the process exits. The command line is taken by value because
// CreateProcessW may write into its buffer.
void DebuggedProcess::Debug(std::wstring commandLine) {
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started{};
    const BOOL ok = ::CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE,
                                     DEBUG_ONLY_THIS_PROCESS, nullptr, nullptr, &startup, &started);
    {
        const std::lock_guard lock(mutex_);
        started_ = true;
        if (ok) {
            id_ = started.dwProcessId;
            // Kept for reading the program's memory and for ending it; the destructor closes it
            // after the join.
            process_ = started.hProcess;
            ::CloseHandle(started.hThread);
        }
    }
    changed_.notify_all();
    if (!ok) return;
    for (;;) {
        DEBUG_EVENT event{};
        if (!::WaitForDebugEvent(&event, INFINITE)) break;
        // The program stands still until ContinueDebugEvent, so its debug string has to be read
        // here, before it goes on.
        Record(event);
        // The program's exceptions are its own to handle; the first breakpoint is the loader's.
        const bool exception =
            event.dwDebugEventCode == EXCEPTION_DEBUG_EVENT &&
            event.u.Exception.ExceptionRecord.ExceptionCode != EXCEPTION_BREAKPOINT;
        ::ContinueDebugEvent(event.dwProcessId, event.dwThreadId,
                             exception ? DBG_EXCEPTION_NOT_HANDLED : DBG_CONTINUE);
        // Checked after the exit event has been continued, so that the process can finish going
        // away.
        if (event.dwDebugEventCode == EXIT_PROCESS_DEBUG_EVENT) break;
    }
    changed_.notify_all();
}

void DebuggedProcess::Record(const DEBUG_EVENT& event) {
    switch (event.dwDebugEventCode) {
        case CREATE_PROCESS_DEBUG_EVENT:
            // The debugger owns the file handle that comes with this event and with each DLL load;
            // left open, they would pile up and hold the files.
            if (event.u.CreateProcessInfo.hFile != nullptr)
                ::CloseHandle(event.u.CreateProcessInfo.hFile);
            break;
        case LOAD_DLL_DEBUG_EVENT:
            if (event.u.LoadDll.hFile != nullptr) ::CloseHandle(event.u.LoadDll.hFile);
            break;
        case OUTPUT_DEBUG_STRING_EVENT: {
            const OUTPUT_DEBUG_STRING_INFO& info = event.u.DebugString;
            std::string text(info.nDebugStringLength, '\0');
            SIZE_T read = 0;
            ::ReadProcessMemory(process_, info.lpDebugStringData, text.data(), text.size(), &read);
            // Keeps only what was really read; a failed read adds nothing to the trace.
            text.resize(std::min<SIZE_T>(read, text.size()));
            // The reported length counts the terminator, which would otherwise end up in the
            // middle of a joined line.
            if (!text.empty() && text.back() == '\0') text.pop_back();
            const std::lock_guard lock(mutex_);
            partial_ += text;
            // Lines need not match debug strings: "> 0" followed by "1\n" gives the single line ">
            // 01", and one string with two line ends gives two lines. The rest waits in partial_.
            for (std::size_t end; (end = partial_.find('\n')) != std::string::npos;) {
                trace_.push_back(partial_.substr(0, end));
                partial_.erase(0, end + 1);
            }
            break;
        }
        case EXIT_PROCESS_DEBUG_EVENT: {
            const std::lock_guard lock(mutex_);
            exitCode_ = event.u.ExitProcess.dwExitCode;
            break;
        }
        default: break;
    }
}

std::wstring TextOf(HWND window) {
    const auto length = static_cast<std::size_t>(Send(window, WM_GETTEXTLENGTH));
    std::wstring text(length + 1, L'\0');
    // WM_GETTEXT is a system message, so Windows carries the buffer across the process boundary.
    // The text may change between the two messages, hence the smaller of both lengths.
    const auto copied = static_cast<std::size_t>(
        Send(window, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data())));
    text.resize(std::min(copied, length));
    return text;
}

std::wstring ShownText(HWND window) {
    const std::wstring text = TextOf(window);
    std::wstring shown;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Skips the marker and keeps the character after it: "&Stop" gives "Stop" and "A && B"
        // gives "A & B". A lone '&' at the very end is kept.
        if (text[i] == L'&' && i + 1 < text.size()) ++i;
        shown += text[i];
    }
    return shown;
}

std::wstring ClassOf(HWND window) {
    wchar_t name[64] = {};
    ::GetClassNameW(window, name, 64);
    return name;
}

void Click(HWND button) { Send(button, BM_CLICK); }

void PostClick(HWND button) { ::PostMessageW(button, BM_CLICK, 0, 0); }

void PostKey(HWND window, UINT key) {
    // Bits 16 to 23 of lParam carry the scan code and the low word the repeat count. For Enter
    // (scan code 1C) the press is 001C0001; the release adds bits 30 and 31 (was down, now
    // released) and is C01C0001.
    const UINT scan = ::MapVirtualKeyW(key, MAPVK_VK_TO_VSC);
    ::PostMessageW(window, WM_KEYDOWN, key, static_cast<LPARAM>(1 | (scan << 16)));
    ::PostMessageW(window, WM_KEYUP, key, static_cast<LPARAM>(1 | (scan << 16) | (3u << 30)));
}

HWND FocusOf(HWND window) {
    // GetFocus sees only the calling thread's windows, so the focus of another process is asked
    // for by its thread id.
    GUITHREADINFO info{};
    info.cbSize = sizeof info;
    if (!::GetGUIThreadInfo(::GetWindowThreadProcessId(window, nullptr), &info)) return nullptr;
    return info.hwndFocus;
}

std::vector<HWND> DialogsOf(DWORD id, const std::function<bool(HWND)>& accept) {
    // Carries the arguments and results through EnumWindows, whose callback can capture nothing
    // and gets a single LPARAM.
    struct Search {
        DWORD id;
        const std::function<bool(HWND)>* accept;
        std::vector<HWND> found;
    } search{id, &accept, {}};
    ::EnumWindows(
        [](HWND window, LPARAM context) -> BOOL {
            auto& s = *reinterpret_cast<Search*>(context);
            DWORD owner = 0;
            ::GetWindowThreadProcessId(window, &owner);
            // accept comes last: it may send messages to the window, so it is asked only about
            // visible dialogs (class #32770) of the right process.
            if (owner == s.id && ::IsWindowVisible(window) && ClassOf(window) == L"#32770" &&
                (*s.accept)(window))
                s.found.push_back(window);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

HWND WaitForDialog(DWORD id, const std::function<bool(HWND)>& accept,
                   std::chrono::milliseconds bound) {
    HWND found = nullptr;
    WaitFor(
        [&] {
            // Searched afresh on each poll, as the dialog may not exist yet.
            const std::vector<HWND> dialogs = DialogsOf(id, accept);
            found = dialogs.empty() ? nullptr : dialogs.front();
            return found != nullptr;
        },
        bound);
    return found;
}

std::optional<MessageBoxSeen> WaitForMessageBox(DWORD id, const std::wstring& caption,
                                                std::chrono::milliseconds bound) {
    HWND box = WaitForDialog(
        id, [&](HWND w) { return TextOf(w) == caption; }, bound);
    if (box == nullptr) return std::nullopt;
    MessageBoxSeen seen;
    seen.window = box;
    seen.caption = TextOf(box);
    seen.owner = ::GetWindow(box, GW_OWNER);
    for (HWND child = ::GetWindow(box, GW_CHILD); child != nullptr;
         child = ::GetWindow(child, GW_HWNDNEXT)) {
        const std::wstring kind = ClassOf(child);
        // SS_ICON is a value within the type bits and not a flag, so the style is masked before
        // comparing. The first visible static control that is not an icon supplies the text.
        const LONG_PTR style = ::GetWindowLongPtrW(child, GWL_STYLE);
        if (_wcsicmp(kind.c_str(), L"Button") == 0) ++seen.buttons;
        if (_wcsicmp(kind.c_str(), L"Static") != 0 || !::IsWindowVisible(child)) continue;
        if ((style & SS_TYPEMASK) == SS_ICON) {
            seen.icon = seen.icon || Send(child, STM_GETICON) != 0;
        } else if (seen.text.empty()) {
            seen.text = TextOf(child);
        }
    }
    return seen;
}

bool CloseMessageBox(const MessageBoxSeen& box) {
    HWND ok = ::GetDlgItem(box.window, IDOK);
    if (ok == nullptr) return false;
    Click(ok);
    // Click can return before the box is gone; destroyed or hidden both count as closed.
    return WaitFor([&] { return !::IsWindow(box.window) || !::IsWindowVisible(box.window); });
}

namespace {

// Walks the trace in order and hands each whole report of one direction to decode, which decides
// whether it adds a payload.
template <typename Decode>
std::vector<std::vector<std::uint8_t>> PayloadsIn(const std::vector<std::string>& trace,
                                                  const char* prefix, Decode decode) {
    std::vector<std::vector<std::uint8_t>> payloads;
    constexpr std::string_view kRefused = " (refused)";
    for (const std::string& line : trace) {
        if (line.rfind(prefix, 0) != 0) continue;
        // Compared at the end of the line, where the mark stands after the bytes.
        if (line.size() >= kRefused.size() &&
            line.compare(line.size() - kRefused.size(), kRefused.size(), kRefused) == 0)
            continue;
        if (const std::optional<link::Report> report = ReportOf(line)) decode(*report, payloads);
    }
    return payloads;
}

}  // namespace

std::vector<std::vector<std::uint8_t>> RequestsIn(const std::vector<std::string>& trace) {
    // One assembler lives through the whole trace, since a request may span several reports; a
    // payload is added only when Feed says it is complete.
    link::RequestAssembler assembler;
    return PayloadsIn(trace, "> ", [&](const link::Report& report, auto& payloads) {
        if (assembler.Feed(report) == link::RequestAssembler::State::Complete)
            payloads.push_back(assembler.payload());
    });
}

std::vector<std::vector<std::uint8_t>> AnswersIn(const std::vector<std::string>& trace) {
    return PayloadsIn(trace, "< ", [](const link::Report& report, auto& payloads) {
        // Given the largest size for decoding, then cut to the decoded length. Each answer is
        // decoded from one report alone, and those with a status other than Ok are left out.
        std::vector<std::uint8_t> payload(link::kMaxResponsePayload);
        const link::DecodedResponse decoded = link::DecodeResponse(report, payload);
        if (decoded.status != link::ResponseStatus::Ok) return;
        payload.resize(decoded.payloadLength);
        payloads.push_back(std::move(payload));
    });
}

std::wstring Wide(const std::string& text) {
    // The conversion call treats a length of 0 as an error, so empty text returns early. The first
    // call below measures and the second fills; with an explicit length no terminator is counted.
    if (text.empty()) return {};
    const int length =
        ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(),
                          length);
    return wide;
}

// Mirrors Wide: measures, then fills. The length is in bytes, so "é" is one unit going in and two
// coming out.
std::string Utf8(const std::wstring& text) {
    if (text.empty()) return {};
    const int length = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                             nullptr, 0, nullptr, nullptr);
    std::string narrow(static_cast<std::size_t>(length), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), narrow.data(),
                          length, nullptr, nullptr);
    return narrow;
}

}  // namespace orvane::windows_test
