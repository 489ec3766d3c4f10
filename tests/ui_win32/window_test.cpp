// orvane.exe, the native window, driven from outside under wine on a display (Xvfb) as an
// operator would drive it: each test starts the program on emulated readers it describes, works
// its controls through their messages, and reads back what the window shows and what crossed the
// link (window_driver.h). Here what only this window has (its texts and tab stops, widening,
// mnemonics, the spinner, Enter, Escape, the close box and the focus, the test read dialog, the
// about box) and what the window scenarios leave to it (window_scenarios_test.cpp: Cancel in
// mid-load, closing during a load, a reader pulled out, on the steady clock).
#include <windows.h>
// After windows.h, which they need.
#include <commctrl.h>
#include <dlgs.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "common/version.h"
#include "emulator/virtual_reader.h"
#include "test_support.h"
#include "window_driver.h"
#include "window_test_support.h"

namespace orvane::windows_test {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The requests a LoadConfig without a script sends, in order.
const std::vector<Bytes> kDefaultLoad = {test_support::kReadIdent, test_support::kScriptBegin,
                                         test_support::kDefaultWrite, test_support::kScriptEnd};

// The reader the trace's requests leave behind (window_driver.h says why a replay tells).
emulator::VirtualReader ReplayedReader(const std::vector<std::string>& trace) {
    emulator::VirtualReader reader;
    for (const Bytes& request : RequestsIn(trace)) reader.Handle(request);
    return reader;
}

// ---------------------------------------------------------------------------------------------
// What the window shows when it opens.

TEST_F(WindowTest, ShowsItsTextsAndFocusesLoadConfig) {
    Start(kOneReader);
    EXPECT_EQ(TextOf(window_), L"Orvane");
    const std::vector<std::wstring> texts = ShownTexts();
    for (const wchar_t* text :
         {L"LoadConfig", L"OpenConfig", L"Refresh", L"SetTime", L"Keys time interval(10ms)",
          L"Device Information", L"Configuration", L"Test read..."}) {
        SCOPED_TRACE(Utf8(text));
        EXPECT_NE(std::find(texts.begin(), texts.end(), text), texts.end());
    }
    EXPECT_FALSE(::IsWindowVisible(Item(IDC_CANCEL_COMMAND)));
    EXPECT_FALSE(::IsWindowVisible(Item(IDC_PROGRESS)));
    // The first tab stop has the focus: LoadConfig, the default button.
    EXPECT_EQ(FocusOf(window_), Item(IDC_LOAD_CONFIG));
}

TEST_F(WindowTest, EveryInputIsATabStopInTemplateOrder) {
    Start(kOneReader);
    std::vector<int> stops;
    for (HWND child = ::GetWindow(window_, GW_CHILD); child != nullptr;
         child = ::GetWindow(child, GW_HWNDNEXT)) {
        if ((::GetWindowLongPtrW(child, GWL_STYLE) & WS_TABSTOP) != 0)
            stops.push_back(::GetDlgCtrlID(child));
    }
    EXPECT_EQ(stops, (std::vector<int>{IDC_LOAD_CONFIG, IDC_TEST_READ, IDC_OPEN_CONFIG, IDC_REFRESH,
                                       IDC_INTERVAL_EDIT, IDC_DEVICE_LIST, IDC_SCRIPT_PATH,
                                       IDC_SET_TIME, IDC_CANCEL_COMMAND}));
}

// A control's place in the window's client area.
RECT PlaceOf(HWND window, HWND control) {
    RECT r{};
    ::GetWindowRect(control, &r);
    ::MapWindowPoints(nullptr, window, reinterpret_cast<POINT*>(&r), 2);
    return r;
}

TEST_F(WindowTest, WideningWidensTheFieldsAndMovesTheButtonsAndKeepsTheHeight) {
    Start(kOneReader);
    RECT frame{};
    ::GetWindowRect(window_, &frame);
    const LONG width = frame.right - frame.left;
    const LONG height = frame.bottom - frame.top;
    const RECT list = PlaceOf(window_, Item(IDC_DEVICE_LIST));
    const RECT status = PlaceOf(window_, Item(IDC_STATUS_LINE));
    const RECT load = PlaceOf(window_, Item(IDC_LOAD_CONFIG));
    const RECT interval = PlaceOf(window_, Item(IDC_INTERVAL_EDIT));

    // Wider and taller: it widens only.
    ::SetWindowPos(window_, nullptr, 0, 0, width + 200, height + 100,
                   SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    ASSERT_TRUE(
        WaitFor([&] { return PlaceOf(window_, Item(IDC_LOAD_CONFIG)).left == load.left + 200; }));
    EXPECT_EQ(PlaceOf(window_, Item(IDC_DEVICE_LIST)).right, list.right + 200);
    EXPECT_EQ(PlaceOf(window_, Item(IDC_DEVICE_LIST)).left, list.left);
    EXPECT_EQ(PlaceOf(window_, Item(IDC_STATUS_LINE)).right, status.right + 200);
    EXPECT_EQ(PlaceOf(window_, Item(IDC_INTERVAL_EDIT)).left, interval.left + 200);
    ::GetWindowRect(window_, &frame);
    EXPECT_EQ(frame.bottom - frame.top, height);

    // Narrower than the template: it stays at the template's width.
    ::SetWindowPos(window_, nullptr, 0, 0, width - 100, height,
                   SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    ASSERT_TRUE(WaitFor([&] { return PlaceOf(window_, Item(IDC_LOAD_CONFIG)).left == load.left; }));
    ::GetWindowRect(window_, &frame);
    EXPECT_EQ(frame.right - frame.left, width);
    EXPECT_EQ(PlaceOf(window_, Item(IDC_DEVICE_LIST)).right, list.right);
}

struct MnemonicCase {
    const char* name;
    wchar_t key;
    int focused;  // the control the focus moves to
    friend std::ostream& operator<<(std::ostream& out, const MnemonicCase& c) {
        return out << c.name;
    }
};

class WindowMnemonicTest : public WindowTest, public ::testing::WithParamInterface<MnemonicCase> {};

TEST_P(WindowMnemonicTest, LabelMovesTheFocusToItsControl) {
    Start(kOneReader);
    // Alt and the letter, as the dialog manager sees it.
    ::PostMessageW(FocusOf(window_), WM_SYSCHAR, GetParam().key, LPARAM{1} << 29);
    HWND control = Item(GetParam().focused);
    EXPECT_TRUE(WaitFor([&] {
        HWND focus = FocusOf(window_);
        return focus == control || (focus != nullptr && ::GetParent(focus) == control);
    })) << "focus on id "
        << ::GetDlgCtrlID(FocusOf(window_));
}

INSTANTIATE_TEST_SUITE_P(Labels, WindowMnemonicTest,
                         ::testing::Values(MnemonicCase{"Keys", L'k', IDC_INTERVAL_EDIT},
                                           MnemonicCase{"Device", L'd', IDC_DEVICE_LIST},
                                           MnemonicCase{"Configuration", L'c', IDC_SCRIPT_PATH}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(WindowTest, AButtonsMnemonicClicksIt) {
    Start(kOneReader);
    ::PostMessageW(FocusOf(window_), WM_SYSCHAR, L's', LPARAM{1} << 29);
    EXPECT_TRUE(WaitForText(IDC_STATUS_LINE, L"Set Time Success!"));
    EXPECT_EQ(RequestsIn(process_->Trace()), (std::vector<Bytes>{{0xE2, 10, 0x00, 0x00}}));
}

// ---------------------------------------------------------------------------------------------
// SetTime with the interval the spinner's arrows set, clicked (the Up and Down keys are the
// window scenarios').

enum class Step { UpperArrow, LowerArrow };

struct IntervalCase {
    const char* name;
    Step step;
    int times;
    std::uint8_t interval;  // what the field then shows and SetTime sends
    friend std::ostream& operator<<(std::ostream& out, const IntervalCase& c) {
        return out << c.name;
    }
};

class WindowIntervalTest : public WindowTest, public ::testing::WithParamInterface<IntervalCase> {
protected:
    void StepOnce(Step step) {
        HWND spinner = Item(IDC_INTERVAL_SPIN);
        RECT area{};
        ::GetClientRect(spinner, &area);
        const bool upper = step == Step::UpperArrow;
        const LPARAM at = MAKELPARAM(area.right / 2, upper ? area.bottom / 4 : area.bottom * 3 / 4);
        ::PostMessageW(spinner, WM_LBUTTONDOWN, MK_LBUTTON, at);
        ::PostMessageW(spinner, WM_LBUTTONUP, 0, at);
    }
};

TEST_P(WindowIntervalTest, SetTimeSendsTheIntervalTheFieldShows) {
    const IntervalCase& c = GetParam();
    Start(kOneReader);
    for (int i = 0; i < c.times; ++i) StepOnce(c.step);
    const std::wstring shown = std::to_wstring(c.interval);
    ASSERT_TRUE(WaitForText(IDC_INTERVAL_EDIT, shown)) << Utf8(Text(IDC_INTERVAL_EDIT));

    Click(Item(IDC_SET_TIME));
    ASSERT_TRUE(WaitForText(IDC_STATUS_LINE, L"Set Time Success!"));
    EXPECT_EQ(Text(IDC_INTERVAL_EDIT), shown);
    const std::vector<std::string> trace = process_->Trace();
    EXPECT_EQ(RequestsIn(trace), (std::vector<Bytes>{{0xE2, c.interval, 0x00, 0x00}}));
    EXPECT_EQ(AnswersIn(trace), (std::vector<Bytes>{{0xE2, 0x00}}));
    EXPECT_EQ(ReplayedReader(trace).keyInterval(), c.interval);
}

INSTANTIATE_TEST_SUITE_P(Steps, WindowIntervalTest,
                         ::testing::Values(IntervalCase{"UpperArrowThrice", Step::UpperArrow, 3,
                                                        13},
                                           IntervalCase{"LowerArrowTwice", Step::LowerArrow, 2, 8}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------------
// LoadConfig.

struct FailureCase {
    const char* name;
    const char* reader;     // the description's device
    const wchar_t* status;  // the status line afterwards
    const wchar_t* reason;  // a line of the notes starts with it
    friend std::ostream& operator<<(std::ostream& out, const FailureCase& c) {
        return out << c.name;
    }
};

// A reader pulled out mid-command, with the window following hot-plug on the steady clock (the
// other failures are the window scenarios'; the model's and the Qt view's drivers play this one
// on a manual clock).
class WindowFailureTest : public WindowTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(WindowFailureTest, FailingReaderGivesConfigFailureWithItsReason) {
    const FailureCase& c = GetParam();
    Start(std::string(R"({"devices": [)") + c.reader + "]}");
    Click(Item(IDC_LOAD_CONFIG));
    const std::optional<MessageBoxSeen> box = WaitForMessageBox(process_->id(), L"Message");
    ASSERT_TRUE(box);
    ExpectTheModelsBox(*box, L"Config Failure!");
    ASSERT_TRUE(CloseMessageBox(*box));
    EXPECT_TRUE(WaitFor([&] { return ::IsWindowEnabled(Item(IDC_LOAD_CONFIG)) != FALSE; }));
    EXPECT_EQ(Text(IDC_STATUS_LINE), c.status);
    // A line of its own among the notes (a reader that went also has the list say so).
    const std::wstring notes = L"\r\n" + Text(IDC_NOTE_LINE);
    EXPECT_NE(notes.find(L"\r\n" + std::wstring(c.reason)), std::wstring::npos) << Utf8(notes);
}

INSTANTIATE_TEST_SUITE_P(Readers, WindowFailureTest,
                         ::testing::Values(FailureCase{
                             "PulledOut",
                             R"({"product": "Tolvo Reader", "identification": "TOLVO V2.0",
                        "faults": [{"exchange": 2, "kind": "unplugged"}]})",
                             L"TOLVO V2.0", L"Reason: reader gone (emu:0)"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(WindowTest, CancelInMidLoadStopsBeforeTheNextWrite) {
    // Each report takes 0.4 s: the command is still under way when Cancel is clicked.
    Start(R"({"devices": [{"product": "Tolvo Reader", "latencyMs": 400}]})");
    const std::wstring script =
        Write("six.cfg", "SEND:01\nSEND:02\nSEND:03\nSEND:04\nSEND:05\nSEND:06\n");
    ASSERT_TRUE(ChooseScript(script));
    ASSERT_TRUE(WaitForText(IDC_STATUS_LINE, L"Open file successful!"));
    Click(Item(IDC_LOAD_CONFIG));
    HWND cancel = Item(IDC_CANCEL_COMMAND);
    EXPECT_TRUE(::IsWindowVisible(cancel));
    EXPECT_FALSE(::IsWindowEnabled(Item(IDC_LOAD_CONFIG)));
    EXPECT_FALSE(::IsWindowEnabled(Item(IDC_TEST_READ)));
    // Once the first write has been acknowledged.
    ASSERT_TRUE(WaitFor([&] { return ProgressPosition() >= 1; }));
    Click(cancel);
    EXPECT_EQ(TextOf(cancel), L"Cancelling...");
    EXPECT_FALSE(::IsWindowEnabled(cancel));

    ASSERT_TRUE(WaitFor([&] { return ::IsWindowEnabled(Item(IDC_LOAD_CONFIG)) != FALSE; }));
    const std::wstring status = Text(IDC_STATUS_LINE);
    EXPECT_EQ(status.rfind(L"Interrupted after write ", 0), 0u) << Utf8(status);
    EXPECT_NE(status.find(L" of 6: the reader holds an unfinished script; load it again."),
              std::wstring::npos)
        << Utf8(status);
    EXPECT_FALSE(::IsWindowVisible(cancel));
    EXPECT_TRUE(DialogsOf(process_->id(), [](HWND w) { return TextOf(w) == L"Message"; }).empty());
    const emulator::VirtualReader reader = ReplayedReader(process_->Trace());
    EXPECT_TRUE(reader.scriptOpen());
    EXPECT_LT(reader.pendingScript().size(), 6u);
    EXPECT_TRUE(reader.storedScript().empty());
}

// ---------------------------------------------------------------------------------------------
// The keyboard: Enter, Escape and the focus during a command.

struct EnterCase {
    const char* name;
    int focused;            // where the focus is when Enter is pressed
    const wchar_t* box;     // the message box that follows; nullptr: none
    const wchar_t* status;  // the status line at the end
    friend std::ostream& operator<<(std::ostream& out, const EnterCase& c) { return out << c.name; }
};

class WindowEnterTest : public WindowTest, public ::testing::WithParamInterface<EnterCase> {};

TEST_P(WindowEnterTest, EnterClicksTheFocusedButtonOrElseLoadConfig) {
    const EnterCase& c = GetParam();
    Start(R"({"devices": [{"product": "Tolvo Reader", "identification": "TOLVO V2.0"}]})");
    Focus(c.focused);
    PostKey(FocusOf(window_), VK_RETURN);
    if (c.box != nullptr) {
        const std::optional<MessageBoxSeen> box = WaitForMessageBox(process_->id(), L"Message");
        ASSERT_TRUE(box);
        EXPECT_EQ(box->text, c.box);
        ASSERT_TRUE(CloseMessageBox(*box));
    }
    EXPECT_TRUE(WaitForText(IDC_STATUS_LINE, c.status)) << Utf8(Text(IDC_STATUS_LINE));
}

INSTANTIATE_TEST_SUITE_P(
    Focus, WindowEnterTest,
    ::testing::Values(EnterCase{"InTheDeviceList", IDC_DEVICE_LIST, L"Config Success!",
                                L"TOLVO V2.0\r\nConfig Success!"},
                      EnterCase{"InTheScriptPath", IDC_SCRIPT_PATH, L"Config Success!",
                                L"TOLVO V2.0\r\nConfig Success!"},
                      EnterCase{"OnSetTime", IDC_SET_TIME, nullptr, L"Set Time Success!"}),
    [](const auto& info) { return std::string(info.param.name); });

struct FocusCase {
    const char* name;
    int focused;  // where the focus is when Enter starts the command, and goes back to
    bool box;     // the command ends with a message box (LoadConfig)
    friend std::ostream& operator<<(std::ostream& out, const FocusCase& c) { return out << c.name; }
};

class WindowFocusTest : public WindowTest, public ::testing::WithParamInterface<FocusCase> {};

TEST_P(WindowFocusTest, FocusWaitsOnTheStatusLineWhileACommandRunsAndThenGoesBack) {
    const FocusCase& c = GetParam();
    Start(R"({"devices": [{"product": "Tolvo Reader", "latencyMs": 300}]})");
    Focus(c.focused);
    PostKey(FocusOf(window_), VK_RETURN);
    ASSERT_TRUE(WaitFor([&] { return ::IsWindowVisible(Item(IDC_CANCEL_COMMAND)) != FALSE; }));
    // Moved, not lost: Escape still reaches the dialog, and Tab reaches Cancel from there.
    EXPECT_EQ(FocusOf(window_), Item(IDC_STATUS_LINE));
    EXPECT_FALSE(::IsWindowEnabled(Item(c.focused)));
    if (c.box) {
        const std::optional<MessageBoxSeen> box = WaitForMessageBox(process_->id(), L"Message");
        ASSERT_TRUE(box);
        ASSERT_TRUE(CloseMessageBox(*box));
    }
    ASSERT_TRUE(WaitFor([&] { return ::IsWindowEnabled(Item(c.focused)) != FALSE; }));
    HWND control = Item(c.focused);
    EXPECT_TRUE(WaitFor([&] {
        HWND focus = FocusOf(window_);
        return focus == control || (focus != nullptr && ::GetParent(focus) == control);
    })) << "focus on id "
        << ::GetDlgCtrlID(FocusOf(window_));
}

INSTANTIATE_TEST_SUITE_P(Commands, WindowFocusTest,
                         ::testing::Values(FocusCase{"SetTimeOnItsButton", IDC_SET_TIME, false},
                                           FocusCase{"LoadConfigFromTheDeviceList", IDC_DEVICE_LIST,
                                                     true}),
                         [](const auto& info) { return std::string(info.param.name); });

enum class CloseBy { EscapeKey, CloseBox };

struct CloseCase {
    const char* name;
    CloseBy by;
    bool duringLoad;
    friend std::ostream& operator<<(std::ostream& out, const CloseCase& c) { return out << c.name; }
};

class WindowCloseTest : public WindowTest, public ::testing::WithParamInterface<CloseCase> {};

TEST_P(WindowCloseTest, ClosesOrCancelsAndClosesOnceStopped) {
    const CloseCase& c = GetParam();
    Start(R"({"devices": [{"product": "Tolvo Reader", "latencyMs": 200}]})");
    if (c.duringLoad) {
        Click(Item(IDC_LOAD_CONFIG));
        ASSERT_TRUE(WaitFor([&] { return !RequestsIn(process_->Trace()).empty(); }));
    }
    if (c.by == CloseBy::EscapeKey) {
        PostKey(FocusOf(window_), VK_ESCAPE);
    } else {
        ::PostMessageW(window_, WM_SYSCOMMAND, SC_CLOSE, 0);
    }
    EXPECT_EQ(process_->WaitForExit(), std::optional<DWORD>(0));
    if (c.duringLoad) {
        // Stopped before ScriptEnd: the command ended early and showed no box.
        const std::vector<Bytes> requests = RequestsIn(process_->Trace());
        EXPECT_LT(requests.size(), kDefaultLoad.size());
    }
}

INSTANTIATE_TEST_SUITE_P(Ways, WindowCloseTest,
                         ::testing::Values(CloseCase{"CloseBox", CloseBy::CloseBox, false},
                                           CloseCase{"EscapeDuringLoad", CloseBy::EscapeKey, true},
                                           CloseCase{"CloseBoxDuringLoad", CloseBy::CloseBox,
                                                     true}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------------
// Test read...: the dialog on the addressed reader, showing what its keyboard types.

// A reader whose keyboard types two cards, 0.3 s and 0.9 s after it is opened, at the emulator's
// key interval (2: 20 ms between key strokes).
constexpr const char* kTypingReader = R"({"devices": [{"product": "Tolvo Reader", "taps": [
    {"atMs": 300, "text": "0013748911\n"}, {"atMs": 900, "text": "0013748912\n"}]}]})";

bool IsTestReadDialog(HWND window) { return ::GetDlgItem(window, IDC_TEST_READ_CARDS) != nullptr; }

std::vector<std::wstring> LinesOf(const std::wstring& text) {
    std::vector<std::wstring> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find(L"\r\n", start)) != std::wstring::npos; start = end + 2)
        lines.push_back(text.substr(start, end - start));
    lines.push_back(text.substr(start));
    return lines;
}

// What the cards field shows of "0013748911\n" and "0013748912\n", line by line. The line of the
// desktop's layout (which this machine's display decides) is kDesktopLayout here.
constexpr const wchar_t* kDesktopLayout = L"(the desktop's layout)";
const std::vector<std::wstring> kTwoCards = {
    L"Card 1: 10 keys, ended by Enter",
    L"Keys: AE10 AE10 AE01 AE03 AE07 AE04 AE08 AE09 AE01 AE01",
    L"US layout: 0013748911",
    kDesktopLayout,
    L"Between key strokes: min 20.0 ms, median 20.0 ms, max 20.0 ms: key interval 2 (20 ms)",
    L"Keys held: min 5.0 ms, median 5.0 ms, max 5.0 ms over 10 keys; overlaps 0",
    L"Lock keys: Caps Lock off, Num Lock off",
    L"Number: as hex 00D1CAAF; bytes reversed AFCAD100 = 2949304576",
    L"",
    L"Card 2: 10 keys, ended by Enter",
    L"Keys: AE10 AE10 AE01 AE03 AE07 AE04 AE08 AE09 AE01 AE02",
    L"US layout: 0013748912",
    kDesktopLayout,
    L"Between key strokes: min 20.0 ms, median 20.0 ms, max 20.0 ms: key interval 2 (20 ms)",
    L"Keys held: min 5.0 ms, median 5.0 ms, max 5.0 ms over 10 keys; overlaps 0",
    L"Lock keys: Caps Lock off, Num Lock off",
    L"Number: as hex 00D1CAB0; bytes reversed B0CAD100 = 2966081792",
};

class WindowTestReadTest : public WindowTest {
protected:
    // Test read... clicked; the dialog once it shows (nullptr when it does not).
    HWND OpenTestRead() {
        PostClick(Item(IDC_TEST_READ));
        return WaitForDialog(process_->id(), IsTestReadDialog);
    }
    static std::wstring TextIn(HWND dialog, int id) { return TextOf(::GetDlgItem(dialog, id)); }
    static bool WaitForCards(HWND dialog, const wchar_t* part) {
        return WaitFor(
            [&] { return TextIn(dialog, IDC_TEST_READ_CARDS).find(part) != std::wstring::npos; });
    }
    // The dialog has gone and the window takes input again, with the focus where it was.
    void ExpectBackInTheWindow(HWND dialog) {
        ASSERT_TRUE(WaitFor([&] { return !::IsWindow(dialog); }));
        EXPECT_TRUE(WaitFor([&] { return ::IsWindowEnabled(window_) != FALSE; }));
        EXPECT_TRUE(WaitFor([&] { return FocusOf(window_) == Item(IDC_TEST_READ); }))
            << "focus on id " << ::GetDlgCtrlID(FocusOf(window_));
        Click(Item(IDC_SET_TIME));
        EXPECT_TRUE(WaitForText(IDC_STATUS_LINE, L"Set Time Success!"));
    }
};

TEST_F(WindowTestReadTest, ShowsEachCardTheAddressedReaderTypesUntilStopped) {
    // Two same-named readers; the second, picked, types the cards.
    Start(R"({"devices": [{"product": "Tolvo Reader", "path": "emu:a"},
        {"product": "Tolvo Reader", "path": "emu:b", "taps": [
            {"atMs": 300, "text": "0013748911\n"}, {"atMs": 900, "text": "0013748912\n"}]}]})");
    Pick(1);
    ASSERT_TRUE(WaitForText(IDC_ADDRESS_LABEL, L"at emu:b"));
    HWND dialog = OpenTestRead();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(TextOf(dialog), L"Test read");
    EXPECT_EQ(::GetWindow(dialog, GW_OWNER), window_);
    EXPECT_FALSE(::IsWindowEnabled(window_));
    ASSERT_TRUE(WaitForCards(dialog, L"Card 2:")) << Utf8(TextIn(dialog, IDC_TEST_READ_CARDS));

    EXPECT_EQ(TextIn(dialog, IDC_TEST_READ_STATUS), L"Tap a card on Tolvo Reader (emu:b)...");
    // The emulator's keyboard is the reader's alone: nothing to say about the focus.
    EXPECT_FALSE(::IsWindowVisible(::GetDlgItem(dialog, IDC_TEST_READ_NOTE)));
    const std::vector<std::wstring> lines = LinesOf(TextIn(dialog, IDC_TEST_READ_CARDS));
    ASSERT_EQ(lines.size(), kTwoCards.size()) << Utf8(TextIn(dialog, IDC_TEST_READ_CARDS));
    for (std::size_t i = 0; i < lines.size(); ++i) {
        SCOPED_TRACE(i);
        if (kTwoCards[i] != kDesktopLayout) {
            EXPECT_EQ(lines[i], kTwoCards[i]);
            continue;
        }
        // "00000409 English (United States) layout (from SOURCE): TEXT": the layout by its
        // identifier and name, never a handle, and the US line's text on this US desktop (and
        // so no warning line follows).
        EXPECT_EQ(lines[i].rfind(L"00000409 ", 0), 0u) << Utf8(lines[i]);
        const std::wstring us = kTwoCards[i - 1].substr(std::wstring(L"US layout").size());
        EXPECT_NE(lines[i].find(L" layout (from "), std::wstring::npos) << Utf8(lines[i]);
        EXPECT_TRUE(lines[i].size() > us.size() &&
                    lines[i].compare(lines[i].size() - us.size(), us.size(), us) == 0)
            << Utf8(lines[i]);
    }
    HWND stop = ::GetDlgItem(dialog, IDC_TEST_READ_STOP);
    EXPECT_EQ(TextOf(stop), L"Stop");
    EXPECT_EQ(TextIn(dialog, IDCANCEL), L"Close");
    EXPECT_TRUE(::IsWindowEnabled(stop));

    PostClick(stop);
    EXPECT_TRUE(WaitFor([&] {
        return TextIn(dialog, IDC_TEST_READ_STATUS) == L"Stopped. 2 cards read.";
    })) << Utf8(TextIn(dialog, IDC_TEST_READ_STATUS));
    EXPECT_FALSE(::IsWindowEnabled(stop));
    EXPECT_EQ(LinesOf(TextIn(dialog, IDC_TEST_READ_CARDS)).size(), kTwoCards.size());
    // The focus left the disabled Stop for the cards.
    HWND cards = ::GetDlgItem(dialog, IDC_TEST_READ_CARDS);
    EXPECT_EQ(ClassOf(cards), L"OrvaneCardList");
    EXPECT_TRUE(WaitFor([&] { return FocusOf(dialog) == cards; }));
    PostClick(::GetDlgItem(dialog, IDCANCEL));
    ExpectBackInTheWindow(dialog);
}

TEST_F(WindowTestReadTest, KeysTypedIntoTheDialogClickNothing) {
    // Where the reader's key strokes reach the focused window, they reach this dialog: its
    // digits, letters and Enter must neither stop nor close it.
    Start(kTypingReader);
    HWND dialog = OpenTestRead();
    ASSERT_NE(dialog, nullptr);
    HWND cards = ::GetDlgItem(dialog, IDC_TEST_READ_CARDS);
    ASSERT_TRUE(WaitFor([&] { return FocusOf(dialog) == cards; }));
    ASSERT_TRUE(WaitForCards(dialog, L"Card 1:"));
    for (const wchar_t c : std::wstring(L"0013748911sc")) ::PostMessageW(cards, WM_CHAR, c, 1);
    PostKey(cards, VK_RETURN);
    // Posted after the keys, so handled after them: the dialog is still there to stop.
    PostClick(::GetDlgItem(dialog, IDC_TEST_READ_STOP));
    EXPECT_TRUE(WaitFor([&] {
        return TextIn(dialog, IDC_TEST_READ_STATUS).rfind(L"Stopped. ", 0) == 0;
    })) << Utf8(TextIn(dialog, IDC_TEST_READ_STATUS));
    EXPECT_TRUE(::IsWindow(dialog));
    EXPECT_EQ(TextIn(dialog, IDC_TEST_READ_CARDS).find(L"sc"), std::wstring::npos);
    PostClick(::GetDlgItem(dialog, IDCANCEL));
    ExpectBackInTheWindow(dialog);
}

TEST_F(WindowTestReadTest, EveryControlIsATabStopAndNoneIsTheDefault) {
    Start(kTypingReader);
    HWND dialog = OpenTestRead();
    ASSERT_NE(dialog, nullptr);
    std::vector<int> stops;
    for (HWND child = ::GetWindow(dialog, GW_CHILD); child != nullptr;
         child = ::GetWindow(child, GW_HWNDNEXT)) {
        const LONG_PTR style = ::GetWindowLongPtrW(child, GWL_STYLE);
        if ((style & WS_TABSTOP) != 0) stops.push_back(::GetDlgCtrlID(child));
        EXPECT_EQ(TextOf(child).find(L'&'), std::wstring::npos) << Utf8(TextOf(child));
        if (ClassOf(child) == L"Button") {
            EXPECT_NE(style & BS_TYPEMASK, BS_DEFPUSHBUTTON) << ::GetDlgCtrlID(child);
        }
    }
    EXPECT_EQ(stops, (std::vector<int>{IDC_TEST_READ_CARDS, IDC_TEST_READ_STOP, IDCANCEL}));
    PostClick(::GetDlgItem(dialog, IDCANCEL));
    ExpectBackInTheWindow(dialog);
}

enum class CloseTestReadBy { EscapeKey, CloseBox, CloseButton };

struct TestReadCloseCase {
    const char* name;
    CloseTestReadBy by;
    friend std::ostream& operator<<(std::ostream& out, const TestReadCloseCase& c) {
        return out << c.name;
    }
};

class WindowTestReadCloseTest : public WindowTestReadTest,
                                public ::testing::WithParamInterface<TestReadCloseCase> {};

TEST_P(WindowTestReadCloseTest, ClosingWhileItListensReturnsToTheWindow) {
    Start(kTypingReader);
    HWND dialog = OpenTestRead();
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(WaitForCards(dialog, L"Card 1:"));
    switch (GetParam().by) {
        case CloseTestReadBy::EscapeKey: PostKey(FocusOf(dialog), VK_ESCAPE); break;
        case CloseTestReadBy::CloseBox: ::PostMessageW(dialog, WM_SYSCOMMAND, SC_CLOSE, 0); break;
        case CloseTestReadBy::CloseButton: PostClick(::GetDlgItem(dialog, IDCANCEL)); break;
    }
    ExpectBackInTheWindow(dialog);
}

INSTANTIATE_TEST_SUITE_P(Ways, WindowTestReadCloseTest,
                         ::testing::Values(TestReadCloseCase{"Escape", CloseTestReadBy::EscapeKey},
                                           TestReadCloseCase{"CloseBox", CloseTestReadBy::CloseBox},
                                           TestReadCloseCase{"CloseButton",
                                                             CloseTestReadBy::CloseButton}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(WindowTestReadTest, ItsMnemonicOpensIt) {
    Start(kTypingReader);
    ::PostMessageW(FocusOf(window_), WM_SYSCHAR, L't', LPARAM{1} << 29);
    HWND dialog = WaitForDialog(process_->id(), IsTestReadDialog);
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(WaitForCards(dialog, L"Card 1:"));
    PostKey(FocusOf(dialog), VK_ESCAPE);
    ExpectBackInTheWindow(dialog);
}

TEST_F(WindowTestReadTest, AReaderPulledOutEndsTheListeningAndSaysSo) {
    // Its card comes 0.2 s after its keyboard is opened; it goes 8 s after the program started.
    Start(R"({"devices": [{"product": "Tolvo Reader", "detachAtMs": 8000,
                           "taps": [{"atMs": 200, "text": "0013748911\n"}]}]})");
    HWND dialog = OpenTestRead();
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(WaitForCards(dialog, L"Card 1:"));
    EXPECT_TRUE(WaitFor([&] {
        return TextIn(dialog, IDC_TEST_READ_STATUS) == L"The reader went away. 1 card read.";
    })) << Utf8(TextIn(dialog, IDC_TEST_READ_STATUS));
    EXPECT_FALSE(::IsWindowEnabled(::GetDlgItem(dialog, IDC_TEST_READ_STOP)));
    EXPECT_EQ(LinesOf(TextIn(dialog, IDC_TEST_READ_CARDS))[0], kTwoCards[0]);
    PostClick(::GetDlgItem(dialog, IDCANCEL));
    ASSERT_TRUE(WaitFor([&] { return !::IsWindow(dialog); }));
    EXPECT_TRUE(WaitFor([&] { return ::IsWindowEnabled(window_) != FALSE; }));
}

TEST_F(WindowTestReadTest, WithNoReaderAddressedItOpensNothingAndTheNotesSayWhy) {
    Start(R"({"devices": []})");
    ASSERT_EQ(Text(IDC_DEVICE_LIST), L"");
    PostClick(Item(IDC_TEST_READ));
    const std::wstring reason = L"Reason: no reader addressed";
    EXPECT_TRUE(WaitFor([&] {
        return (L"\r\n" + Text(IDC_NOTE_LINE) + L"\r\n").find(L"\r\n" + reason + L"\r\n") !=
               std::wstring::npos;
    })) << Utf8(Text(IDC_NOTE_LINE));
    EXPECT_TRUE(DialogsOf(process_->id(), IsTestReadDialog).empty());
    EXPECT_TRUE(::IsWindowEnabled(window_));
}

// ---------------------------------------------------------------------------------------------
// The about box, and a description the emulator cannot use.

TEST_F(WindowTest, AboutItemOpensTheAboutBoxModalToTheWindow) {
    Start(kOneReader);
    ::PostMessageW(window_, WM_SYSCOMMAND, 0x0010, 0);
    HWND about = WaitForDialog(
        process_->id(), [](HWND w) { return ::GetDlgItem(w, IDC_ABOUT_NAME_VERSION) != nullptr; });
    ASSERT_NE(about, nullptr);
    EXPECT_EQ(TextOf(about), L"Orvane");
    EXPECT_EQ(TextOf(::GetDlgItem(about, IDC_ABOUT_NAME_VERSION)), Wide("Orvane V" ORVANE_VERSION));
    // The texts the Qt about box has, and the program's icon.
    std::vector<std::wstring> texts;
    bool icon = false;
    for (HWND child = ::GetWindow(about, GW_CHILD); child != nullptr;
         child = ::GetWindow(child, GW_HWNDNEXT)) {
        texts.push_back(TextOf(child));
        icon = icon || ((::GetWindowLongPtrW(child, GWL_STYLE) & SS_TYPEMASK) == SS_ICON &&
                        ::SendMessageW(child, STM_GETICON, 0, 0) != 0);
    }
    for (const wchar_t* text : {L"Configuration tool for Tolvo card readers", L"Orvane Project",
                                L"Copyright (C) 2026 The Orvane developers", L"OK"}) {
        SCOPED_TRACE(Utf8(text));
        EXPECT_NE(std::find(texts.begin(), texts.end(), text), texts.end());
    }
    // The project has no public home, and a shipped program names no example domain.
    for (const std::wstring& text : texts) EXPECT_EQ(text.find(L"example."), std::wstring::npos);
    EXPECT_TRUE(icon);
    EXPECT_EQ(::GetWindow(about, GW_OWNER), window_);
    EXPECT_FALSE(::IsWindowEnabled(window_));
    Click(::GetDlgItem(about, IDOK));
    EXPECT_TRUE(WaitFor([&] { return !::IsWindow(about); }));
    EXPECT_TRUE(::IsWindowEnabled(window_));
}

TEST_F(WindowTest, AnUnusableEmulatorDescriptionIsShownInABox) {
    const std::wstring description = Write("broken.json", R"({"devices": [{"vendorId": 70000}]})");
    DebuggedProcess program(OrvanePath(), L"\"--simulate=" + description + L"\"");
    const std::optional<MessageBoxSeen> box = WaitForMessageBox(program.id(), L"Orvane");
    ASSERT_TRUE(box);
    EXPECT_NE(box->text.find(L"the reader emulator cannot start"), std::wstring::npos)
        << Utf8(box->text);
    EXPECT_NE(box->text.find(L"\"vendorId\""), std::wstring::npos) << Utf8(box->text);
    ASSERT_TRUE(CloseMessageBox(*box));
    EXPECT_EQ(program.WaitForExit(), std::optional<DWORD>(2));
}

}  // namespace
}  // namespace orvane::windows_test
