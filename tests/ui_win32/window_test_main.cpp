// windows_window_tests.exe: the window's tests (window_test.cpp), or, given --screenshot=FILE,
// the window as the README shows it, saved as a PNG: orvane.exe on examples/emulator.json, a
// script (examples/basic.cfg, copied to C:\Scripts) chosen with OpenConfig and loaded into the
// first reader; given --screenshot-test-read=FILE, the test read dialog with two cards.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "window_driver.h"
#include "window_test_support.h"

namespace orvane::windows_test {
namespace {

class Screenshot : public WindowTest {
public:
    explicit Screenshot(std::wstring file) : file_(std::move(file)) {}
    void TestBody() override {}

    // 0 when the file was written; otherwise says on stderr which step failed.
    int Take() {
        SetUp();
        const std::wstring examples = Wide(ORVANE_EXAMPLES_PATH);
        process_ = std::make_unique<DebuggedProcess>(
            OrvanePath(), L"\"--simulate=" + examples + L"\\emulator.json\"");
        window_ = WaitForDialog(process_->id(), IsMainWindow);
        if (window_ == nullptr) return Failed("the window did not open");
        // A script where an operator keeps one, rather than in this build's tree.
        const std::filesystem::path script = L"C:\\Scripts\\basic.cfg";
        std::error_code error;
        std::filesystem::create_directories(script.parent_path(), error);
        std::filesystem::copy_file(examples + L"\\basic.cfg", script,
                                   std::filesystem::copy_options::overwrite_existing, error);
        if (error || !ChooseScript(script.wstring())) return Failed("no script chosen");
        Click(Item(IDC_LOAD_CONFIG));
        const std::optional<MessageBoxSeen> box = WaitForMessageBox(process_->id(), L"Message");
        if (!box || !CloseMessageBox(*box)) return Failed("no box after LoadConfig");
        if (!WaitFor([&] {
                return Text(IDC_STATUS_LINE).find(L"Config Success!") != std::wstring::npos;
            }))
            return Failed("LoadConfig did not succeed");
        Focus(IDC_LOAD_CONFIG);
        const bool saved = SaveWindowPng(window_, file_);
        TearDown();
        return saved ? 0 : Failed("the PNG file was not written");
    }

private:
    static int Failed(const char* step) {
        std::fprintf(stderr, "screenshot: %s\n", step);
        return 1;
    }

    std::wstring file_;
};

// The test read dialog as docs/test-read.md shows it: a reader that types a card at a steady
// rhythm, then one whose keys overlap, each drawn under its lines.
class TestReadScreenshot : public WindowTest {
public:
    explicit TestReadScreenshot(std::wstring file) : file_(std::move(file)) {}
    void TestBody() override {}

    int Take() {
        SetUp();
        Start(R"({"devices": [{"product": "Tolvo Reader", "taps": [
            {"atMs": 200, "text": "0013748911\n"},
            {"atMs": 900, "text": "0013748911\n", "overlap": true}]}]})");
        PostClick(Item(IDC_TEST_READ));
        const HWND dialog = WaitForDialog(process_->id(), [](HWND window) {
            return ::GetDlgItem(window, IDC_TEST_READ_CARDS) != nullptr;
        });
        if (dialog == nullptr) return Failed("the test read dialog did not open");
        HWND cards = ::GetDlgItem(dialog, IDC_TEST_READ_CARDS);
        if (!WaitFor([&] { return TextOf(cards).find(L"Card 2:") != std::wstring::npos; }))
            return Failed("the second card did not come");
        // Its last card's lines and strip in view, as the dialog shows them once it came.
        const bool saved = SaveWindowPng(dialog, file_);
        ::PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
        TearDown();
        return saved ? 0 : Failed("the PNG file was not written");
    }

private:
    int Failed(const char* step) {
        TearDown();
        std::fprintf(stderr, "screenshot: %s\n", step);
        return 1;
    }

    std::wstring file_;
};

}  // namespace
}  // namespace orvane::windows_test

int main(int argc, char** argv) {
    constexpr const char* kScreenshot = "--screenshot=";
    constexpr const char* kTestReadScreenshot = "--screenshot-test-read=";
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], kTestReadScreenshot, std::strlen(kTestReadScreenshot)) == 0) {
            orvane::windows_test::TestReadScreenshot shot(
                orvane::windows_test::Wide(argv[i] + std::strlen(kTestReadScreenshot)));
            return shot.Take();
        }
        if (std::strncmp(argv[i], kScreenshot, std::strlen(kScreenshot)) == 0) {
            orvane::windows_test::Screenshot shot(
                orvane::windows_test::Wide(argv[i] + std::strlen(kScreenshot)));
            return shot.Take();
        }
    }
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
