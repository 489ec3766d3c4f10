// Drives orvane.exe, the native window, from another process the way an operator's clicks and keys
// reach it: texts are read back with WM_GETTEXT (and the combo box's own messages), buttons are
// clicked with BM_CLICK, a reader is picked with CB_SETCURSEL and the selection notification the
// combo box sends its dialog, keys are posted to the control that would have the focus, and the
// program's message boxes are found by their caption and closed with their OK button. Nothing is
// read from the screen.
//
// The program runs under this process as its debugger. Started so, orvane.exe hands its debugger
// every report it exchanges with a reader, in the lines orvane-cli --trace prints (see
// src/ui_win32/app.cpp): the trace is the evidence of what the window sent and what the reader
// answered. The emulated reader lives inside orvane.exe and ends with it, so what it holds is
// found by replaying the requests of the trace into a reader of the same kind
// (emulator::VirtualReader): it acts on each request alone, so the replay holds what orvane.exe's
// reader held, and the trace's answers show that reader acknowledged each one.
//
// Every wait is for a cue (a text, a window, the end of the process) and has a bound.
#pragma once

#include <windows.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace orvane::windows_test {

using namespace std::chrono_literals;

// What a cue is waited for at most: a command against a slow emulated reader included.
inline constexpr std::chrono::milliseconds kCueBound = 30s;

// Polls `cue` until it returns true, for at most `bound`. true when it did.
bool WaitFor(const std::function<bool()>& cue, std::chrono::milliseconds bound = kCueBound);

// orvane.exe (or another program) started with `arguments`, run under this process as its
// debugger, with the trace it sends its debugger collected. Ended with the object if it still
// runs.
class DebuggedProcess {
public:
    DebuggedProcess(const std::wstring& program, const std::wstring& arguments);
    ~DebuggedProcess();

    DebuggedProcess(const DebuggedProcess&) = delete;
    DebuggedProcess& operator=(const DebuggedProcess&) = delete;

    // 0 when the program could not be started.
    DWORD id() const;
    // The lines it sent its debugger so far.
    std::vector<std::string> Trace() const;
    // Its exit code once it has ended, within `bound`; nullopt while it still runs.
    std::optional<DWORD> WaitForExit(std::chrono::milliseconds bound = kCueBound);

private:
    void Debug(std::wstring commandLine);
    void Record(const DEBUG_EVENT& event);

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    bool started_ = false;  // CreateProcess has returned, whatever it said
    DWORD id_ = 0;
    HANDLE process_ = nullptr;
    std::optional<DWORD> exitCode_;
    std::vector<std::string> trace_;
    std::string partial_;  // the start of a line not yet ended
    std::thread thread_;   // the debugger: started last, ended first
};

// A message sent to a window of another process, answered within a bound (or the window is
// hung): its result, 0 when there was none.
LRESULT SendBounded(HWND window, UINT message, WPARAM wParam = 0, LPARAM lParam = 0);

// A window of another process, read and worked through messages.
std::wstring TextOf(HWND window);
// The text without the '&' that marks a mnemonic ("&&" stands for '&'), as the control shows it.
std::wstring ShownText(HWND window);
std::wstring ClassOf(HWND window);
// Sends BM_CLICK and waits for the button's handler to return (never for a button that opens a
// modal dialog: see PostClick).
void Click(HWND button);
// Posts BM_CLICK: the handler runs after this returns (OpenConfig's file dialog, and every click
// that may open a box of its own).
void PostClick(HWND button);
// Posts a key press (WM_KEYDOWN, WM_KEYUP) to `window`.
void PostKey(HWND window, UINT key);
// The control with the keyboard focus in the thread of `window`.
HWND FocusOf(HWND window);

// The visible dialog-class windows (top-level) of process `id` of which `accept` approves.
std::vector<HWND> DialogsOf(DWORD id, const std::function<bool(HWND)>& accept);
// The first, once there is one within `bound`; nullptr otherwise.
HWND WaitForDialog(DWORD id, const std::function<bool(HWND)>& accept,
                   std::chrono::milliseconds bound = kCueBound);

// A message box of the program: its caption, text and buttons, as found.
struct MessageBoxSeen {
    HWND window = nullptr;
    std::wstring caption;
    std::wstring text;
    int buttons = 0;       // push buttons in it
    bool icon = false;     // a visible icon in it
    HWND owner = nullptr;  // the window it is modal to
};
// Waits for a dialog of `id` captioned `caption` and reads it.
std::optional<MessageBoxSeen> WaitForMessageBox(DWORD id, const std::wstring& caption,
                                                std::chrono::milliseconds bound = kCueBound);
// Clicks the box's OK button and waits for the box to go.
bool CloseMessageBox(const MessageBoxSeen& box);

// Request and answer payloads in a trace, in order: each "> " line is an output report and each
// "< " line an input report (65 bytes as hex), decoded with the HID frame codec. A report the
// device refused (" (refused)") never reached the reader and is left out.
std::vector<std::vector<std::uint8_t>> RequestsIn(const std::vector<std::string>& trace);
std::vector<std::vector<std::uint8_t>> AnswersIn(const std::vector<std::string>& trace);

// UTF-8 <-> UTF-16.
std::wstring Wide(const std::string& text);
std::string Utf8(const std::wstring& text);

// Saves what the screen shows of `window` (its frame included) as a PNG file.
bool SaveWindowPng(HWND window, const std::wstring& path);

}  // namespace orvane::windows_test
