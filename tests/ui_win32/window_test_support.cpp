/*
 * Drives orvane.exe from outside, by window messages to its controls, and reads back what they
 * show. SetUp makes an empty folder, Start writes the reader description into it, launches the
 * process and keeps its main window in window_. The other actions look controls up under that
 * handle, so window_ has to be set before them. TearDown lets go of the process first and then
 * removes the folder.
 */
#include "window_test_support.h"

#include <commctrl.h>
#include <dlgs.h>

#include <algorithm>
#include <fstream>

namespace orvane::windows_test {
namespace {

// Reads each entry in two steps, length then text. For "(*.*)" the length is 5, so the buffer gets
// 6 characters to hold the closing null and is cut back to 5. An error count of -1 gives an empty
// list.
std::vector<std::wstring> ComboEntries(HWND combo) {
    std::vector<std::wstring> entries;
    const auto count = SendBounded(combo, CB_GETCOUNT);
    for (LRESULT i = 0; i < count; ++i) {
        const auto length = SendBounded(combo, CB_GETLBTEXTLEN, static_cast<WPARAM>(i));
        if (length < 0) break;
        std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
        SendBounded(combo, CB_GETLBTEXT, static_cast<WPARAM>(i),
                    reinterpret_cast<LPARAM>(text.data()));
        text.resize(static_cast<std::size_t>(length));
        entries.push_back(text);
    }
    return entries;
}

}  // namespace

std::wstring OrvanePath() { return Wide(ORVANE_WINDOW_PATH); }

bool IsMainWindow(HWND window) { return ::GetDlgItem(window, IDC_LOAD_CONFIG) != nullptr; }

void WindowTest::SetUp() {
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = test != nullptr ? std::string(test->test_suite_name()) + "." + test->name()
                                       : std::string("outside a test");
    // Parameterized tests have slashes in their names, which would nest folders: "A/B.C/0" becomes
    // "A.B.C.0".
    std::replace(name.begin(), name.end(), '/', '.');
    folder_ =
        std::filesystem::temp_directory_path() / L"orvane-window-tests Prüfung 設定" / Wide(name);
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
    std::filesystem::create_directories(folder_);
}

void WindowTest::TearDown() {
    // A file the process still holds open could keep the folder from being removed.
    process_.reset();
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
}

void WindowTest::Start(const std::string& description) {
    const std::wstring file = Write("readers.json", description);
    // The folder's name has spaces, so the argument must stay in quotes.
    process_ = std::make_unique<DebuggedProcess>(OrvanePath(), L"\"--simulate=" + file + L"\"");
    ASSERT_NE(process_->id(), 0u) << "orvane.exe did not start";
    window_ = WaitForDialog(process_->id(), IsMainWindow);
    ASSERT_NE(window_, nullptr) << "no window within " << kCueBound.count() << " ms";
}

std::wstring WindowTest::Write(const std::string& name, const std::string& text) {
    const std::filesystem::path path = folder_ / Wide(name);
    // Binary mode keeps "\n" as one byte, and the temporary stream closes the file before the path
    // is returned.
    std::ofstream(path, std::ios::binary) << text;
    return path.wstring();
}

bool WindowTest::WaitForText(int id, const std::wstring& text) const {
    return WaitFor([&] { return Text(id) == text; });
}

std::vector<std::wstring> WindowTest::Entries() const {
    return ComboEntries(Item(IDC_DEVICE_LIST));
}

std::vector<std::wstring> WindowTest::ShownTexts() const {
    std::vector<std::wstring> texts;
    for (HWND child = ::GetWindow(window_, GW_CHILD); child != nullptr;
         child = ::GetWindow(child, GW_HWNDNEXT))
        texts.push_back(ShownText(child));
    return texts;
}

int WindowTest::ProgressPosition() const {
    return static_cast<int>(SendBounded(Item(IDC_PROGRESS), PBM_GETPOS));
}

void WindowTest::Pick(int row) {
    HWND list = Item(IDC_DEVICE_LIST);
    SendBounded(list, CB_SETCURSEL, static_cast<WPARAM>(row));
    // CB_SETCURSEL does not notify the parent, so the selection change is sent by hand.
    SendBounded(window_, WM_COMMAND, MAKEWPARAM(IDC_DEVICE_LIST, CBN_SELCHANGE),
                reinterpret_cast<LPARAM>(list));
}

void WindowTest::Focus(int id) {
    HWND control = Item(id);
    SendBounded(window_, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(control), TRUE);
    ASSERT_TRUE(WaitFor([&] {
        HWND focus = FocusOf(window_);
        // In a combo box with an edit field the focus lands on that child, so a direct child
        // counts too.
        return focus == control || (focus != nullptr && ::GetParent(focus) == control);
    }));
}

HWND WindowTest::OpenChooser() {
    // Posted, because a sent click would not return while the modal dialog is open.
    PostClick(Item(IDC_OPEN_CONFIG));
    return WaitForDialog(process_->id(), [](HWND w) {
        return !IsMainWindow(w) &&
               (::GetDlgItem(w, cmb13) != nullptr || ::GetDlgItem(w, edt1) != nullptr);
    });
}

bool WindowTest::CancelChooser() {
    HWND dialog = OpenChooser();
    if (dialog == nullptr) return false;
    Click(::GetDlgItem(dialog, IDCANCEL));
    return WaitFor([&] { return !::IsWindow(dialog); });
}

bool WindowTest::ChooseScript(const std::wstring& path) {
    // The dialog takes a typed name in the system's spelling only.
    std::wstring file = path;
    std::replace(file.begin(), file.end(), L'/', L'\\');
    HWND dialog = OpenChooser();
    if (dialog == nullptr) return false;
    // The filter: the cfg entry first and in force, then every file.
    HWND types = ::GetDlgItem(dialog, cmb1);
    EXPECT_EQ(ComboEntries(types), (std::vector<std::wstring>{L"ZPK Binary(*.cfg)", L"(*.*)"}));
    EXPECT_EQ(SendBounded(types, CB_GETCURSEL), 0);
    HWND name = ::GetDlgItem(dialog, cmb13);
    // The name field may be a combo box or a plain edit; the edit is used when the combo is
    // missing or hidden.
    if (name == nullptr || !::IsWindowVisible(name)) name = ::GetDlgItem(dialog, edt1);
    SendBounded(name, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(file.c_str()));
    Click(::GetDlgItem(dialog, IDOK));
    return WaitFor([&] { return !::IsWindow(dialog); });
}

void WindowTest::ExpectTheModelsBox(const MessageBoxSeen& box, const std::wstring& text) const {
    EXPECT_EQ(box.caption, L"Message");
    EXPECT_EQ(box.text, text);
    EXPECT_EQ(box.buttons, 1);
    EXPECT_FALSE(box.icon);
    EXPECT_EQ(box.owner, window_);
    // Holds only while the box is up, so call this before closing it.
    EXPECT_FALSE(::IsWindowEnabled(window_));
}

}  // namespace orvane::windows_test
