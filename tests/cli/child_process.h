// Runs a program as a child process with stdin from a file (or the null device) and stdout and
// stderr into files, and waits for it: the part of the orvane-cli process tests that differs
// between POSIX (posix_spawn) and Windows (CreateProcess).
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace orvane::test_support {

// The null device's name, for `inFile`.
#ifdef _WIN32
inline constexpr const char* kNullDevice = "NUL";
#else
inline constexpr const char* kNullDevice = "/dev/null";
#endif

// The program's exit status (128 + the signal for a program killed by one on POSIX), or -1
// when it could not be started.
int RunChild(const std::string& program, const std::vector<std::string>& args,
             const std::filesystem::path& inFile, const std::filesystem::path& outFile,
             const std::filesystem::path& errFile);

// A new empty folder under the system's temporary folder, named from `prefix`.
std::filesystem::path MakeScratchDir(const std::string& prefix);

}  // namespace orvane::test_support
