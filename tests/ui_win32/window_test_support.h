// The fixture of the window's tests (window_test.cpp): orvane.exe started on emulated readers a
// test describes, its main window found, and the few operator actions every test uses.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "ui_win32/resource_ids.h"
#include "window_driver.h"

namespace orvane::windows_test {

// One default reader.
inline constexpr const char* kOneReader = R"({"devices": [{"product": "Tolvo Reader"}]})";

// orvane.exe as the build made it (the test program's own folder holds nothing of it).
std::wstring OrvanePath();

// The main window among the dialogs of process `id`: the one with LoadConfig.
bool IsMainWindow(HWND window);

class WindowTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Starts orvane.exe on the readers `description` (emulator JSON) describes and waits for its
    // window.
    void Start(const std::string& description);
    // A file of the test's own folder (named in letters no ANSI code page has together), with
    // `text` (UTF-8); its full path.
    std::wstring Write(const std::string& name, const std::string& text);

    HWND Item(int id) const { return ::GetDlgItem(window_, id); }
    std::wstring Text(int id) const { return TextOf(Item(id)); }
    bool WaitForText(int id, const std::wstring& text) const;
    // The device list's entries, in order.
    std::vector<std::wstring> Entries() const;
    // What every child of the window shows (mnemonic marks taken out).
    std::vector<std::wstring> ShownTexts() const;
    int ProgressPosition() const;

    // Picks a row of the device list as the list does: selects it and tells the window.
    void Pick(int row);
    // Moves the keyboard focus to control `id` as the dialog manager does, and waits for it.
    void Focus(int id);
    // OpenConfig, then `file` typed into the file dialog's name field and Open pressed. Checks
    // the dialog's filter on the way. false when the dialog did not come or go.
    bool ChooseScript(const std::wstring& file);
    // OpenConfig, then the file dialog cancelled. false when it did not come or go.
    bool CancelChooser();
    // Checks a box is the model's: caption "Message", `text`, one button, no icon, modal to the
    // window (which is disabled meanwhile).
    void ExpectTheModelsBox(const MessageBoxSeen& box, const std::wstring& text) const;

    // OpenConfig clicked; the file dialog once it shows (nullptr when it does not).
    HWND OpenChooser();

    std::unique_ptr<DebuggedProcess> process_;
    HWND window_ = nullptr;
    std::filesystem::path folder_;
};

}  // namespace orvane::windows_test
