// The window's scenarios (tests/support/window_scenarios.h) through orvane.exe, the native
// window, driven from outside under wine as window_driver.h does: the program starts on the
// scenario's readers (an emulator description), its controls are worked through their messages,
// and what it shows, its boxes and the report trace are read back. The program runs on the
// steady clock and follows hot-plug on its own, so the scenarios that hold a command at a report
// or move the readers' time are left to the model's and the Qt view's drivers; window_test.cpp
// has what stands in for them here (Cancel in mid-load, closing during a load, a reader pulled
// out).
#include <windows.h>
// After windows.h, which they need.
#include <commctrl.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "emulator/virtual_reader.h"
#include "window_driver.h"
#include "window_scenarios.h"
#include "window_test_support.h"

namespace orvane::test_support::scenarios {

void PrintTo(const Scenario& scenario, std::ostream* out) { *out << scenario.name; }

namespace {

using windows_test::SendBounded;
using windows_test::TextOf;
using windows_test::Utf8;
using windows_test::Wide;

// The window's line breaks are "\r\n"; the scenarios write '\n'.
std::string Unbroken(const std::wstring& text) {
    std::wstring joined;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == L'\r' && i + 1 < text.size() && text[i + 1] == L'\n') continue;
        joined += text[i];
    }
    return Utf8(joined);
}

std::vector<std::string> NoteLines(const std::wstring& text) {
    std::vector<std::string> lines;
    const std::string all = Unbroken(text);
    if (all.empty()) return lines;
    std::size_t start = 0;
    for (std::size_t end; (end = all.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(all.substr(start, end - start));
    lines.push_back(all.substr(start));
    return lines;
}

class WindowScenarioTest : public windows_test::WindowTest,
                           public ::testing::WithParamInterface<Scenario>,
                           public WindowDriver {
protected:
    unsigned capabilities() const override { return 0; }

    void Open(const Scenario& scenario) override {
        for (const ScriptFile& file : scenario.files) Write(file.name, file.content);
        readers_ = static_cast<int>(scenario.readers.size());
        Start(DescriptionJson(scenario.readers));
    }

    void Do(const Step& step, const std::function<void()>&) override {
        if (Exited()) return;
        switch (step.act) {
            case Act::Refresh: windows_test::Click(Item(IDC_REFRESH)); break;
            case Act::Pick: Pick(step.number); break;
            case Act::Type: Type(step.text); break;
            case Act::Arrow: {
                const UINT key = step.number > 0 ? VK_UP : VK_DOWN;
                for (int i = 0; i < std::abs(step.number); ++i) {
                    SendBounded(Item(IDC_INTERVAL_EDIT), WM_KEYDOWN, key, 1);
                    SendBounded(Item(IDC_INTERVAL_EDIT), WM_KEYUP, key, 1 | (3u << 30));
                }
                break;
            }
            case Act::Choose:
                if (step.text.empty() ? CancelChooser() : ChooseScript(Wide(PathOf(step.text))))
                    ++chooserOpens_;
                // Once the window's handler has returned.
                SendBounded(window_, WM_NULL);
                break;
            case Act::SetTime: RunCommand(IDC_SET_TIME); break;
            case Act::LoadConfig: RunCommand(IDC_LOAD_CONFIG); break;
            case Act::Cancel: windows_test::Click(Item(IDC_CANCEL_COMMAND)); break;
            case Act::Close:
                windows_test::PostKey(windows_test::FocusOf(window_), VK_ESCAPE);
                break;
            // It follows hot-plug from the start, on the steady clock.
            case Act::FollowHotplug:
            case Act::Advance:
            case Act::HotplugLook: break;
            case Act::Plug:
            case Act::Unplug:
            case Act::Replug: Problem("readers cannot be plugged from outside the program"); break;
            case Act::Check: break;
        }
    }

    Seen Look() override {
        Seen seen;
        seen.boxes = boxes_;
        const std::vector<std::vector<std::uint8_t>> requests =
            windows_test::RequestsIn(process_->Trace());
        seen.requests = requests;
        if (readers_ == 1) {
            // The emulated reader ends with the program: what it holds is what the requests it
            // acknowledged leave in a reader of the same kind (window_driver.h).
            emulator::VirtualReader replayed;
            for (const auto& request : requests) replayed.Handle(request);
            const std::optional<std::uint8_t> interval = replayed.keyInterval();
            seen.intervalsHeld = std::vector<std::optional<int>>{
                interval ? std::optional<int>(*interval) : std::nullopt};
            seen.scriptsHeld = std::vector<std::vector<Bytes>>{replayed.storedScript()};
        }
        if (Exited()) {
            seen.closed = true;
            seen.windowShown = false;
            return seen;
        }
        seen.entries.clear();
        for (const std::wstring& entry : Entries()) seen.entries.push_back(Utf8(entry));
        // The list keeps its row while the operator types, so which entry the model holds
        // picked shows in the address, not in the row.
        seen.listIndex.reset();
        seen.field = Utf8(Text(IDC_DEVICE_LIST));
        seen.address = Utf8(Text(IDC_ADDRESS_LABEL));
        seen.status = Unbroken(Text(IDC_STATUS_LINE));
        seen.notes = NoteLines(Text(IDC_NOTE_LINE));
        seen.interval = std::atoi(Utf8(Text(IDC_INTERVAL_EDIT)).c_str());
        seen.scriptPath = Utf8(Text(IDC_SCRIPT_PATH));
        seen.chooserOpens = chooserOpens_;
        seen.inputs = Inputs();
        HWND cancel = Item(IDC_CANCEL_COMMAND);
        seen.cancelShown = ::IsWindowVisible(cancel) != FALSE;
        seen.cancelEnabled = ::IsWindowEnabled(cancel) != FALSE;
        seen.cancelText = Utf8(TextOf(cancel));
        seen.progress = ProgressShown();
        seen.windowShown = ::IsWindowVisible(window_) != FALSE;
        return seen;
    }

    bool WaitUntil(const std::function<bool()>& settled) override {
        return windows_test::WaitFor(settled);
    }

    std::string PathOf(const std::string& name) const override {
        return name.empty() ? std::string() : Utf8((folder_ / Wide(name)).wstring());
    }

private:
    bool Exited() {
        const std::optional<DWORD> code = process_->WaitForExit(std::chrono::milliseconds(0));
        if (code && *code != 0 && !exitTold_) {
            exitTold_ = true;
            Problem("orvane.exe ended with status " + std::to_string(*code));
        }
        return code.has_value();
    }

    // The text goes into the field as typing puts it there, and the dialog hears of it as it
    // does of typing.
    void Type(const std::string& text) {
        HWND list = Item(IDC_DEVICE_LIST);
        if (!::IsWindowEnabled(list)) return;
        const std::wstring wide = Wide(text);
        SendBounded(list, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(wide.c_str()));
        SendBounded(window_, WM_COMMAND, MAKEWPARAM(IDC_DEVICE_LIST, CBN_EDITCHANGE),
                    reinterpret_cast<LPARAM>(list));
    }

    std::string Inputs() const {
        const std::pair<int, const char*> inputs[] = {{IDC_REFRESH, "Refresh"},
                                                      {IDC_SET_TIME, "SetTime"},
                                                      {IDC_OPEN_CONFIG, "OpenConfig"},
                                                      {IDC_LOAD_CONFIG, "LoadConfig"},
                                                      {IDC_INTERVAL_EDIT, "the interval"},
                                                      {IDC_INTERVAL_SPIN, "its arrows"},
                                                      {IDC_DEVICE_LIST, "the list"},
                                                      {IDC_SCRIPT_PATH, "the script path"}};
        std::string enabled;
        std::size_t count = 0;
        for (const auto& [id, name] : inputs) {
            if (!::IsWindowEnabled(Item(id))) continue;
            enabled += std::string(count++ == 0 ? "" : ", ") + name;
        }
        if (count == 0) return "disabled";
        if (count == std::size(inputs)) return "enabled";
        return "only " + enabled;
    }

    Progress ProgressShown() const {
        HWND bar = Item(IDC_PROGRESS);
        if (!::IsWindowVisible(bar)) return {};
        if ((::GetWindowLongPtrW(bar, GWL_STYLE) & PBS_MARQUEE) != 0) return {Progress::Mode::Busy};
        const auto total = static_cast<std::size_t>(SendBounded(bar, PBM_GETRANGE, FALSE, 0));
        const auto done = static_cast<std::size_t>(SendBounded(bar, PBM_GETPOS));
        return {Progress::Mode::Steps, done, total};
    }

    // Clicks the command's button (its handler starts the command and returns) and, until the
    // command has ended, answers its boxes as they come, noting the status line each was shown
    // over.
    void RunCommand(int button) {
        if (!::IsWindowEnabled(Item(button))) return;
        windows_test::Click(Item(button));
        const bool ended = windows_test::WaitFor([&] {
            const std::vector<HWND> open = windows_test::DialogsOf(
                process_->id(), [](HWND w) { return TextOf(w) == L"Message"; });
            if (!open.empty()) {
                AnswerBox();
                return false;
            }
            return ::IsWindowEnabled(Item(IDC_LOAD_CONFIG)) != FALSE &&
                   !::IsWindowVisible(Item(IDC_CANCEL_COMMAND));
        });
        if (!ended) Problem("the command did not end");
    }

    void AnswerBox() {
        const std::optional<windows_test::MessageBoxSeen> box =
            windows_test::WaitForMessageBox(process_->id(), L"Message");
        if (!box) return;
        HWND cancel = Item(IDC_CANCEL_COMMAND);
        boxes_.push_back(
            {Utf8(box->text), Unbroken(Text(IDC_STATUS_LINE)),
             ::IsWindowVisible(Item(IDC_PROGRESS)) != FALSE ||
                 (::IsWindowVisible(cancel) != FALSE && ::IsWindowEnabled(cancel) != FALSE)});
        // The model's box: caption "Message", one button, no icon, modal to the window.
        if (box->buttons != 1 || box->icon || box->owner != window_ || ::IsWindowEnabled(window_))
            Problem("the box " + Utf8(box->text) + " is not the model's box");
        if (!windows_test::CloseMessageBox(*box)) Problem("the box " + Utf8(box->text) + " stayed");
    }

    int readers_ = 0;
    int chooserOpens_ = 0;
    bool exitTold_ = false;
    std::vector<Box> boxes_;
};

TEST_P(WindowScenarioTest, OnTheWin32Window) {
    const std::vector<std::string> failures = RunScenario(GetParam(), *this);
    for (const std::string& failure : failures) ADD_FAILURE() << failure;
}

INSTANTIATE_TEST_SUITE_P(Table, WindowScenarioTest, ::testing::ValuesIn(ScenariosFor(0)),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace orvane::test_support::scenarios
