// Start to window shown, orvane.exe against the least dialog program with the same controls
// (minimal_dialog.cpp), both built the same way: RUNS runs of each, alternating, under the same
// conditions. A run is timed from CreateProcess to the moment the program's first thread waits
// for input with its window created, shown and painted (WaitForInputIdle), its window visible;
// then the window is closed as the close box would, and the program's end awaited before the
// next run. Prints, for each program and as a ratio, the median wall time, the least (the run
// least disturbed by whatever else the machine did) and the median CPU time the program had used
// by then (user and kernel, in the 10 ms ticks of the kernel's accounting under wine): on a busy
// machine the wall time also counts the time the program waited for a processor.
//   startup_bench.exe RUNS ORVANE_EXE EMULATOR_JSON MINIMAL_EXE
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// The visible top-level window of process `id`, if it has one.
HWND WindowOf(DWORD id) {
    struct Search {
        DWORD id;
        HWND found;
    } search{id, nullptr};
    ::EnumWindows(
        [](HWND window, LPARAM context) -> BOOL {
            auto& s = *reinterpret_cast<Search*>(context);
            DWORD owner = 0;
            ::GetWindowThreadProcessId(window, &owner);
            if (owner != s.id || !::IsWindowVisible(window)) return TRUE;
            s.found = window;
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

struct Run {
    double wall = -1;  // microseconds from start to window shown; negative: no window in 30 s
    double cpu = 0;    // microseconds of CPU time the program had used by then
};

double Microseconds(const FILETIME& time) {
    ULARGE_INTEGER value{};
    value.LowPart = time.dwLowDateTime;
    value.HighPart = time.dwHighDateTime;
    return static_cast<double>(value.QuadPart) / 10.0;
}

Run TimeOne(const std::wstring& commandLine) {
    LARGE_INTEGER frequency{};
    LARGE_INTEGER start{};
    LARGE_INTEGER shown{};
    ::QueryPerformanceFrequency(&frequency);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    std::wstring line = commandLine;
    ::QueryPerformanceCounter(&start);
    Run run;
    if (!::CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                          &startup, &process))
        return run;
    HWND window = nullptr;
    const DWORD deadline = ::GetTickCount() + 30000;
    while (window == nullptr && ::GetTickCount() < deadline) {
        ::WaitForInputIdle(process.hProcess, 1000);
        window = WindowOf(process.dwProcessId);
    }
    ::QueryPerformanceCounter(&shown);
    FILETIME created{};
    FILETIME ended{};
    FILETIME kernel{};
    FILETIME user{};
    if (::GetProcessTimes(process.hProcess, &created, &ended, &kernel, &user))
        run.cpu = Microseconds(kernel) + Microseconds(user);
    if (window != nullptr) ::PostMessageW(window, WM_SYSCOMMAND, SC_CLOSE, 0);
    if (::WaitForSingleObject(process.hProcess, 30000) != WAIT_OBJECT_0)
        ::TerminateProcess(process.hProcess, 1);
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
    if (window != nullptr) {
        run.wall = static_cast<double>(shown.QuadPart - start.QuadPart) * 1e6 /
                   static_cast<double>(frequency.QuadPart);
    }
    return run;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: startup_bench RUNS ORVANE_EXE EMULATOR_JSON MINIMAL_EXE\n");
        return 2;
    }
    const int runs = std::max(1, _wtoi(argv[1]));
    const std::wstring orvane =
        L"\"" + std::wstring(argv[2]) + L"\" \"--simulate=" + std::wstring(argv[3]) + L"\"";
    const std::wstring minimal = L"\"" + std::wstring(argv[4]) + L"\"";
    // One run each first: the files are read from the disk once, as any later start finds them.
    TimeOne(orvane);
    TimeOne(minimal);
    std::vector<Run> real;
    std::vector<Run> least;
    for (int i = 0; i < runs; ++i) {
        real.push_back(TimeOne(orvane));
        least.push_back(TimeOne(minimal));
        if (real.back().wall < 0 || least.back().wall < 0) {
            std::fprintf(stderr, "startup_bench: a program showed no window\n");
            return 1;
        }
    }
    auto median = [](const std::vector<Run>& runs, double Run::*field) {
        std::vector<double> values;
        for (const Run& r : runs) values.push_back(r.*field);
        return Median(values);
    };
    auto least_of = [](const std::vector<Run>& runs) {
        double best = runs.front().wall;
        for (const Run& r : runs) best = std::min(best, r.wall);
        return best;
    };
    const double values[2][3] = {
        {median(real, &Run::wall), least_of(real), median(real, &Run::cpu)},
        {median(least, &Run::wall), least_of(least), median(least, &Run::cpu)}};
    std::printf("start to window shown, %d alternating runs each:\n", runs);
    std::printf("  %-22s %14s %14s %14s\n", "", "wall, median", "wall, least", "CPU, median");
    const char* names[2] = {"orvane.exe --simulate", "minimal dialog"};
    for (int p = 0; p < 2; ++p) {
        std::printf("  %-22s %11.1f ms %11.1f ms %11.1f ms\n", names[p], values[p][0] / 1000,
                    values[p][1] / 1000, values[p][2] / 1000);
    }
    std::printf("  %-22s %14.2f %14.2f %14.2f\n", "ratio", values[0][0] / values[1][0],
                values[0][1] / values[1][1], values[0][2] / values[1][2]);
    return 0;
}
