// orvane-cli.exe carries what Explorer and the loader read from a Windows program: an icon,
// version information that names it, and a manifest that runs it as the invoking user with
// UTF-8 as its ANSI code page. The version information of orvane.exe is checked here too; its
// other resources in tests/ui_win32.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/version.h"
#include "platform/windows/win32_text.h"

namespace orvane::platform {
namespace {

std::string VersionString(const std::vector<BYTE>& info, const std::wstring& name) {
    void* value = nullptr;
    UINT length = 0;
    const std::wstring key = L"\\StringFileInfo\\040904B0\\" + name;
    if (!::VerQueryValueW(info.data(), key.c_str(), &value, &length) || length == 0) return {};
    return win32::Narrow(std::wstring_view(static_cast<const wchar_t*>(value), length - 1));
}

// Both programs, each named by its own file and with the project's version.
TEST(WindowsProgramResources, EachProgramNamesItselfWithTheProjectVersion) {
    struct Program {
        const char* path;
        const char* fileName;
        const char* internalName;
    };
    std::vector<Program> programs = {{ORVANE_CLI_PATH, "orvane-cli.exe", "orvane-cli"}};
#ifdef ORVANE_WINDOW_PATH
    programs.push_back({ORVANE_WINDOW_PATH, "orvane.exe", "orvane"});
#endif
    for (const Program& p : programs) {
        SCOPED_TRACE(p.fileName);
        const std::wstring program = win32::Widen(p.path);
        DWORD ignored = 0;
        const DWORD size = ::GetFileVersionInfoSizeW(program.c_str(), &ignored);
        ASSERT_GT(size, 0u) << "no version information in " << p.path;
        std::vector<BYTE> info(size);
        ASSERT_TRUE(::GetFileVersionInfoW(program.c_str(), 0, size, info.data()));

        VS_FIXEDFILEINFO* fixed = nullptr;
        UINT length = 0;
        ASSERT_TRUE(
            ::VerQueryValueW(info.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
        EXPECT_EQ(fixed->dwFileVersionMS, MAKELONG(ORVANE_VERSION_MINOR, ORVANE_VERSION_MAJOR));
        EXPECT_EQ(fixed->dwFileVersionLS, MAKELONG(ORVANE_VERSION_TWEAK, ORVANE_VERSION_PATCH));
        EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_APP));

        const std::pair<const wchar_t*, std::string> strings[] = {
            {L"OriginalFilename", p.fileName},
            {L"InternalName", p.internalName},
            {L"ProductName", "Orvane"},
            {L"FileVersion", ORVANE_VERSION},
            {L"ProductVersion", ORVANE_VERSION},
        };
        for (const auto& [name, value] : strings) {
            SCOPED_TRACE(win32::Narrow(name));
            EXPECT_EQ(VersionString(info, name), value);
        }
        EXPECT_FALSE(VersionString(info, L"FileDescription").empty());
    }
}

TEST(WindowsProgramResources, OrvaneCliHasAnIconAndAUtf8Manifest) {
    const std::wstring program = win32::Widen(ORVANE_CLI_PATH);
    const HMODULE image = ::LoadLibraryExW(
        program.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    ASSERT_NE(image, nullptr) << ::GetLastError();
    EXPECT_NE(::FindResourceA(image, MAKEINTRESOURCEA(128), RT_GROUP_ICON), nullptr);

    // Resource 1 is the manifest the loader applies to a program (CREATEPROCESS_MANIFEST_...).
    const HRSRC found = ::FindResourceA(image, MAKEINTRESOURCEA(1), RT_MANIFEST);
    ASSERT_NE(found, nullptr);
    const HGLOBAL loaded = ::LoadResource(image, found);
    ASSERT_NE(loaded, nullptr);
    const std::string manifest(static_cast<const char*>(::LockResource(loaded)),
                               ::SizeofResource(image, found));
    for (const char* part :
         {"<activeCodePage xmlns=\"http://schemas.microsoft.com/SMI/2019/WindowsSettings\">UTF-8"
          "</activeCodePage>",
          "<requestedExecutionLevel level=\"asInvoker\""}) {
        SCOPED_TRACE(part);
        EXPECT_NE(manifest.find(part), std::string::npos) << manifest;
    }
    ::FreeLibrary(image);
}

}  // namespace
}  // namespace orvane::platform
