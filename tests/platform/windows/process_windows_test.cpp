// The Windows process layer: which console events interrupt and with what status, when a console
// is the program's own, the arguments as UTF-8, and the wake event of an interruption. The rules
// by table; the real calls in windows_process_probe, started the ways Windows starts programs.
// wine gives no console a window, so a console a double-click made is a table case only.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "common/hex.h"
#include "platform/windows/process_support_windows.h"
#include "platform/windows/win32_text.h"
#include "test_support.h"

namespace orvane::platform {
namespace {

using namespace windows;

bool UnderWine() {
    const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
    return ntdll != nullptr && ::GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

// One argument as the C runtime and CommandLineToArgvW read it back: quoted when it holds a
// blank or a quote or is empty, with the backslashes before a quote (or the closing one) doubled.
std::wstring Quoted(const std::wstring& argument) {
    if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
        return argument;
    }
    std::wstring out = L"\"";
    std::size_t backslashes = 0;
    for (const wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        out.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        out.push_back(c);
    }
    out.append(backslashes * 2, L'\\');
    return out + L"\"";
}

// Runs windows_process_probe with `arguments` (already quoted) and creation `flags`; its exit
// status, or -1 when it could not be started or did not end.
long RunProbe(const std::wstring& arguments, DWORD flags) {
    const std::wstring program = win32::Widen(ORVANE_PROCESS_PROBE_PATH);
    std::wstring commandLine = Quoted(program) + L" " + arguments;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION probe{};
    if (!::CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, flags,
                          nullptr, nullptr, &startup, &probe)) {
        ADD_FAILURE() << "cannot start " << ORVANE_PROCESS_PROBE_PATH << ": " << ::GetLastError();
        return -1;
    }
    DWORD status = 0;
    const bool ended = ::WaitForSingleObject(probe.hProcess, 60'000) == WAIT_OBJECT_0 &&
                       ::GetExitCodeProcess(probe.hProcess, &status);
    if (!ended) ::TerminateProcess(probe.hProcess, 9);
    ::CloseHandle(probe.hThread);
    ::CloseHandle(probe.hProcess);
    return ended ? static_cast<long>(status) : -1;
}

TEST(WindowsConsoleEvents, CtrlCIs130BreakAndCloseAre143AndTheRestAreLeftAlone) {
    const std::pair<std::uint32_t, int> cases[] = {
        {kCtrlCEvent, 130},
        {kCtrlBreakEvent, 143},
        {kCtrlCloseEvent, 143},
        // Never delivered to a process that loaded user32.dll: nothing to wait for.
        {kCtrlLogoffEvent, 0},
        {kCtrlShutdownEvent, 0},
        {3, 0},
        {7, 0},
    };
    const std::span<const InterruptionKind> kinds = ConsoleInterruptionKinds();
    for (const auto& [event, status] : cases) {
        SCOPED_TRACE(event);
        EXPECT_EQ(StatusForConsoleEvent(event), status);
        // What the help's exit statuses name is what an event gives.
        if (status != 0) {
            EXPECT_EQ(std::count_if(kinds.begin(), kinds.end(),
                                    [&](const auto& kind) { return kind.status == status; }),
                      1);
        }
    }
    EXPECT_EQ(kCtrlCEvent, static_cast<std::uint32_t>(CTRL_C_EVENT));
    EXPECT_EQ(kCtrlBreakEvent, static_cast<std::uint32_t>(CTRL_BREAK_EVENT));
    EXPECT_EQ(kCtrlCloseEvent, static_cast<std::uint32_t>(CTRL_CLOSE_EVENT));
    EXPECT_EQ(kCtrlLogoffEvent, static_cast<std::uint32_t>(CTRL_LOGOFF_EVENT));
    EXPECT_EQ(kCtrlShutdownEvent, static_cast<std::uint32_t>(CTRL_SHUTDOWN_EVENT));
}

TEST(WindowsConsole, OnlyAShownConsoleWithNoOtherProcessClosesWithTheProgram) {
    struct Case {
        const char* what;
        std::uint32_t processes;
        bool window;
        bool closes;
    };
    const Case cases[] = {
        {"a double-click: a console window of its own", 1, true, true},
        {"started from cmd.exe or PowerShell: the shell shares the console", 2, true, false},
        {"a batch file run from a shell", 3, true, false},
        {"started without a window (CREATE_NO_WINDOW): nobody could press a key", 1, false, false},
        {"no console at all (DETACHED_PROCESS, or GetConsoleProcessList failed)", 0, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ConsoleIsTheProgramsOwn(c.processes, c.window), c.closes);
    }
}

TEST(WindowsConsole, ProgramsStartedWithoutAConsoleWindowDoNotCloseWithIt) {
    struct Case {
        const char* what;
        DWORD flags;
        long closes;
    };
    const Case cases[] = {
        {"no console", DETACHED_PROCESS, 0},
        {"a console of its own without a window", CREATE_NO_WINDOW, 0},
        // wine makes the console without a window; Windows shows one, as for a double-click.
        {"a new console", CREATE_NEW_CONSOLE, UnderWine() ? 0 : 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(RunProbe(L"console", c.flags), c.closes);
    }
}

TEST(WindowsArguments, ArriveAsUtf8WhateverTheAnsiCodePage) {
    // The probe has no UTF-8 manifest: its ANSI code page (1252 under wine) spells none of the
    // CJK, Cyrillic or Greek letters, nor the emoji.
    const std::vector<std::string> arguments = {
        "check",
        "Lesegerät Empfang.cfg",
        "Z:\\設定\\スクリプト.cfg",
        "--simulate=Ридер Αναγνώστης.json",
        "",
        "say \"hi\"",
        "ends in a backslash\\",
        "\xF0\x9F\x98\x80",
    };
    const test_support::TempDir dir;
    std::string listed;
    std::wstring commandLine;
    for (const std::string& argument : arguments) {
        listed += common::HexBytes(argument, "") + "\n";
        commandLine += L" " + Quoted(win32::Widen(argument));
    }
    const std::string list = dir.Write("expected.txt", listed);
    EXPECT_EQ(RunProbe(L"args " + Quoted(win32::Widen(list)) + commandLine, 0), 0);
}

TEST(WindowsInterruptions, CtrlCIsRecordedAs130AndSetsTheWakeEvent) {
    // A console of its own, so the Ctrl-C it sends reaches nobody else.
    EXPECT_EQ(RunProbe(L"interrupt", CREATE_NO_WINDOW), 130);
}

}  // namespace
}  // namespace orvane::platform
