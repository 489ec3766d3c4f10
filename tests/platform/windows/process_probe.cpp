// windows_process_probe MODE ...: the process layer seen from a process of its own, for the
// tests in process_windows_test.cpp, which start it the ways Windows starts programs.
//   args FILE ARG...  exits 0 when platform::ProgramArguments gives "args", FILE and then the
//                     arguments FILE lists (one per line, each as hex digits of its UTF-8
//                     bytes), 1 (saying what it got on stderr) otherwise
//   console           exits 1 when platform::ConsoleClosesWithProgram(), else 0
//   interrupt         catches interruptions, sends itself Ctrl-C through its console and exits
//                     with InterruptionStatus() once the wake event is set (2 when it never is)
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "common/hex.h"
#include "platform/process.h"
#include "platform/windows/interruption_windows.h"

namespace {

int CheckArguments(int argc, char** argv) {
    const std::vector<std::string> got = orvane::platform::ProgramArguments(argc, argv);
    std::vector<std::string> expected = {"args", argc > 2 ? argv[2] : ""};
    std::ifstream list(argc > 2 ? argv[2] : "", std::ios::binary);
    for (std::string line; std::getline(list, line);) {
        std::string bytes;
        for (std::size_t i = 0; i + 1 < line.size(); i += 2) {
            bytes.push_back(static_cast<char>(std::stoi(line.substr(i, 2), nullptr, 16)));
        }
        expected.push_back(bytes);
    }
    if (got == expected) return 0;
    for (const std::string& argument : got) {
        std::fprintf(stderr, "[%s]\n", orvane::common::HexBytes(argument).c_str());
    }
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 2 && std::strcmp(argv[1], "args") == 0) return CheckArguments(argc, argv);
    if (argc == 2 && std::strcmp(argv[1], "console") == 0) {
        return orvane::platform::ConsoleClosesWithProgram() ? 1 : 0;
    }
    if (argc == 2 && std::strcmp(argv[1], "interrupt") == 0) {
        orvane::platform::CatchInterruptions("windows_process_probe");
        const HANDLE wake = orvane::platform::windows_wake::InterruptionEvent();
        if (wake == nullptr || !::GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0)) return 3;
        if (::WaitForSingleObject(wake, 30'000) != WAIT_OBJECT_0) return 2;
        return orvane::platform::InterruptionStatus();
    }
    return 4;
}
