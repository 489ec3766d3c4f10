// The main window's scenarios, written once: what an operator does (refresh, pick a reader,
// type a name, the interval's arrows, choose a script, SetTime, LoadConfig, Cancel, close,
// readers coming and going) and what the window must then show, which boxes it opens in which
// order, and what the readers received. One table runs against window::DialogModel
// (tests/window), the Qt view (tests/ui) and the Win32 view (tests/ui_win32), each through a
// WindowDriver that works that window as its operator would and reads back what it shows. What
// only one view has (tab order, mnemonics, widening, the real boxes and file dialog, focus)
// stays in that view's suite.
//
// Plain C++ without a test framework: RunScenario returns what did not match, and each suite
// asserts that nothing did.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace orvane::test_support::scenarios {

using Bytes = std::vector<std::uint8_t>;

// ---------------------------------------------------------------------------------------------
// The readers and files a scenario starts with.

enum class FaultKind { RefusedSend, RefusedFetch, BadChecksum, Unplugged };

// A fault the emulator injects at the reader's `exchange`th exchange (1-based, as the
// emulator's descriptions count).
struct FaultAt {
    std::uint32_t exchange = 1;
    FaultKind kind = FaultKind::RefusedSend;
};

struct ReaderSpec {
    std::u16string product = u"Tolvo Reader";
    std::string identification = "TOLVO-EMU V2.0";
    std::string path;  // empty: the emulator's "emu:N", N its place among the devices
    std::vector<FaultAt> faults;
    // false: a HID device with IDs of its own that is no reader (a keyboard), never listed
    bool reader = true;
    // On the readers' timeline (milliseconds from the start): absent before attachAtMs,
    // gone at detachAtMs.
    std::optional<int> attachAtMs;
    std::optional<int> detachAtMs;
    // Not there at the start; the step Plug adds it. Such readers come last, and are plugged in
    // the order they are listed, so a reader's number is its place in this list throughout.
    bool pluggedLater = false;
};

enum class FileKind { Regular, Missing, Folder, Fifo };

// A file the driver makes in a folder of its own before the window opens (Missing: only its
// path). Steps and expectations name files by `name`.
struct ScriptFile {
    std::string name;
    std::string content;
    FileKind kind = FileKind::Regular;
};

// ---------------------------------------------------------------------------------------------
// What the window shows.

struct Box {
    std::string text;
    std::string statusWhenShown;  // the status line while the box was open
    // The progress bar or an enabled Cancel still showed a running command behind the box,
    // which is the command's verdict: they must show it has ended.
    bool runningShown = false;
    bool operator==(const Box&) const = default;
};

struct Progress {
    enum class Mode { Hidden, Busy, Steps };
    Mode mode = Mode::Hidden;
    std::size_t done = 0;  // Steps only
    std::size_t total = 0;
    bool operator==(const Progress&) const = default;
};

// A request a reader received.
struct Sent {
    int reader = 0;
    Bytes request;
};

// What a Check expects; what it leaves out is not compared. Texts are UTF-8, lines end in
// '\n', reader texts escaped as the window shows them.
struct Expect {
    std::optional<std::vector<std::string>> entries{};     // the device list, in order
    std::optional<std::vector<std::string>> entryPaths{};  // where each entry's reader is attached
    std::optional<int> listIndex{};                        // the entry the field shows; -1: none
    std::optional<std::string> field{};                    // the device list's field
    std::optional<std::string> address{};                  // the addressed reader's label
    std::optional<std::string> status{};
    std::optional<std::vector<std::string>> notes{};  // beside the status line, one a line
    std::optional<std::string> toolTip{};             // the status line's
    std::optional<int> interval{};
    std::optional<std::string> script{};           // the chosen file's name; "": none
    std::optional<std::string> chooserOpenedOn{};  // the file the chooser last opened on; "": none
    std::optional<int> chooserOpens{};             // times the chooser opened so far
    std::optional<bool> inputsEnabled{};           // every control that changes a command's input
    std::optional<bool> cancelShown{};
    std::optional<bool> cancelEnabled{};
    std::optional<std::string> cancelText{};
    std::optional<Progress> progress{};
    std::optional<bool> windowShown{};
    std::optional<bool> closed{};             // the window has closed (the program ended)
    std::optional<std::vector<Box>> boxes{};  // opened since the previous Check
    std::optional<std::vector<std::string>> statuses{};  // every status line since then, in turn
    std::optional<std::vector<Sent>> sent{};             // every request since the start, in turn
    // What each reader holds at the end (by reader number): its key interval (nullopt: none
    // set) and its stored script's writes.
    std::optional<std::vector<std::optional<int>>> intervalsHeld{};
    std::optional<std::vector<std::vector<Bytes>>> scriptsHeld{};
    std::optional<int> opensSincePrevious{};  // handles the window opened since the previous Check
};

// ---------------------------------------------------------------------------------------------
// The steps.

enum class Act {
    Refresh,
    Pick,    // `number`: the row
    Type,    // `text` into the device list's field
    Arrow,   // `number` clicks: + the upper arrow, - the lower
    Choose,  // OpenConfig, the chooser answering `text` (a file's name), or cancelled when empty
    SetTime,
    LoadConfig,
    Cancel,
    Close,          // Escape, the close box
    FollowHotplug,  // the window follows the readers' comings and goings from now on
    Advance,        // `number` milliseconds pass on the readers' timeline
    HotplugLook,    // the window looks at once whether readers came or went
    Plug,           // reader `number` (pluggedLater) comes
    Unplug,         // reader `number` goes
    Replug,         // reader `number` comes back at its path
    Check,          // `expect`
};

struct Step {
    Act act = Act::Check;
    int number = 0;
    std::string text;
    // SetTime and LoadConfig: when `heldAt` > 0, the command is held at the reader's
    // `heldAt`th report (a reader's exchange k sends its request as report 2k-1 and receives
    // the answer as report 2k) while `meanwhile` runs; then it goes on to its end.
    int heldAt = 0;
    std::vector<Step> meanwhile;
    Expect expect;
};

// What a driver can do besides the operator's plain inputs; a scenario that needs more than its
// driver can is left out for that driver (its view's suite says what stands in).
enum Capability : unsigned {
    kHoldsAReport = 1u << 0,  // holds a command at a report (Step::heldAt)
    // Advance, Plug, Unplug, Replug and HotplugLook exactly when asked, and the window follows
    // the readers' comings and goings only from FollowHotplug on
    kMovesTime = 1u << 1,
    kAnyChooserAnswer = 1u << 2,  // the chooser answers a missing file or a folder
    kFifos = 1u << 3,             // ... or a FIFO
};

struct Scenario {
    const char* name;  // letters and digits only (a test's name)
    unsigned needs = 0;
    std::vector<ReaderSpec> readers;
    std::vector<ScriptFile> files;
    std::vector<Step> steps;
};

const std::vector<Scenario>& WindowScenarios();
// The scenarios a driver with `capabilities` runs.
std::vector<Scenario> ScenariosFor(unsigned capabilities);

// ---------------------------------------------------------------------------------------------
// The drivers.

// What a driver reads back from its window. What it cannot read stays nullopt and is not
// compared.
struct Seen {
    bool closed = false;  // when true, only `closed`, `windowShown`, the boxes, the statuses,
                          // the requests and what the readers hold are compared
    std::vector<std::string> entries;
    std::optional<std::vector<std::string>> entryPaths;
    std::optional<int> listIndex;
    std::string field;
    std::string address;
    std::string status;
    std::vector<std::string> notes;
    std::optional<std::string> toolTip;
    int interval = 0;
    std::string scriptPath;
    std::optional<std::string> chooserOpenedOn;  // a path
    std::optional<int> chooserOpens;
    // "enabled" (all of them), "disabled" (none of them), otherwise which are enabled.
    std::string inputs;
    bool cancelShown = false;
    bool cancelEnabled = false;
    std::string cancelText;
    std::optional<Progress> progress;
    bool windowShown = true;
    std::vector<Box> boxes;                            // every box so far
    std::optional<std::vector<std::string>> statuses;  // every status line so far
    // What each reader received so far, or (a driver that cannot tell the readers apart) every
    // request in turn.
    std::optional<std::vector<std::vector<Bytes>>> requestsByReader;
    std::optional<std::vector<Bytes>> requests;
    std::optional<std::vector<std::optional<int>>> intervalsHeld;
    std::optional<std::vector<std::vector<Bytes>>> scriptsHeld;
    std::optional<std::size_t> opens;        // handles opened so far
    std::optional<std::size_t> openHandles;  // handles open now
};

class WindowDriver {
public:
    virtual ~WindowDriver() = default;

    virtual unsigned capabilities() const = 0;
    // Opens the window on the scenario's readers, its files made.
    virtual void Open(const Scenario& scenario) = 0;
    // Every act but Check. A command returns once it has ended; held (Step::heldAt), it calls
    // `meanwhile` while the reader holds that report, then lets it go on to its end.
    virtual void Do(const Step& step, const std::function<void()>& meanwhile) = 0;
    virtual Seen Look() = 0;
    // Waits until `settled` (what the window shows matches), within a bound; a window that
    // changes only within an input returns at once.
    virtual bool WaitUntil(const std::function<bool()>& settled) = 0;
    // The path of the scenario's file `name`, as the window shows it ("" for "").
    virtual std::string PathOf(const std::string& name) const = 0;

    // What went wrong in the driver itself (a held command that never reached its report, a
    // view shown other than its model), which RunScenario reports with the mismatches.
    const std::vector<std::string>& problems() const { return problems_; }

protected:
    void Problem(std::string text) { problems_.push_back(std::move(text)); }

private:
    std::vector<std::string> problems_;
};

// Runs `scenario` through `driver`; what did not match, one line each ("step 4 (Check):
// status: ..."). Empty when the window did all the scenario expects.
std::vector<std::string> RunScenario(const Scenario& scenario, WindowDriver& driver);

// The description the emulator reads (--simulate=FILE) for `readers`; for a driver whose window
// runs in a program of its own. Readers plugged later are left out.
std::string DescriptionJson(const std::vector<ReaderSpec>& readers);

}  // namespace orvane::test_support::scenarios
