// orvane.exe carries what the loader, Explorer and the window read from it: dialogs 100, 102, 103,
// string 101 (the about item), icon group 128 in the sizes Windows draws at every scale, a
// manifest (common controls 6, per-monitor DPI awareness v2, UTF-8 as the ANSI code page,
// asInvoker). Its version information is checked with orvane-cli.exe's
// (tests/windows-package/program_resources_test.cpp). No display needed.
#include <windows.h>

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "ui_win32/resource_ids.h"
#include "window/dialog_view.h"
#include "window_driver.h"
#include "window_test_support.h"

namespace orvane::windows_test {
namespace {

class ProgramResources : public ::testing::Test {
protected:
    void SetUp() override {
        image_ = ::LoadLibraryExW(OrvanePath().c_str(), nullptr,
                                  LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
        ASSERT_NE(image_, nullptr) << ::GetLastError();
    }
    void TearDown() override {
        if (image_ != nullptr) ::FreeLibrary(image_);
    }

    std::string Resource(int id, LPCWSTR type) const {
        const HRSRC found = ::FindResourceW(image_, MAKEINTRESOURCEW(id), type);
        if (found == nullptr) return {};
        const HGLOBAL loaded = ::LoadResource(image_, found);
        return {static_cast<const char*>(::LockResource(loaded)), ::SizeofResource(image_, found)};
    }

    HMODULE image_ = nullptr;
};

TEST_F(ProgramResources, DialogsAndTheAboutItem) {
    EXPECT_FALSE(Resource(IDD_TOLVOCONFIG_DIALOG, RT_DIALOG).empty());
    EXPECT_FALSE(Resource(IDD_ABOUTBOX, RT_DIALOG).empty());
    EXPECT_FALSE(Resource(IDD_TEST_READ, RT_DIALOG).empty());
    const wchar_t* text = nullptr;
    const int length = ::LoadStringW(image_, IDS_ABOUTBOX, reinterpret_cast<LPWSTR>(&text), 0);
    ASSERT_GT(length, 0);
    EXPECT_EQ(std::wstring(text, static_cast<std::size_t>(length)), Wide(window::kAboutItemText));
}

TEST_F(ProgramResources, IconInTheSizesWindowsDraws) {
    // GRPICONDIR: reserved, type, count, then 14-byte entries whose first byte is the width
    // (0 for 256).
    const std::string group = Resource(IDR_MAINFRAME, RT_GROUP_ICON);
    ASSERT_GE(group.size(), 6u);
    const auto count = static_cast<std::size_t>(static_cast<unsigned char>(group[4]));
    ASSERT_EQ(group.size(), 6 + 14 * count);
    std::set<int> sizes;
    for (std::size_t i = 0; i < count; ++i) {
        const int width = static_cast<unsigned char>(group[6 + 14 * i]);
        sizes.insert(width == 0 ? 256 : width);
    }
    // 100 % to 200 % scale: small icons 16 to 32, large ones 32 to 64, and the 256 of Explorer's
    // large views.
    EXPECT_EQ(sizes, (std::set<int>{16, 20, 24, 32, 40, 48, 64, 256}));
}

TEST_F(ProgramResources, ManifestAsksForCommonControls6PerMonitorDpiAndUtf8) {
    const std::string manifest = Resource(1, RT_MANIFEST);
    for (const char* part :
         {R"(name="Microsoft.Windows.Common-Controls" version="6.0.0.0")",
          "<dpiAwareness xmlns=\"http://schemas.microsoft.com/SMI/2016/WindowsSettings\">"
          "PerMonitorV2",
          "<activeCodePage xmlns=\"http://schemas.microsoft.com/SMI/2019/WindowsSettings\">UTF-8"
          "</activeCodePage>",
          "<requestedExecutionLevel level=\"asInvoker\""}) {
        SCOPED_TRACE(part);
        EXPECT_NE(manifest.find(part), std::string::npos) << manifest;
    }
}

}  // namespace
}  // namespace orvane::windows_test
