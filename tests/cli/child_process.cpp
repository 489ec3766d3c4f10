#include "child_process.h"

#include <random>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>

extern char** environ;
#endif

namespace orvane::test_support {

#ifdef _WIN32

namespace {

// One argument as the C runtime's command-line parser reads it back: quoted, with quotes and
// the backslashes before them (and before the closing quote) escaped.
std::string QuoteArgument(const std::string& arg) {
    std::string quoted = "\"";
    std::size_t backslashes = 0;
    for (const char c : arg) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        if (c == '"') backslashes = backslashes * 2 + 1;
        quoted.append(backslashes, '\\');
        backslashes = 0;
        quoted.push_back(c);
    }
    quoted.append(backslashes * 2, '\\');
    quoted.push_back('"');
    return quoted;
}

// An argument as UTF-16: read as UTF-8, or, where it is not UTF-8 (a test giving a name by its
// bytes, which a Windows command line cannot carry), in this program's ANSI code page, as the
// character someone typing it would give.
std::wstring Wide(const std::string& text) {
    std::wstring wide(text.size() + 1, L'\0');
    const auto size = static_cast<int>(text.size());
    int made = ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), size, wide.data(),
                                     static_cast<int>(wide.size()));
    if (made == 0 && size > 0) {
        made = ::MultiByteToWideChar(CP_ACP, 0, text.data(), size, wide.data(),
                                     static_cast<int>(wide.size()));
    }
    wide.resize(static_cast<std::size_t>(made));
    return wide;
}

HANDLE InheritableFile(const std::filesystem::path& path, DWORD access, DWORD disposition) {
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    return ::CreateFileW(path.wstring().c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE,
                         &inherit, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
}

}  // namespace

int RunChild(const std::string& program, const std::vector<std::string>& args,
             const std::filesystem::path& inFile, const std::filesystem::path& outFile,
             const std::filesystem::path& errFile) {
    // The arguments are UTF-8, as orvane-cli takes them: they go to the child as UTF-16, which
    // it reads back as UTF-8 (its code page, and platform::ProgramArguments). The narrow form
    // would pass through this program's ANSI code page, which the child no longer shares.
    std::wstring commandLine = Wide(QuoteArgument(program));
    for (const std::string& arg : args) commandLine += L' ' + Wide(QuoteArgument(arg));
    const std::wstring programName = Wide(program);

    const HANDLE in = InheritableFile(inFile, GENERIC_READ, OPEN_EXISTING);
    const HANDLE out = InheritableFile(outFile, GENERIC_WRITE, CREATE_ALWAYS);
    const HANDLE err = InheritableFile(errFile, GENERIC_WRITE, CREATE_ALWAYS);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = in;
    startup.hStdOutput = out;
    startup.hStdError = err;
    PROCESS_INFORMATION process{};
    const BOOL started = ::CreateProcessW(programName.c_str(), commandLine.data(), nullptr, nullptr,
                                          TRUE, 0, nullptr, nullptr, &startup, &process);
    for (const HANDLE h : {in, out, err}) {
        if (h != INVALID_HANDLE_VALUE) ::CloseHandle(h);
    }
    if (!started) return -1;
    ::WaitForSingleObject(process.hProcess, INFINITE);
    DWORD status = 0;
    ::GetExitCodeProcess(process.hProcess, &status);
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
    return static_cast<int>(status);
}

#else

int RunChild(const std::string& program, const std::vector<std::string>& args,
             const std::filesystem::path& inFile, const std::filesystem::path& outFile,
             const std::filesystem::path& errFile) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, inFile.c_str(), O_RDONLY, 0);
    constexpr int kWrite = O_WRONLY | O_CREAT | O_TRUNC;
    posix_spawn_file_actions_addopen(&actions, 1, outFile.c_str(), kWrite, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), kWrite, 0600);
    std::vector<std::string> storage{program};
    storage.insert(storage.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& arg : storage) argv.push_back(arg.data());
    argv.push_back(nullptr);

    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return -1;
    int wstatus = 0;
    while (waitpid(pid, &wstatus, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
}

#endif

std::filesystem::path MakeScratchDir(const std::string& prefix) {
    std::random_device random;
    for (;;) {
        const std::filesystem::path dir =
            std::filesystem::temp_directory_path() /
            (prefix + std::to_string(random()) + std::to_string(random()));
        // create_directory is false for a folder that exists: another name, then.
        if (std::filesystem::create_directory(dir)) return dir;
    }
}

}  // namespace orvane::test_support
