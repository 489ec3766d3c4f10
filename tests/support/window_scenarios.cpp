/*
 * Holds a table of window scenarios and runs one of them at a time against a driver, giving back
 * the differences as text. Functions such as Opening and Cancelling add readers, files and steps
 * to the table; MakeTable joins them and ScenariosFor picks those that suit a driver. RunScenario
 * opens a scenario and has a Runner hand its steps to the driver; at a Check step the driver's
 * Look is compared with the step's Expect. Marks carry the counts of boxes, statuses and opened
 * handles from one check to the next. DescriptionJson writes the same reader specs as JSON for the
 * emulator.
 */
#include "window_scenarios.h"

#include <algorithm>
#include <cstdio>
#include <sstream>
#include <utility>

#include "config/configuration_run.h"
#include "test_support.h"

namespace orvane::test_support::scenarios {
namespace {

// ---------------------------------------------------------------------------------------------
// Comparing what was expected with what was seen.

std::string Quoted(const std::string& text) {
    std::string out = "\"";
    for (const char c : text) {
        // The cast matters where char is signed: a UTF-8 byte such as 0xC3 would be negative
        // there, pass the test below 0x20 and be written as an escape instead of as itself.
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\n') {
            out += "\\n";
        } else if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (byte < 0x20 || byte == 0x7F) {
            // Holds a backslash, an x, two digits and the terminator, five characters in all. A
            // carriage return comes out as \x0D, so a control character shows up in a failure text
            // instead of disturbing it.
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
            out += escaped;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

// These plain overloads stand before the two templates below because the templates find them by
// ordinary lookup at their own definition. For int, bool or a standard type, a later declaration
// in this namespace would not be found.
std::string Shown(const std::string& text) { return Quoted(text); }
std::string Shown(int value) { return std::to_string(value); }
// A string literal handed to Shown would land here and not at the std::string overload, since
// pointer to bool is a standard conversion and wins over a converting constructor. Callers
// therefore pass a std::string.
std::string Shown(bool value) { return value ? "true" : "false"; }
// Being no template, this overload wins over the one for vectors, so a request {0xE4, 0x01} reads
// [E4 01] in hex and not as a list of decimal numbers. An empty request reads [].
std::string Shown(const Bytes& bytes) {
    std::string out;
    for (const std::uint8_t byte : bytes) {
        char hex[4];
        std::snprintf(hex, sizeof hex, "%02X", byte);
        out += (out.empty() ? "" : " ") + std::string(hex);
    }
    return "[" + out + "]";
}
// Gives the status line that stood behind the box as well as its text, because scenarios also
// check the order of the two: the success box has to appear while the status still shows the
// identification.
std::string Shown(const Box& box) {
    return "box " + Quoted(box.text) + " over " + Quoted(box.statusWhenShown);
}
std::string Shown(const Progress& progress) {
    // The numbers are written only for Steps, for instance "1 of 2". The question mark after the
    // switch covers a value outside the enumeration.
    switch (progress.mode) {
        case Progress::Mode::Hidden: return "hidden";
        case Progress::Mode::Busy: return "busy";
        case Progress::Mode::Steps:
            return std::to_string(progress.done) + " of " + std::to_string(progress.total);
    }
    return "?";
}
// Has to precede the vector template: key intervals are a vector of optionals, and that template
// finds this one only if it is already declared. A reader that holds no interval reads "none".
template <typename T>
std::string Shown(const std::optional<T>& value) {
    return value ? Shown(*value) : "none";
}
// Calls itself for nested lists, so the scripts of two readers, the first empty and the second
// with one write 01, read {{}, {[01]}}.
template <typename T>
std::string Shown(const std::vector<T>& values) {
    std::string out;
    for (const T& value : values) out += (out.empty() ? "" : ", ") + Shown(value);
    return "{" + out + "}";
}

// Gathers the differences of one look at the window. It goes on after the first, so a failed check
// names each field that was off.
class Comparison {
public:
    // An unset expectation means that the scenario says nothing about the field, and it passes. T
    // is deduced from both arguments and the two must agree, which is why callers wrap a plain
    // value in std::optional, or spell out std::optional<std::string> for a literal.
    template <typename T>
    void Same(const char* what, const std::optional<T>& expected, const T& seen) {
        if (expected && !(*expected == seen))
            mismatches.push_back(std::string(what) + ": expected " + Shown(*expected) + ", shown " +
                                 Shown(seen));
    }
    // Compared only when the driver could see it.
    template <typename T>
    void SameIfSeen(const char* what, const std::optional<T>& expected,
                    const std::optional<T>& seen) {
        // A driver that cannot see a field leaves it unset, and then even a set expectation counts
        // as met. The same scenario can so serve drivers that see more and drivers that see less.
        if (seen) Same(what, expected, *seen);
    }

    std::vector<std::string> mismatches;
};

// The elements from `start` on: of three statuses with start 1, the last two. A start at or past
// the end gives an empty list, which keeps the iterator arithmetic below inside the vector.
template <typename T>
std::vector<T> From(const std::vector<T>& all, std::size_t start) {
    if (start >= all.size()) return {};
    return std::vector<T>(all.begin() + static_cast<std::ptrdiff_t>(start), all.end());
}

// Where the runner was at the previous Check.
struct Marks {
    // Counts, not contents: the lists a driver reports cover the whole scenario, and a check looks
    // at what was added behind these positions. Requests, held intervals and held scripts have no
    // mark, so a check expects them as they stand since the scenario's start.
    std::size_t boxes = 0;
    std::size_t statuses = 0;
    // Stays 0 for a driver that reports no opens; the comparison that uses it is then left out as
    // well.
    std::size_t opens = 0;
};

// Compares the requests since the start of the scenario. With a list for each reader, the order
// within a reader is checked but not the order between readers; with one common list the order is
// checked and the reader numbers are ignored. A driver that reports neither is not held to `sent`.
void CompareRequests(const Expect& expect, const Seen& seen, Comparison& c) {
    if (!expect.sent) return;
    if (seen.requestsByReader) {
        const std::vector<std::vector<Bytes>>& received = *seen.requestsByReader;
        int readers = static_cast<int>(received.size());
        // Raises the count to cover readers that are expected but not reported. With one list
        // received and a request expected at reader 2, the loop runs to 3, and reader 2 is
        // compared with an empty list instead of being passed over.
        for (const Sent& sent : *expect.sent) readers = std::max(readers, sent.reader + 1);
        // Readers for which nothing is expected take part too, with an empty expectation. That is
        // how kNothingSent, or a request that went to the wrong reader, is noticed.
        for (int r = 0; r < readers; ++r) {
            std::vector<Bytes> expected;
            for (const Sent& sent : *expect.sent)
                if (sent.reader == r) expected.push_back(sent.request);
            const std::vector<Bytes> got = r < static_cast<int>(received.size())
                                               ? received[static_cast<std::size_t>(r)]
                                               : std::vector<Bytes>{};
            const std::string what = "requests to reader " + std::to_string(r);
            // The pointer is good for this call only, as `what` ends with the loop's turn; Same
            // copies the text into its message.
            c.Same(what.c_str(), std::optional<std::vector<Bytes>>(expected), got);
        }
    } else if (seen.requests) {
        // One list for all readers: the expected requests are taken in the order the scenario
        // names them, whichever reader they go to.
        std::vector<Bytes> expected;
        for (const Sent& sent : *expect.sent) expected.push_back(sent.request);
        c.Same("requests", std::optional<std::vector<Bytes>>(expected), *seen.requests);
    }
}

// Compares one look with one expectation and changes no marks, so CheckNow can call it again and
// again for the same check. The fields that still mean something after the window has closed come
// first, the rest follow the early return.
std::vector<std::string> Compare(const Expect& e, const Seen& seen, const Marks& marks,
                                 const WindowDriver& driver) {
    Comparison c;
    c.Same("closed", e.closed, seen.closed);
    c.Same("window shown", e.windowShown, seen.windowShown);
    // Only the boxes shown since the previous check count, so a scenario names each box once, at
    // the first check after it.
    c.Same("boxes", e.boxes, From(seen.boxes, marks.boxes));
    if (seen.statuses) c.Same("statuses", e.statuses, From(*seen.statuses, marks.statuses));
    CompareRequests(e, seen, c);
    c.SameIfSeen("key intervals held", e.intervalsHeld, seen.intervalsHeld);
    c.SameIfSeen("scripts held", e.scriptsHeld, seen.scriptsHeld);
    if (seen.opens) {
        // The driver's count runs over the whole scenario. With 3 at the previous check and 3 now,
        // the difference is 0: no handle was opened in between, which is what the hot-plug look
        // during a command has to show.
        c.Same("handles opened since the previous check", e.opensSincePrevious,
               static_cast<int>(*seen.opens - marks.opens));
    }
    // A closed window has no fields left to read. From here on expectations are not compared once
    // it is closed, whatever the check names; `closed` itself has been compared above.
    if (seen.closed) return c.mismatches;

    c.Same("entries", e.entries, seen.entries);
    c.SameIfSeen("entry paths", e.entryPaths, seen.entryPaths);
    c.SameIfSeen("list index", e.listIndex, seen.listIndex);
    c.Same("field", e.field, seen.field);
    c.Same("address", e.address, seen.address);
    c.Same("status", e.status, seen.status);
    c.Same("notes", e.notes, seen.notes);
    c.SameIfSeen("status tooltip", e.toolTip, seen.toolTip);
    c.Same("interval", e.interval, seen.interval);
    // A scenario names a file as its file list does, while the window shows a full path. The
    // driver makes the path, since it knows where it has put the scenario's files.
    if (e.script) c.Same("script", std::optional(driver.PathOf(*e.script)), seen.scriptPath);
    // Both sides are tested here because the expected name must be turned into a path first, and
    // SameIfSeen would be handed it too late for that.
    if (e.chooserOpenedOn && seen.chooserOpenedOn) {
        c.Same("chooser opened on", std::optional(driver.PathOf(*e.chooserOpenedOn)),
               *seen.chooserOpenedOn);
    }
    c.SameIfSeen("chooser opens", e.chooserOpens, seen.chooserOpens);
    // The scenario says yes or no, the driver answers in words. Any answer other than these two
    // words, such as one for inputs that disagree with each other, matches neither and is
    // reported.
    if (e.inputsEnabled) {
        c.Same("inputs", std::optional<std::string>(*e.inputsEnabled ? "enabled" : "disabled"),
               seen.inputs);
    }
    c.Same("cancel shown", e.cancelShown, seen.cancelShown);
    c.Same("cancel enabled", e.cancelEnabled, seen.cancelEnabled);
    c.Same("cancel text", e.cancelText, seen.cancelText);
    c.SameIfSeen("progress", e.progress, seen.progress);
    return c.mismatches;
}

const char* NameOf(Act act) {
    switch (act) {
        case Act::Refresh: return "Refresh";
        case Act::Pick: return "Pick";
        case Act::Type: return "Type";
        case Act::Arrow: return "Arrow";
        case Act::Choose: return "Choose";
        case Act::SetTime: return "SetTime";
        case Act::LoadConfig: return "LoadConfig";
        case Act::Cancel: return "Cancel";
        case Act::Close: return "Close";
        case Act::FollowHotplug: return "FollowHotplug";
        case Act::Advance: return "Advance";
        case Act::HotplugLook: return "HotplugLook";
        case Act::Plug: return "Plug";
        case Act::Unplug: return "Unplug";
        case Act::Replug: return "Replug";
        case Act::Check: return "Check";
    }
    return "?";
}

// Walks through the steps of a scenario and collects what went wrong. One Runner serves one
// scenario: its marks begin at zero, the state before the window has shown anything, and are never
// set back.
class Runner {
public:
    explicit Runner(WindowDriver& driver) : driver_(driver) {}

    // Runs the steps in turn and goes on after a failed check. It is also called from within
    // itself for the steps inside a held command; `where` then carries the outer label, as in
    // "step 3 (LoadConfig), meanwhile: step 1 (Check)". Steps are counted from 1.
    void Run(const std::vector<Step>& steps, const std::string& where) {
        for (std::size_t i = 0; i < steps.size(); ++i) {
            const Step& step = steps[i];
            const std::string label =
                where + "step " + std::to_string(i + 1) + " (" + NameOf(step.act) + ")";
            // Checks are settled here and never reach the driver's Do, so a driver has no case to
            // handle for them.
            if (step.act == Act::Check) {
                CheckNow(step.expect, label);
            } else {
                // The driver calls the closure while it holds the command. It refers to `step` and
                // `label` of this turn of the loop, so it must not be called after Do has
                // returned. For a step without a meanwhile list it does nothing.
                driver_.Do(step, [&] { Run(step.meanwhile, label + ", meanwhile: "); });
            }
        }
    }

    // Nothing stays open once the scenario is over.
    void Finish() {
        // Looks once more after the last step, without waiting. A driver that cannot count handles
        // leaves the number unset, and the test is skipped.
        const Seen seen = driver_.Look();
        if (seen.openHandles && *seen.openHandles != 0)
            failures.push_back("at the end: " + std::to_string(*seen.openHandles) +
                               " handle(s) still open");
    }

    // Texts in the order in which they arose, each beginning with its step's label. Empty means
    // that the checks held and no handle was left open.
    std::vector<std::string> failures;

private:
    // The comparison goes to the driver as a condition, which lets a driver whose window changes a
    // little later try it more than once. WaitUntil has to run it at least once: without a run
    // `mismatches` stays empty and the check would count as passed.
    void CheckNow(const Expect& expect, const std::string& label) {
        Seen seen;
        std::vector<std::string> mismatches;
        driver_.WaitUntil([&] {
            // Both variables are replaced at each try, so the failures reported, and the marks set
            // afterwards, belong to the last look and not to an earlier one that was still
            // incomplete.
            seen = driver_.Look();
            mismatches = Compare(expect, seen, marks_, driver_);
            return mismatches.empty();
        });
        for (const std::string& mismatch : mismatches) failures.push_back(label + ": " + mismatch);
        // The marks move on after a failed check too, and whether or not the check named these
        // fields. One unexpected box is so reported by one check and not by those that follow, and
        // an empty Check({}) can serve just to step past what has happened so far.
        marks_.boxes = seen.boxes.size();
        marks_.statuses = seen.statuses ? seen.statuses->size() : 0;
        marks_.opens = seen.opens.value_or(0);
    }

    // Not owned; the driver has to outlive the Runner.
    WindowDriver& driver_;
    // Shared by the outer steps and those inside a held command. A check after the command
    // therefore sees the boxes and statuses since the last check made while it was held, not since
    // the command began.
    Marks marks_;
};

// ---------------------------------------------------------------------------------------------
// The steps, as the table writes them.

Step Do(Act act, int number = 0, std::string text = {}) {
    // Every kind of step has the same form. `number` is a row, a count of clicks, milliseconds or
    // a reader's index, and `text` is what is typed or the file chosen, depending on the act; a
    // driver reads the one that its act uses.
    Step step;
    step.act = act;
    step.number = number;
    step.text = std::move(text);
    return step;
}
Step Refresh() { return Do(Act::Refresh); }
Step Pick(int row) { return Do(Act::Pick, row); }
Step Type(std::string text) { return Do(Act::Type, 0, std::move(text)); }
// Signed: Arrow(-3) is three clicks down, from the start value 10 to 7.
Step Arrow(int clicks) { return Do(Act::Arrow, clicks); }
Step Choose(std::string file) { return Do(Act::Choose, 0, std::move(file)); }
// A Choose without a name stands for a chooser closed without a choice, after which the status is
// "Open file failure!" and the earlier choice stays.
Step CancelChooser() { return Do(Act::Choose); }
Step SetTime() { return Do(Act::SetTime); }
Step LoadConfig() { return Do(Act::LoadConfig); }
// A command stopped at its report number `report`, with `meanwhile` run there. Requests and
// answers both count: a SetTime has report 1, its request, and report 2, its answer. Scenarios
// that use it name kHoldsAReport among their needs.
Step Held(Act command, int report, std::vector<Step> meanwhile) {
    Step step = Do(command);
    step.heldAt = report;
    step.meanwhile = std::move(meanwhile);
    return step;
}
Step SetTimeHeld(int report, std::vector<Step> meanwhile) {
    return Held(Act::SetTime, report, std::move(meanwhile));
}
Step LoadConfigHeld(int report, std::vector<Step> meanwhile) {
    return Held(Act::LoadConfig, report, std::move(meanwhile));
}
Step Cancel() { return Do(Act::Cancel); }
Step Close() { return Do(Act::Close); }
Step Follow() { return Do(Act::FollowHotplug); }
Step Advance(int ms) { return Do(Act::Advance, ms); }
Step Look() { return Do(Act::HotplugLook); }
Step Plug(int reader) { return Do(Act::Plug, reader); }
Step Unplug(int reader) { return Do(Act::Unplug, reader); }
Step Replug(int reader) { return Do(Act::Replug, reader); }
// Fields left out of the Expect are not compared. Those that are given have to follow the order of
// their declaration, as C++20 demands of designated initializers.
Step Check(Expect expect) {
    Step step = Do(Act::Check);
    step.expect = std::move(expect);
    return step;
}

// ---------------------------------------------------------------------------------------------
// The readers, the requests and the texts the table uses.

using Lines = std::vector<std::string>;
// An empty list is a statement, unlike a field left out: `.notes = kNoLines` says that there are
// no notes, while no `.notes` says nothing about them. The same goes for the two constants below.
const Lines kNoLines{};
const std::vector<Box> kNoBoxes{};
const std::vector<Sent> kNothingSent{};

// Has to equal the identification a ReaderSpec starts with. Reader() leaves that field alone, and
// the checks after a load expect this text from such a reader.
constexpr const char* kIdent = "TOLVO-EMU V2.0";
constexpr const char* kFound = "Find device successful.";
constexpr const char* kNotFound = "Not find any device!";

// A fault's number counts the reader's exchanges from 1 over the whole scenario, not within one
// command. In a load, {2, RefusedFetch} meets ScriptBegin, the exchange after ReadIdent.
ReaderSpec Reader(std::u16string product, std::vector<FaultAt> faults = {}) {
    ReaderSpec reader;
    reader.product = std::move(product);
    reader.faults = std::move(faults);
    return reader;
}
ReaderSpec Identified(std::u16string product, std::string identification,
                      std::vector<FaultAt> faults = {}) {
    ReaderSpec reader = Reader(std::move(product), std::move(faults));
    reader.identification = std::move(identification);
    return reader;
}
// Sets the place by which a reader is told from others of its name. Readers without one appear in
// the expected texts as "emu:" and their index, so the second is emu:1.
ReaderSpec At(ReaderSpec reader, std::string path) {
    reader.path = std::move(path);
    return reader;
}
// Keeps the reader away until a Plug step. Such readers belong at the end of a scenario's list:
// EmulatedReaders puts them on the bus when they are plugged in, while Unplug, Replug and the
// request lists go by the position on the bus. One placed earlier would shift the numbers of those
// behind it.
ReaderSpec Later(ReaderSpec reader) {
    reader.pluggedLater = true;
    return reader;
}
// Attaches and detaches the reader at set times, in milliseconds, as Advance steps reach them.
// Without an attach time it is there from the start, and without a detach time it stays.
ReaderSpec OnTimeline(ReaderSpec reader, std::optional<int> attachMs,
                      std::optional<int> detachMs = std::nullopt) {
    reader.attachAtMs = attachMs;
    reader.detachAtMs = detachMs;
    return reader;
}

// The second byte carries the interval, so the start value 10 is sent as E2 0A 00 00. Being a
// single byte, it covers 0 to 255, the same ends at which the window's arrows stop.
Bytes SetKeyInterval(std::uint8_t interval) { return {0xE2, interval, 0x00, 0x00}; }

// The requests of `reader`, in turn.
std::vector<Sent> To(int reader, const std::vector<Bytes>& requests) {
    std::vector<Sent> sent;
    for (const Bytes& request : requests) sent.push_back({reader, request});
    return sent;
}
// Joins the requests of successive commands. Checks need this because `sent` covers the scenario
// from its start: after a load and a SetTime, both have to be named.
std::vector<Sent> Then(std::vector<Sent> first, const std::vector<Sent>& second) {
    first.insert(first.end(), second.begin(), second.end());
    return first;
}
// A configuration run without a script.
std::vector<Sent> DefaultLoad(int reader) {
    return To(reader, {kReadIdent, kScriptBegin, kDefaultWrite, kScriptEnd});
}
// What a reader holds after a load without a script: the data of kDefaultWrite without the 0xE4
// that starts the request.
const std::vector<Bytes> kDefaultScript{{0x33, 0x22, 0x00}};

// The status line after a load that went through: two lines, of which the first names the reader.
// The box shows only "Config Success!".
std::string Success(const std::string& identification) {
    return identification + "\nConfig Success!";
}
// The note shown when the list, on its own, loses the picked reader. The name is written out here,
// so it suits only readers called Tolvo Reader. A Refresh step gives a shorter note without the
// request to pick again.
std::string Gone(const char* path) {
    return std::string("The picked reader Tolvo Reader (") + path + ") went away; pick a reader.";
}

// ---------------------------------------------------------------------------------------------
// The table.

void Opening(std::vector<Scenario>& table) {
    // Names almost every field, so that the state of a fresh window is written down once. A list
    // index of -1 means that no entry is selected, and the single status is the one left by the
    // look for readers at opening.
    table.push_back({"OpensWithoutReaders",
                     0,
                     {},
                     {},
                     {Check({.entries = kNoLines,
                             .listIndex = -1,
                             .field = "",
                             .address = "",
                             .status = kNotFound,
                             .notes = kNoLines,
                             .toolTip = "",
                             .interval = 10,
                             .script = "",
                             .inputsEnabled = true,
                             .cancelShown = false,
                             .cancelEnabled = false,
                             .progress = Progress{},
                             .windowShown = true,
                             .closed = false,
                             .boxes = kNoBoxes,
                             .statuses = Lines{kNotFound}})}});
    // The window picks the first reader by itself, and that sends nothing: the commands alone talk
    // to a reader.
    table.push_back({"OpensOnTheFirstOfTwoReaders",
                     0,
                     {Reader(u"Tolvo Reader A"), Reader(u"Tolvo Reader B")},
                     {},
                     {Check({.entries = Lines{"Tolvo Reader A", "Tolvo Reader B"},
                             .entryPaths = Lines{"emu:0", "emu:1"},
                             .listIndex = 0,
                             .field = "Tolvo Reader A",
                             .address = "at emu:0",
                             .status = kFound,
                             .notes = kNoLines,
                             .toolTip = "",
                             .interval = 10,
                             .script = "",
                             .inputsEnabled = true,
                             .cancelShown = false,
                             .progress = Progress{},
                             .sent = kNothingSent})}});
    // A device with other IDs (a keyboard) is no reader; a name in UTF-8 is listed as such.
    ReaderSpec keyboard = Reader(u"USB Keyboard");
    // Makes the driver give the device another product ID and usage page. It stays attached under
    // its own name and still must not be listed.
    keyboard.reader = false;
    table.push_back({"ListsOnlyReaders",
                     0,
                     {Identified(u"Tolvo Reader", "TOLVO V2.0 SN 000117"),
                      Reader(u"Tolvo Leseger\u00E4t Empfang"), keyboard},
                     {},
                     {Check({.entries = Lines{"Tolvo Reader", "Tolvo Leseger\xC3\xA4t Empfang"},
                             .field = "Tolvo Reader",
                             .address = "at emu:0",
                             .status = kFound,
                             .interval = 10})}});
    // 18 readers and 16 places leave two out. The note goes both beside the status line and into
    // its tooltip, while the status itself still reports success, because readers were found.
    const std::string beyond =
        "18 readers are attached; the first 16 are listed (the device table holds 16).";
    table.push_back({"AListBeyondTheTableIsNoted",
                     0,
                     std::vector<ReaderSpec>(18, Reader(u"Tolvo Reader")),
                     {},
                     {Check({.entries = Lines(16, "Tolvo Reader"),
                             .status = kFound,
                             .notes = Lines{beyond},
                             .toolTip = beyond})}});
}

void Refreshing(std::vector<Scenario>& table) {
    // A pick belongs to one reader and survives a refresh, here at index 1. Typed text is no pick,
    // so the second refresh drops it and selects the first entry.
    table.push_back({"RefreshKeepsThePickAndReplacesTypedText",
                     0,
                     {Reader(u"Tolvo Reader A"), Reader(u"Tolvo Reader B")},
                     {},
                     {Pick(1), Refresh(),
                      Check({.entries = Lines{"Tolvo Reader A", "Tolvo Reader B"},
                             .listIndex = 1,
                             .field = "Tolvo Reader B",
                             .address = "at emu:1",
                             .status = kFound}),
                      Type("typed by hand"), Refresh(),
                      Check({.listIndex = 0, .field = "Tolvo Reader A", .address = "at emu:0"})}});
    // The third reader arrives while the second is picked, and the pick holds its place in the
    // longer list. Each scenario in the table that uses Plug, Unplug or Replug names kMovesTime
    // among its needs; a new one has to do so too, or ScenariosFor would give it to drivers
    // without that capability.
    table.push_back(
        {"RefreshRebuildsTheList",
         kMovesTime,
         {Reader(u"Tolvo Reader A"), Reader(u"Tolvo Reader B"), Later(Reader(u"Tolvo Reader C"))},
         {},
         {Pick(1), Plug(2), Refresh(),
          Check({.entries = Lines{"Tolvo Reader A", "Tolvo Reader B", "Tolvo Reader C"},
                 .listIndex = 1,
                 .field = "Tolvo Reader B"}),
          Type("typed by hand"), Refresh(), Check({.listIndex = 0, .field = "Tolvo Reader A"}),
          // Every reader gone: the list and its field empty out.
          Unplug(0), Unplug(1), Unplug(2), Refresh(),
          Check({.entries = kNoLines, .field = "", .status = kNotFound})}});
    // A refresh by the operator after the picked reader went starts again at the first.
    table.push_back({"RefreshAfterThePickWentStartsAtTheFirst",
                     kMovesTime,
                     {Reader(u"Tolvo Reader"), Reader(u"Tolvo Reader")},
                     {},
                     {Pick(1), Unplug(1), Refresh(),
                      Check({.entries = Lines{"Tolvo Reader"},
                             .listIndex = 0,
                             .field = "Tolvo Reader",
                             .address = "at emu:0",
                             .notes = Lines{"The picked reader Tolvo Reader (emu:1) went away."}}),
                      Refresh(), Check({.notes = kNoLines})}});
}

void SettingTheInterval(std::vector<Scenario>& table) {
    // One SetTime on one reader. What the operator is told and what the reader did are kept apart
    // on purpose, since an exchange can fail after the reader has already taken the request.
    struct Case {
        const char* name;
        std::vector<FaultAt> faults;
        int clicks;  // from the start value 10
        std::string status;
        Lines notes;
        bool received;            // the request reached the reader
        std::optional<int> held;  // the key interval the reader holds afterwards
    };
    // SetTime is a single exchange, hence the faults at 1. With a refused send the request never
    // arrives and the reader holds no interval. With a bad checksum or no answer it has arrived,
    // so the reader holds 10 although the window reports a failure.
    const Case cases[] = {
        {"SetTimeSendsTheStartValue", {}, 0, "Set Time Success!", {}, true, 10},
        {"SetTimeSendsTheSteppedValue", {}, -3, "Set Time Success!", {}, true, 7},
        {"SetTimeBadChecksum",
         {{1, FaultKind::BadChecksum}},
         0,
         "Set Time Failure!",
         {"Reason: answer malformed (checksum mismatch)"},
         true,
         10},
        {"SetTimeRefusedSend",
         {{1, FaultKind::RefusedSend}},
         0,
         "Set Time Failure!",
         {"Reason: send refused"},
         false,
         std::nullopt},
        {"SetTimeNoAnswer",
         {{1, FaultKind::RefusedFetch}},
         0,
         "Set Time Failure!",
         {"Reason: no answer"},
         true,
         10},
    };
    for (const Case& c : cases) {
        // For example 10 - 3 = 7. The cast keeps the value only while 10 + clicks stays within 0
        // to 255.
        const auto interval = static_cast<std::uint8_t>(10 + c.clicks);
        std::string tip;
        // The tooltip repeats the notes, one to a line, and is empty when there are none.
        for (const std::string& note : c.notes) tip += (tip.empty() ? "" : "\n") + note;
        std::vector<Step> steps;
        if (c.clicks != 0) steps.push_back(Arrow(c.clicks));
        // Takes the opening's status out of the way as well. The check after SetTime can then name
        // the command's status alone, as the marks have moved past the first.
        steps.push_back(Check({.interval = interval, .statuses = Lines{kFound}}));
        steps.push_back(SetTime());
        // There is one reader, so `intervalsHeld` has one element. If that element is unset the
        // reader holds no interval, which is different from leaving out the whole field.
        steps.push_back(
            Check({.status = c.status,
                   .notes = c.notes,
                   .toolTip = tip,
                   .interval = interval,
                   .inputsEnabled = true,
                   .progress = Progress{},
                   .boxes = kNoBoxes,
                   .statuses = Lines{c.status},
                   .sent = c.received ? To(0, {SetKeyInterval(interval)}) : kNothingSent,
                   .intervalsHeld = std::vector<std::optional<int>>{c.held}}));
        table.push_back({c.name, 0, {Reader(u"Tolvo Reader", c.faults)}, {}, steps});
    }
    // A reader pulled out mid-command: the list stays as it is until the window looks again.
    table.push_back(
        {"SetTimeOnAReaderPulledOut",
         kMovesTime,
         {Reader(u"Tolvo Reader", {{1, FaultKind::Unplugged}})},
         {},
         {SetTime(), Check({.entries = Lines{"Tolvo Reader"},
                            .status = "Set Time Failure!",
                            .notes = Lines{"Reason: reader gone (emu:0)"},
                            .boxes = kNoBoxes,
                            .sent = kNothingSent,
                            .intervalsHeld = std::vector<std::optional<int>>{std::nullopt}})}});
    // The fault strikes exchange 1 only. The second SetTime is exchange 2 and succeeds, so its
    // empty notes show that the first one's reason has been cleared.
    table.push_back(
        {"ACommandReplacesTheNotesOfTheOneBefore",
         0,
         {Reader(u"Tolvo Reader", {{1, FaultKind::RefusedFetch}})},
         {},
         {SetTime(), Check({.notes = Lines{"Reason: no answer"}, .toolTip = "Reason: no answer"}),
          SetTime(), Check({.notes = kNoLines, .toolTip = ""})}});
    // Each arrow click steps by one, and they stop at either end.
    table.push_back({"IntervalArrowsStopAtEitherEnd",
                     0,
                     {Reader(u"Tolvo Reader")},
                     {},
                     {Check({.interval = 10}), Arrow(1), Check({.interval = 11}), Arrow(-2),
                      Check({.interval = 9}), Arrow(246), Check({.interval = 255}), Arrow(1),
                      Check({.interval = 255}), Arrow(-255), Check({.interval = 0}), Arrow(-1),
                      Check({.interval = 0}), SetTime(),
                      Check({.status = "Set Time Success!",
                             .interval = 0,
                             .sent = To(0, {SetKeyInterval(0)}),
                             .intervalsHeld = std::vector<std::optional<int>>{0}})}});
}

void LoadingWithoutAChoice(std::vector<Scenario>& table) {
    // An identification that would add a success line of its own to the status, if its line break
    // were shown as one. The text below is how the window has to show it: the CR and LF spelled
    // out, all in one line.
    const std::string forged = "READER V1\r\nConfig Success!";
    const std::string forgedShown = "READER V1\\x0D\\x0AConfig Success!";
    // One load without a chosen script. `sent` lists what reached the reader and `stored` the
    // script it holds afterwards; the two differ when a run stops half way.
    struct Case {
        const char* name;
        ReaderSpec reader;
        Lines statuses;  // after the opening's
        std::vector<Box> boxes;
        Lines notes;
        std::vector<Sent> sent;
        std::vector<Bytes> stored;
    };
    // The exchanges of such a load are 1 ReadIdent, 2 ScriptBegin, 3 the write and 4 ScriptEnd. A
    // request whose send is refused is missing from `sent`; one with a bad or absent answer is in
    // it. Without an answer to ReadIdent or ScriptBegin the load goes on with a warning, but a
    // failure at the write or at ScriptEnd ends it. In the failing cases ScriptEnd does not arrive
    // and the reader stores nothing.
    const Case cases[] = {
        // The box comes first; the success line only after the operator has closed it.
        {"LoadConfigWithoutAScript",
         Reader(u"Tolvo Reader"),
         {kIdent, Success(kIdent)},
         {{"Config Success!", kIdent}},
         {},
         DefaultLoad(0),
         kDefaultScript},
        // The warning is on view beside the status line, not only in a tooltip.
        {"LoadConfigScriptBeginNotAcknowledged",
         Reader(u"Tolvo Reader", {{2, FaultKind::RefusedFetch}}),
         {kIdent, Success(kIdent)},
         {{"Config Success!", kIdent}},
         {std::string("Warning: ") + config::kWarningScriptBeginUnacknowledged},
         DefaultLoad(0),
         kDefaultScript},
        {"LoadConfigWithoutIdentificationNamesTheReader",
         Reader(u"Tolvo Reader", {{1, FaultKind::RefusedFetch}}),
         {Success("Tolvo Reader")},
         {{"Config Success!", kFound}},
         {std::string("Warning: ") + config::kWarningScriptBeginNotSent},
         To(0, {kReadIdent, kDefaultWrite, kScriptEnd}),
         kDefaultScript},
        // A reader cannot make the status line say what the box does not.
        {"LoadConfigForgedSuccessLineThenScriptEndRefused",
         Identified(u"Tolvo Reader", forged, {{4, FaultKind::RefusedSend}}),
         {forgedShown},
         {{"Config Failure!", forgedShown}},
         {"Reason: send refused"},
         To(0, {kReadIdent, kScriptBegin, kDefaultWrite}),
         {}},
        {"LoadConfigForgedSuccessLineThenTheRealOne",
         Identified(u"Tolvo Reader", forged),
         {forgedShown, Success(forgedShown)},
         {{"Config Success!", forgedShown}},
         {},
         DefaultLoad(0),
         kDefaultScript},
        {"LoadConfigBadChecksumAtTheWrite",
         Identified(u"Tolvo Reader", "TOLVO V2.0", {{3, FaultKind::BadChecksum}}),
         {"TOLVO V2.0"},
         {{"Config Failure!", "TOLVO V2.0"}},
         {"Reason: answer malformed (checksum mismatch)"},
         To(0, {kReadIdent, kScriptBegin, kDefaultWrite}),
         {}},
        {"LoadConfigWriteRefused",
         Identified(u"Tolvo Reader", "TOLVO V2.0", {{3, FaultKind::RefusedSend}}),
         {"TOLVO V2.0"},
         {{"Config Failure!", "TOLVO V2.0"}},
         {"Reason: send refused"},
         To(0, {kReadIdent, kScriptBegin}),
         {}},
    };
    for (const Case& c : cases) {
        // No check comes before the load, so the marks are still at zero and the opening's status
        // is part of what this check sees.
        Lines statuses{kFound};
        statuses.insert(statuses.end(), c.statuses.begin(), c.statuses.end());
        // The last of the expected statuses is also the one left on the line. That holds for
        // failures as well, since there the box adds no status of its own.
        table.push_back(
            {c.name,
             0,
             {c.reader},
             {},
             {LoadConfig(), Check({.status = statuses.back(),
                                   .notes = c.notes,
                                   .inputsEnabled = true,
                                   .cancelShown = false,
                                   .progress = Progress{},
                                   .boxes = c.boxes,
                                   .statuses = statuses,
                                   .sent = c.sent,
                                   .scriptsHeld = std::vector<std::vector<Bytes>>{c.stored}})}});
    }
    // Pulled out at ScriptBegin.
    table.push_back(
        {"LoadConfigOnAReaderPulledOut",
         kMovesTime,
         {Identified(u"Tolvo Reader", "TOLVO V2.0", {{2, FaultKind::Unplugged}})},
         {},
         {LoadConfig(), Check({.status = "TOLVO V2.0",
                               .notes = Lines{"Reason: reader gone (emu:0)"},
                               .boxes = std::vector<Box>{{"Config Failure!", "TOLVO V2.0"}},
                               .sent = To(0, {kReadIdent})})}});
}

void LoadingTheChosenScript(std::vector<Scenario>& table) {
    // The file name is split into two literals because a hex escape takes every hex digit that
    // follows, and the f after the split is one. In the file, the comment line sends nothing, and
    // SEND:E400 becomes the request E4 E4 00: the leading E4 is the write itself, the second is
    // data, and the reader stores E4 00.
    table.push_back({"LoadConfigLoadsTheScriptOpenConfigChose",
                     0,
                     {Reader(u"Tolvo Reader")},
                     {{"Pr\xC3\xBC"
                       "fung.cfg",
                       "// two writes\nSEND:0102A0\nSEND:E400\n"}},
                     {Choose("Pr\xC3\xBC"
                             "fung.cfg"),
                      Check({.status = "Open file successful!",
                             .notes = kNoLines,
                             .script = "Pr\xC3\xBC"
                                       "fung.cfg"}),
                      LoadConfig(),
                      Check({.status = Success(kIdent),
                             .boxes = std::vector<Box>{{"Config Success!", kIdent}},
                             .sent = To(0, {kReadIdent,
                                            kScriptBegin,
                                            {0xE4, 0x01, 0x02, 0xA0},
                                            {0xE4, 0xE4, 0x00},
                                            kScriptEnd}),
                             .scriptsHeld = std::vector<std::vector<Bytes>>{
                                 {{0x01, 0x02, 0xA0}, {0xE4, 0x00}}}})}});
    // Exchange 4 is the second write, after ReadIdent, ScriptBegin and the first. The first write
    // arrived, yet without ScriptEnd the reader holds no script, so the expectation is one reader
    // with an empty list. Unlike a failed default write, this failure changes the status line
    // before the box appears.
    table.push_back(
        {"LoadConfigTheSecondOfThreeWritesRefused",
         0,
         {Reader(u"Tolvo Reader", {{4, FaultKind::RefusedSend}})},
         {{"three.cfg", "SEND:0102\nSEND:0304\nSEND:0506\n"}},
         {Choose("three.cfg"), Check({.status = "Open file successful!"}), LoadConfig(),
          Check({.status = "Write script failure!",
                 .notes = Lines{"Reason: send refused"},
                 .boxes = std::vector<Box>{{"Config Failure!", "Write script failure!"}},
                 .statuses = Lines{kIdent, "Write script failure!"},
                 .sent = To(0, {kReadIdent, kScriptBegin, {0xE4, 0x01, 0x02}}),
                 .scriptsHeld = std::vector<std::vector<Bytes>>{{}}})}});
    // The chooser opens on the previous choice; cancelled, it keeps it.
    table.push_back(
        {"OpenConfigKeepsTheChoiceUntilTheNext",
         0,
         {Reader(u"Tolvo Reader")},
         {{"first.cfg", "SEND:01\n"}, {"other.txt", "SEND:02\n"}},
         {CancelChooser(),
          Check({.status = "Open file failure!",
                 .notes = kNoLines,
                 .script = "",
                 .chooserOpenedOn = "",
                 .chooserOpens = 1}),
          Choose("first.cfg"),
          Check({.status = "Open file successful!", .script = "first.cfg", .chooserOpenedOn = ""}),
          CancelChooser(),
          Check({.status = "Open file failure!",
                 .script = "first.cfg",
                 .chooserOpenedOn = "first.cfg"}),
          // Any extension, through "(*.*)".
          Choose("other.txt"),
          Check({.status = "Open file successful!",
                 .script = "other.txt",
                 .chooserOpenedOn = "first.cfg"}),
          LoadConfig(),
          Check({.sent = To(0, {kReadIdent, kScriptBegin, {0xE4, 0x02}, kScriptEnd})})}});
    // Each refused choice leaves first.cfg in force. The load at the end proves it on the reader's
    // side: its one write is 01, from that file.
    table.push_back(
        {"OpenConfigRefusesWhatIsNoFile",
         kAnyChooserAnswer,
         {Reader(u"Tolvo Reader")},
         {{"first.cfg", "SEND:01\n"},
          {"missing.cfg", "", FileKind::Missing},
          {"folder", "", FileKind::Folder}},
         {Choose("first.cfg"), Check({.status = "Open file successful!", .script = "first.cfg"}),
          Choose("missing.cfg"),
          Check({.status = "Open file failure!",
                 .notes = Lines{"Reason: no such file"},
                 .script = "first.cfg",
                 .chooserOpenedOn = "first.cfg"}),
          Choose("folder"),
          Check({.status = "Open file failure!",
                 .notes = Lines{"Reason: not a regular file"},
                 .script = "first.cfg"}),
          LoadConfig(),
          Check({.sent = To(0, {kReadIdent, kScriptBegin, {0xE4, 0x01}, kScriptEnd})})}});
    // A file larger than a script may be could never load: refused when chosen.
    table.push_back({"OpenConfigRefusesAFileTooLargeToLoad",
                     0,
                     {Reader(u"Tolvo Reader")},
                     {{"first.cfg", "SEND:01\n"}, {"big.cfg", std::string(65536, '\n')}},
                     {Choose("first.cfg"), Choose("big.cfg"),
                      Check({.status = "Open file failure!",
                             .notes = Lines{"Reason: larger than 65535 bytes"},
                             .script = "first.cfg"})}});
    // Scripts that send nothing, or are cut short by a NUL, load as they always did, with the
    // warning every command gives.
    table.push_back(
        {"LoadConfigWarnsOfAScriptCutShortOrWithoutWrites",
         0,
         {Reader(u"Tolvo Reader")},
         // Not "nul.cfg": on Windows that names the null device.
         {{"empty.cfg", ""}, {"cut.cfg", std::string("SEND:01\n\0SEND:02\n", 17)}},
         {Choose("empty.cfg"), LoadConfig(),
          Check({.status = Success(kIdent),
                 .notes =
                     Lines{"Warning: no SEND lines: only ScriptBegin and ScriptEnd will be sent"},
                 .sent = To(0, {kReadIdent, kScriptBegin, kScriptEnd})}),
          Choose("cut.cfg"), LoadConfig(),
          Check({.status = Success(kIdent),
                 .notes = Lines{"Warning: byte 9 is NUL: the rest of the file is not read"},
                 .scriptsHeld = std::vector<std::vector<Bytes>>{{{0x01}}}})}});
    // A FIFO would block a reader until a writer came: refused, and the reason given.
    table.push_back({"OpenConfigRefusesAFifo",
                     kAnyChooserAnswer | kFifos,
                     {Reader(u"Tolvo Reader")},
                     {{"first.cfg", "SEND:01\n"}, {"fifo.cfg", "", FileKind::Fifo}},
                     {Choose("first.cfg"), Choose("fifo.cfg"),
                      Check({.status = "Open file failure!",
                             .notes = Lines{"Reason: not a regular file"},
                             .script = "first.cfg"})}});
}

void Addressing(std::vector<Scenario>& table) {
    // The first two share a name, so a pick, which goes by place, and a typed name, which goes to
    // the first match, can lead to different readers. Their identifications tell which one
    // answered. The third has a letter outside ASCII, for names typed in UTF-8 or as an escape.
    const std::vector<ReaderSpec> three = {Identified(u"Tolvo Reader", "FIRST"),
                                           Identified(u"Tolvo Reader", "SECOND"),
                                           Reader(u"Tolvo Reader \u00C5")};
    // The identification SECOND and the requests at reader 1 show that the load follows the pick,
    // although reader 0 has the same name.
    table.push_back(
        {"APickAddressesThatReader",
         0,
         three,
         {},
         {Pick(1), Check({.listIndex = 1, .field = "Tolvo Reader", .address = "at emu:1"}),
          LoadConfig(), Check({.status = Success("SECOND"), .sent = DefaultLoad(1)}),
          // The field echoing the picked name is no typing: the pick stays.
          Type("Tolvo Reader"), Check({.listIndex = 1, .address = "at emu:1"})}});
    // `address` is what the window says about the typed name before a command is run, and `reader`
    // is where the command then really goes.
    struct Case {
        const char* name;
        std::string typed;
        int reader;  // the reader the SetKeyInterval reaches; -1: none
        std::string address;
    };
    const Case cases[] = {
        {"ATypedNameAddressesTheFirstOfThatName", "Tolvo Reader", 0, "at emu:0"},
        {"ATypedNameInUtf8", "Tolvo Reader \xC3\x85", 2, "at emu:2"},
        {"ATypedNameAsTheCliSpellsIt", "Tolvo Reader \\xC5", 2, "at emu:2"},
        {"ATypedNameNoReaderHas", "Tolvo Reader Z", -1, "no listed reader of that name"},
        {"TypedNamesMatchByteForByte", "tolvo reader", -1, "no listed reader of that name"},
    };
    for (const Case& c : cases) {
        // A command without an addressed reader fails with a reason and sends nothing. It must not
        // fall back to another reader.
        const bool reached = c.reader >= 0;
        // Typing nothing comes first because an empty field has its own message, different from a
        // name that no reader has. It also removes the pick made at opening, which leads to emu:0.
        table.push_back(
            {c.name,
             0,
             three,
             {},
             {Type(""), Check({.field = "", .address = "no reader picked"}), Type(c.typed),
              Check({.listIndex = -1, .field = c.typed, .address = c.address}), SetTime(),
              Check({.status = reached ? "Set Time Success!" : "Set Time Failure!",
                     .notes = reached ? kNoLines : Lines{"Reason: no reader addressed"},
                     .sent = reached ? To(c.reader, {SetKeyInterval(10)}) : kNothingSent})}});
    }
    // The carriage return and the escape character are listed as \x0D and \x1B. An operator can
    // type only what is on view, so the escaped spelling has to address the reader as well.
    table.push_back({"ReaderNamesShowEscapedAndCanStillBeTyped",
                     0,
                     {Reader(u"Plain"), Reader(u"Evil\rName\x1B")},
                     {},
                     {Check({.entries = Lines{"Plain", "Evil\\x0DName\\x1B"}}),
                      Type("Evil\\x0DName\\x1B"), Check({.address = "at emu:1"}), SetTime(),
                      Check({.sent = To(1, {SetKeyInterval(10)})})}});
    // Two readers of one name: the popup tells them apart by where they are; a pick, a
    // refresh and typing.
    table.push_back({"SameNamedReadersPickedOrTyped",
                     0,
                     {At(Identified(u"Tolvo Reader", "TOLVO SN A"), "emu:a"),
                      At(Identified(u"Tolvo Reader", "TOLVO SN B"), "emu:b")},
                     {},
                     {Check({.entries = Lines{"Tolvo Reader", "Tolvo Reader"},
                             .entryPaths = Lines{"emu:a", "emu:b"},
                             .address = "at emu:a"}),
                      Pick(1), Check({.address = "at emu:b"}), LoadConfig(),
                      Check({.status = Success("TOLVO SN B"),
                             .boxes = std::vector<Box>{{"Config Success!", "TOLVO SN B"}},
                             .sent = DefaultLoad(1)}),
                      Refresh(), Check({.listIndex = 1, .address = "at emu:b"}), SetTime(),
                      Check({.sent = Then(DefaultLoad(1), To(1, {SetKeyInterval(10)}))}),
                      // Typed by hand: a name, which addresses the first reader of that name.
                      Type("Tolvo"), Type("Tolvo Reader"),
                      Check({.listIndex = -1, .address = "at emu:a"}), SetTime(),
                      Check({.sent = Then(Then(DefaultLoad(1), To(1, {SetKeyInterval(10)})),
                                          To(0, {SetKeyInterval(10)}))}),
                      Pick(0), Check({.address = "at emu:a"}), LoadConfig(),
                      Check({.status = Success("TOLVO SN A")})}});
}

void WhileACommandRuns(std::vector<Scenario>& table) {
    // Each input, tried while a LoadConfig runs, changes nothing and sends nothing.
    const Expect busy{.entries = Lines{"Tolvo Reader A", "Tolvo Reader B"},
                      .listIndex = 0,
                      .field = "Tolvo Reader A",
                      .address = "at emu:0",
                      .interval = 10,
                      .script = "",
                      .chooserOpens = 0,
                      .inputsEnabled = false,
                      .cancelShown = true,
                      .cancelEnabled = true,
                      .cancelText = "Cancel",
                      .progress = Progress{Progress::Mode::Busy},
                      .windowShown = true,
                      .boxes = kNoBoxes};
    // Each step here would change something in an idle window: another reader, another interval,
    // another script or a longer list.
    const std::pair<const char*, Step> inputs[] = {
        {"RefreshWaitsForTheCommand", Refresh()},
        {"SetTimeWaitsForTheCommand", SetTime()},
        {"LoadConfigWaitsForTheCommand", LoadConfig()},
        {"OpenConfigWaitsForTheCommand", Choose("other.cfg")},
        {"APickWaitsForTheCommand", Pick(1)},
        {"TypingWaitsForTheCommand", Type("Tolvo Reader B")},
        {"AnArrowWaitsForTheCommand", Arrow(1)},
        {"AHotplugLookWaitsForTheCommand", Look()},
    };
    // The third reader is plugged in before the load starts, so that the hot-plug look has a
    // change to find; the list still has to stay at two. Report 1 is the request of ReadIdent, the
    // earliest point of a load. The final `sent` is one plain load, which shows that the tried
    // input was dropped and not kept for later.
    for (const auto& [name, input] : inputs) {
        table.push_back({name,
                         kHoldsAReport | kMovesTime,
                         {Reader(u"Tolvo Reader A"), Reader(u"Tolvo Reader B"),
                          Later(Reader(u"Tolvo Reader C"))},
                         {{"other.cfg", "SEND:01\n"}},
                         {Follow(), Plug(2), LoadConfigHeld(1, {Check(busy), input, Check(busy)}),
                          Check({.listIndex = 0,
                                 .status = Success(kIdent),
                                 .interval = 10,
                                 .script = "",
                                 .chooserOpens = 0,
                                 .inputsEnabled = true,
                                 .cancelShown = false,
                                 .progress = Progress{},
                                 .sent = DefaultLoad(0)})}});
    }
    // The progress shows the script's writes once the first is on its way.
    struct ProgressCase {
        const char* name;
        Act command;
        int report;
        Progress progress;
    };
    // With two writes in the script, reports 1 and 2 belong to ReadIdent, 3 and 4 to ScriptBegin,
    // 5 and 6 to the first write, 7 and 8 to the second, and 9 and 10 to ScriptEnd. The odd ones,
    // used here, are the requests. At 7 one write is done, hence 1 of 2.
    const ProgressCase progress[] = {
        {"ProgressIsBusyDuringSetTime", Act::SetTime, 1, {Progress::Mode::Busy}},
        {"ProgressIsBusyDuringReadIdent", Act::LoadConfig, 1, {Progress::Mode::Busy}},
        {"ProgressDuringTheFirstWrite", Act::LoadConfig, 5, {Progress::Mode::Steps, 0, 2}},
        {"ProgressDuringTheSecondWrite", Act::LoadConfig, 7, {Progress::Mode::Steps, 1, 2}},
        {"ProgressDuringScriptEnd", Act::LoadConfig, 9, {Progress::Mode::Steps, 2, 2}},
    };
    for (const ProgressCase& c : progress) {
        table.push_back(
            {c.name,
             kHoldsAReport,
             {Reader(u"Tolvo Reader")},
             {{"two.cfg", "SEND:01\nSEND:02\n"}},
             {Choose("two.cfg"), Held(c.command, c.report, {Check({.progress = c.progress})}),
              Check({.progress = Progress{}})}});
    }
}

void Cancelling(std::vector<Scenario>& table) {
    // One command, cancelled while it is held at `report`.
    struct Case {
        const char* name;
        Act command;
        int report;
        std::size_t requests;  // that reached the reader
        std::string status;
    };
    // Report 7 is the request of the second write, exchange 4. That exchange still completes, so
    // four requests arrive and the status says "after write 2 of 3". At report 1 ReadIdent alone
    // arrives, which leaves the reader's script as it was.
    const Case cases[] = {
        {"CancelDuringReadIdent", Act::LoadConfig, 1, 1,
         "Interrupted before the script began: the reader's script is unchanged."},
        {"CancelDuringTheSecondWrite", Act::LoadConfig, 7, 4,
         "Interrupted after write 2 of 3: the reader holds an unfinished script; load it again."},
        // The exchange under way is never cut: SetTime's only one completes.
        {"CancelDuringSetTimesExchange", Act::SetTime, 1, 1, "Set Time Success!"},
    };
    // The requests of a whole load of three.cfg. What a cancelled one sent is a beginning of this
    // list.
    const std::vector<Bytes> run = {kReadIdent,   kScriptBegin, {0xE4, 0x01},
                                    {0xE4, 0x02}, {0xE4, 0x03}, kScriptEnd};
    for (const Case& c : cases) {
        const std::vector<Bytes> all =
            c.command == Act::SetTime ? std::vector<Bytes>{SetKeyInterval(10)} : run;
        // `requests` must not be larger than the command's list. SetTime has one request, so it
        // can be 1 there at most.
        const std::vector<Bytes> reached(all.begin(),
                                         all.begin() + static_cast<std::ptrdiff_t>(c.requests));
        // An interrupted command ends with a status and no box. The load that follows has to show
        // its success box, which proves that the earlier cancel does not reach into the next
        // command.
        table.push_back(
            {c.name,
             kHoldsAReport,
             {Reader(u"Tolvo Reader")},
             {{"three.cfg", "SEND:01\nSEND:02\nSEND:03\n"}},
             {Choose("three.cfg"),
              Held(c.command, c.report,
                   {Cancel(),
                    // Until the exchange under way has ended, Cancel says that it is stopping.
                    Check({.inputsEnabled = false,
                           .cancelShown = true,
                           .cancelEnabled = false,
                           .cancelText = "Cancelling..."}),
                    Cancel()}),  // a second press changes nothing
              Check({.status = c.status,
                     .inputsEnabled = true,
                     .cancelShown = false,
                     .cancelText = "Cancel",
                     .boxes = kNoBoxes,
                     .sent = To(0, reached)}),
              // The next command runs whole again.
              LoadConfig(), Check({.boxes = std::vector<Box>{{"Config Success!", kIdent}}})}});
    }
}

void Closing(std::vector<Scenario>& table) {
    // With the window closed, Compare goes no further than the requests, held values and handles,
    // so `closed` and `sent` are all there is to name. The scenarios after this one begin their
    // held steps with an empty check, which moves the marks past the statuses shown before the
    // close.
    table.push_back({"CloseWithoutACommand",
                     0,
                     {Reader(u"Tolvo Reader")},
                     {},
                     {Close(), Check({.closed = true, .sent = kNothingSent})}});
    // The command stops before its next exchange; the window closes once it has.
    table.push_back(
        {"CloseDuringReadIdent",
         kHoldsAReport,
         {Reader(u"Tolvo Reader")},
         {},
         {LoadConfigHeld(1, {Check({}), Close(), Check({.windowShown = false, .closed = false})}),
          Check({.closed = true,
                 .boxes = kNoBoxes,
                 .statuses = Lines{kIdent,
                                   "Interrupted before the script began: the reader's "
                                   "script is unchanged."},
                 .sent = To(0, {kReadIdent})})}});
    // The last exchange completes; its box has nobody to read it any more.
    table.push_back(
        {"CloseDuringScriptEnd",
         kHoldsAReport,
         {Reader(u"Tolvo Reader")},
         {},
         {LoadConfigHeld(7, {Check({}), Close(), Check({.windowShown = false, .closed = false})}),
          Check({.closed = true,
                 .boxes = kNoBoxes,
                 .statuses = Lines{Success(kIdent)},
                 .sent = DefaultLoad(0)})}});
}

void FollowingHotplug(std::vector<Scenario>& table) {
    // Its needs are 0, so ScenariosFor gives it to every driver, and each has to be able to carry
    // out Follow and Advance. The first check, before the 1500 milliseconds have passed, must not
    // see the second reader yet.
    table.push_back({"AReaderPluggedInLaterIsListed",
                     0,
                     {Reader(u"Tolvo Reader"), OnTimeline(Reader(u"Tolvo Reader 2"), 1500)},
                     {},
                     {Follow(), Check({.entries = Lines{"Tolvo Reader"}}), Advance(1500),
                      Check({.entries = Lines{"Tolvo Reader", "Tolvo Reader 2"},
                             .field = "Tolvo Reader",
                             .status = kFound})}});
    // The pick stays on its reader while others come and go; typed text stays typed.
    table.push_back(
        {"TheListFollowsHotplugAndKeepsTypedText",
         kMovesTime,
         {At(Reader(u"Desk"), "emu:desk"), At(OnTimeline(Reader(u"Plugged"), 100, 300), "emu:new")},
         {},
         {Follow(), Pick(0), Check({.entries = Lines{"Desk"}}), Advance(100),
          Check({.entries = Lines{"Desk", "Plugged"}, .field = "Desk", .status = kFound}),
          Type("Typed"), Advance(200),
          Check({.entries = Lines{"Desk"}, .field = "Typed", .status = kFound})}});
    // A change seen during a command refreshes the list once it has ended, leaving its status
    // line and the pick in place; the link stays the command's meanwhile.
    table.push_back(
        {"HotplugDuringACommandWaitsForItsEnd",
         kHoldsAReport | kMovesTime,
         {Reader(u"Desk"), At(OnTimeline(Reader(u"Plugged"), 100), "emu:new")},
         {},
         {Follow(),
          LoadConfigHeld(1, {Check({}), Advance(100), Look(),
                             Check({.entries = Lines{"Desk"}, .opensSincePrevious = 0})}),
          Check(
              {.entries = Lines{"Desk", "Plugged"}, .field = "Desk", .status = Success(kIdent)})}});
    // How a picked reader goes away while the list follows hot-plug: nothing is addressed
    // until the operator picks or types again, and no command reaches another reader.
    enum class Going { Unplugged, Detached, NodeReused };
    // All three ways end in the same steps and the same expectations, apart from the number of
    // entries listed.
    const std::pair<const char*, Going> ways[] = {
        {"WhenThePickedReaderIsUnpluggedNothingIsAddressed", Going::Unplugged},
        {"WhenThePickedReaderDetachesNothingIsAddressed", Going::Detached},
        // The system gave the next device the same node: a new reader, not the one picked.
        {"WhenThePickedReadersNodeIsReusedNothingIsAddressed", Going::NodeReused},
    };
    for (const auto& [name, going] : ways) {
        ReaderSpec second = Identified(u"Tolvo Reader", "SECOND");
        // This reader leaves by its timeline at 100 milliseconds, which the Advance(100) at the
        // start of `rest` reaches. The other two ways take it off with an Unplug step before that.
        if (going == Going::Detached) second = OnTimeline(second, std::nullopt, 100);
        std::vector<Step> steps = {Follow(), Pick(1)};
        if (going != Going::Detached) steps.push_back(Unplug(1));
        if (going == Going::NodeReused) steps.push_back(Replug(1));
        // With the node reused, a second reader of the same name is listed again at emu:1. The
        // window must still treat the pick as lost, so the list has two entries but none selected.
        const Lines listed = going == Going::NodeReused ? Lines{"Tolvo Reader", "Tolvo Reader"}
                                                        : Lines{"Tolvo Reader"};
        // Neither command may reach a reader. LoadConfig then shows its failure box over the
        // unchanged status kFound and writes no status, so "Set Time Failure!" is the only new
        // one. The note about the lost reader stays in front of the command's reason until the
        // operator picks again.
        const std::vector<Step> rest = {
            Advance(100),
            Check({.entries = listed,
                   .listIndex = -1,
                   .field = "",
                   .address = "no reader picked",
                   .notes = Lines{Gone("emu:1")},
                   .toolTip = Gone("emu:1")}),
            LoadConfig(), SetTime(),
            Check({.status = "Set Time Failure!",
                   .notes = Lines{Gone("emu:1"), "Reason: no reader addressed"},
                   .boxes = std::vector<Box>{{"Config Failure!", kFound}},
                   .statuses = Lines{"Set Time Failure!"},
                   .sent = kNothingSent}),
            // Other readers coming and going leave it so; a pick ends it.
            Plug(2), Advance(10), Check({.field = "", .notes = Lines{Gone("emu:1")}}), Pick(0),
            Check({.address = "at emu:0", .notes = kNoLines}), LoadConfig(),
            Check({.status = Success("FIRST")})};
        steps.insert(steps.end(), rest.begin(), rest.end());
        table.push_back(
            {name,
             kMovesTime,
             {Identified(u"Tolvo Reader", "FIRST"), second, Later(Reader(u"Tolvo Reader C"))},
             {},
             steps});
    }
    // The picked reader goes during SetTime's answer; the list waits for the command.
    table.push_back({"APickLostDuringACommandStaysLostAfterIt",
                     kHoldsAReport | kMovesTime,
                     {Identified(u"Tolvo Reader", "FIRST"), Identified(u"Tolvo Reader", "SECOND")},
                     {},
                     {Follow(), Pick(1),
                      SetTimeHeld(2, {Unplug(1), Look(),
                                      Check({.entries = Lines{"Tolvo Reader", "Tolvo Reader"}})}),
                      Check({.entries = Lines{"Tolvo Reader"},
                             .field = "",
                             .status = "Set Time Failure!",
                             .notes = Lines{Gone("emu:1"), "Reason: reader gone (emu:1)"},
                             .sent = To(1, {SetKeyInterval(10)})})}});
}

// The order of these calls is the order in which WindowScenarios and ScenariosFor give the
// scenarios. Each scenario opens its own readers and files, so none relies on one before it.
std::vector<Scenario> MakeTable() {
    std::vector<Scenario> table;
    Opening(table);
    Refreshing(table);
    SettingTheInterval(table);
    LoadingWithoutAChoice(table);
    LoadingTheChosenScript(table);
    Addressing(table);
    WhileACommandRuns(table);
    Cancelling(table);
    Closing(table);
    FollowingHotplug(table);
    return table;
}

// ---------------------------------------------------------------------------------------------
// The emulator's description.

std::string JsonString(const std::string& text) {
    std::string out = "\"";
    for (const char c : text) {
        // As in Quoted, the cast keeps the bytes of UTF-8 text from counting as control
        // characters. They go out unchanged, since JSON text may contain them.
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (byte < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04X", byte);
            out += escaped;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

// The words by which the JSON description names a fault. Its reader has to know the same words, so
// a new kind needs a name here and a case in EmulatedFault.
const char* FaultName(FaultKind kind) {
    switch (kind) {
        case FaultKind::RefusedSend: return "refused-send";
        case FaultKind::RefusedFetch: return "refused-fetch";
        case FaultKind::BadChecksum: return "bad-checksum";
        case FaultKind::Unplugged: return "unplugged";
    }
    return "?";
}

std::string DeviceJson(const ReaderSpec& reader) {
    std::ostringstream out;
    // The product name goes out as the numbers of its UTF-16 units, so u"AB" becomes [65, 66] and
    // control characters need no escape. The cast is needed because C++20 deletes the output of
    // char16_t to a narrow stream.
    out << "{\"productUtf16\": [";
    for (std::size_t i = 0; i < reader.product.size(); ++i)
        out << (i == 0 ? "" : ", ") << static_cast<unsigned>(reader.product[i]);
    out << "], \"identification\": " << JsonString(reader.identification);
    // Left out when the scenario gives no path, rather than written as an empty one.
    if (!reader.path.empty()) out << ", \"path\": " << JsonString(reader.path);
    // The same product ID and usage page as in DeviceConfig of emulated_scenario.h. The two have
    // to stay alike, or a scenario's device that is no reader would differ between drivers.
    if (!reader.reader)
        out << ", \"reader\": false, \"productId\": \"0x0001\", \"usagePage\": \"0xFF01\"";
    if (reader.attachAtMs) out << ", \"attachAtMs\": " << *reader.attachAtMs;
    if (reader.detachAtMs) out << ", \"detachAtMs\": " << *reader.detachAtMs;
    if (!reader.faults.empty()) {
        out << ", \"faults\": [";
        for (std::size_t i = 0; i < reader.faults.size(); ++i) {
            out << (i == 0 ? "" : ", ") << "{\"exchange\": " << reader.faults[i].exchange
                << ", \"kind\": \"" << FaultName(reader.faults[i].kind) << "\"}";
        }
        out << "]";
    }
    out << "}";
    return out.str();
}

}  // namespace

const std::vector<Scenario>& WindowScenarios() {
    // Built at the first call and kept for the rest of the program, so references into the table
    // stay valid. The initialisation of a local static is done once even when several threads call
    // at the same time.
    static const std::vector<Scenario> table = MakeTable();
    return table;
}

// Copies the scenarios whose needs the capabilities cover in full. One that needs kHoldsAReport
// and kMovesTime is left out for a driver that offers only kMovesTime, as one needed bit remains
// after the mask. Needs of 0 fit any driver.
std::vector<Scenario> ScenariosFor(unsigned capabilities) {
    std::vector<Scenario> chosen;
    for (const Scenario& scenario : WindowScenarios())
        if ((scenario.needs & ~capabilities) == 0) chosen.push_back(scenario);
    return chosen;
}

// Returns the failures of one run, and an empty list when it passed. The window is opened before
// the first step and the handles are counted after the last.
std::vector<std::string> RunScenario(const Scenario& scenario, WindowDriver& driver) {
    Runner runner(driver);
    driver.Open(scenario);
    runner.Run(scenario.steps, "");
    runner.Finish();
    std::vector<std::string> failures = runner.failures;
    // The driver's own problems are read at the very end, so those from the last look are
    // included. The two iterators come from separate calls, which requires problems() to return a
    // reference to one and the same list.
    failures.insert(failures.end(), driver.problems().begin(), driver.problems().end());
    return failures;
}

// Describes the devices that exist from the start. Readers with a timeline are among them with
// their times, while those for a Plug step are skipped; as those stand last in a scenario's list,
// the positions here still match the scenario's reader numbers.
std::string DescriptionJson(const std::vector<ReaderSpec>& readers) {
    std::string out = "{\"devices\": [";
    // Tells whether a comma is due. The position in the list could not serve for that, because
    // skipped readers may come before the first one written.
    bool first = true;
    for (const ReaderSpec& reader : readers) {
        if (reader.pluggedLater) continue;
        out += (first ? "\n  " : ",\n  ") + DeviceJson(reader);
        first = false;
    }
    return out + "\n]}\n";
}

}  // namespace orvane::test_support::scenarios
