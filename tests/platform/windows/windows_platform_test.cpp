// The Windows backends. The pure parts (collection filter, failure sorting, what a path spells,
// lock names, port names) directly; the real bus, lock and serial port on the system the test
// runs on (wine in the cross build: it lists a virtual mouse and keyboard and no reader). The
// serial traffic itself runs end to end in tests/platform/windows/end-to-end.sh.
#include <windows.h>
// After windows.h, which they need.
#include <aclapi.h>
#include <sddl.h>
#include <setupapi.h>

extern "C" {
#include <hidsdi.h>
}

#include <gtest/gtest.h>

#include <cctype>

#include <map>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/system.h"
#include "platform/windows/hid_bus_windows.h"
#include "platform/windows/hid_io_windows.h"
#include "platform/windows/hid_support_windows.h"
#include "platform/windows/serial_port_windows.h"
#include "platform/windows/win32_text.h"
#include "test_support.h"

namespace orvane::platform {
namespace {

using namespace windows;

// The tests below derive their paths from this one. A lock spans processes, so the tests that lock
// a path of their own append a suffix such as "-holder" or "-security"; only
// ExclusiveUntilReleasedFromAnyThread locks the bare path. It holds lower-case letters, so
// upper-casing it gives a second spelling of the same reader.
constexpr const char* kReaderPath =
    R"(\\?\hid#vid_1209&pid_1009&mi_01#7&2a3c1e&0&0000#{4d1e55b2-f16f-11cf-88cb-001111000030})";

// Of the nine records two survive: the first spelling of the command collection, and the interface
// whose reports are unknown. Each dropped record stands for a reason of its own, so a new rule in
// SelectInterfaces should get a row here.
TEST(WindowsCollections, OnlyCommandCollectionsAndTheFirstRecordOfEachPathAreListedInOrder) {
    // These lengths alone do not make a collection a command one: the keypad below has the same
    // pair and is still dropped for its usage.
    const ReportLengths command{65, 65};
    // Left empty on purpose, it stands for an interface whose report lengths could not be read.
    // Its row also has usage page and usage 0, and it must still be kept.
    const std::optional<ReportLengths> unknown;
    const std::vector<EnumeratedInterface> all = {
        {{R"(\\?\hid#vid_1209&pid_1009&mi_00#a)", 0x1209, 0x1009, 0x01, 0x06, {}},
         ReportLengths{9, 2}},  // the reader's keyboard
        {{R"(\\?\hid#vid_1209&pid_1009&mi_01#b)", 0x1209, 0x1009, 0xFF00, 0x01, {}}, command},
        {{R"(\\?\HID#VID_1209&PID_1009&MI_01#B)", 0x1209, 0x1009, 0xFF00, 0x01, {}},
         command},  // the same path in other case
        {{R"(\\?\hid#vid_046d&pid_c077#c)", 0x046D, 0xC077, 0x01, 0x02, {}},
         ReportLengths{5, 0}},  // a mouse
        {{R"(\\?\hid#vid_04d9&pid_0007#d)", 0x04D9, 0x0007, 0x01, 0x07, {}},
         command},  // a keypad, whatever its reports
        {{R"(\\?\hid#vid_0001&pid_0002#e)", 0x0001, 0x0002, 0x0C, 0x01, {}},
         ReportLengths{3, 0}},  // consumer control
        {{R"(\\?\hid#vid_1209&pid_1009&col02#g)", 0x1209, 0x1009, 0xFF01, 0x01, {}},
         ReportLengths{65, 9}},  // another vendor collection of a reader: not its command one
        {{R"(\\?\hid#vid_1209&pid_1009&col03#h)", 0x1209, 0x1009, 0xFF02, 0x01, {}},
         ReportLengths{33, 65}},
        {{R"(\\?\hid#vid_1209&pid_1009#f)", 0x1209, 0x1009, 0x00, 0x00, {}},
         unknown},  // could not be opened: reported rather than missed
    };
    const std::vector<HidInterfaceInfo> kept = SelectInterfaces(all);
    std::vector<std::string> paths;
    for (const HidInterfaceInfo& info : kept) paths.push_back(info.path);
    // Comparing the whole vector checks count, order and spelling at once: the lower-case record
    // came first, so its spelling is the one kept and the upper-case twin leaves no trace.
    EXPECT_EQ(paths, (std::vector<std::string>{R"(\\?\hid#vid_1209&pid_1009&mi_01#b)",
                                               R"(\\?\hid#vid_1209&pid_1009#f)"}));
    EXPECT_EQ(kept[0].usagePage, 0xFF00);
    EXPECT_EQ(kept[0].productId, 0x1009);
}

// Drives WalkInterfaceList with a scripted list instead of SetupAPI. A failure at one index must
// not hide the interfaces after it, yet a list that never reports its end must not keep the walk
// going for ever.
TEST(WindowsEnumeration, OnlyTheEndOfTheListEndsTheWalk) {
    struct Case {
        const char* what;
        std::vector<std::uint32_t> errors;  // per index: 0 listed, else the failure
        // Counts calls, including the one that reports the end: {0, 0, kErrorNoMoreItems} is asked
        // at indexes 0, 1 and 2, which makes 3.
        std::uint32_t visited;
    };
    const Case cases[] = {
        {"empty list", {kErrorNoMoreItems}, 1},
        {"two interfaces", {0, 0, kErrorNoMoreItems}, 3},
        {"one removed while walked", {0, ERROR_INVALID_PARAMETER, 0, kErrorNoMoreItems}, 4},
        {"short of memory once", {ERROR_NOT_ENOUGH_MEMORY, 0, kErrorNoMoreItems}, 3},
        {"failing for ever", {}, kMaxInterfaceIndexes},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::uint32_t visited = 0;
        // The callback returns whether the index was listed and gives the reason through `error`
        // when it was not. Checking the index against the count so far shows that indexes rise by
        // one from 0, with none skipped and a failed one not asked again.
        WalkInterfaceList([&](std::uint32_t index, std::uint32_t& error) {
            EXPECT_EQ(index, visited);
            ++visited;
            // Past the end of the script every index fails with a plain error, not with the end of
            // the list. With the empty script of the last case, only the cap kMaxInterfaceIndexes
            // can stop the walk.
            error = index < c.errors.size() ? c.errors[index] : ERROR_GEN_FAILURE;
            return error == 0;
        });
        EXPECT_EQ(visited, c.visited);
    }
    // Ties the project's own constant to the one in the Windows headers; the script above uses the
    // former, so a wrong value would otherwise go unseen.
    EXPECT_EQ(kErrorNoMoreItems, static_cast<std::uint32_t>(ERROR_NO_MORE_ITEMS));
}

// Absence outranks the error code: access denied is PermissionDenied while the interface is listed
// and Gone once it is not. With the interface present, the code alone decides.
TEST(WindowsOpenFailure, PresenceAndTheLastErrorDecideTheKind) {
    struct Case {
        std::uint32_t error;
        bool present;
        OpenErrorKind kind;
    };
    const Case cases[] = {
        {kErrorFileNotFound, true, OpenErrorKind::Gone},  // the path names no interface
        {kErrorPathNotFound, true, OpenErrorKind::Gone},
        {kErrorDeviceNotConnected, true, OpenErrorKind::Gone},
        {kErrorNoSuchDevice, true, OpenErrorKind::Gone},
        {kErrorDeviceRemoved, true, OpenErrorKind::Gone},
        {kErrorAccessDenied, true, OpenErrorKind::PermissionDenied},
        {kErrorSharingViolation, true, OpenErrorKind::Busy},
        {kErrorGenFailure, true, OpenErrorKind::Other},  // a device that failed, still there
        {ERROR_INVALID_PARAMETER, true, OpenErrorKind::Other},
        {ERROR_NOT_ENOUGH_MEMORY, true, OpenErrorKind::Other},
        // No longer listed: whatever Windows said around the removal, the reader is gone.
        {kErrorGenFailure, false, OpenErrorKind::Gone},
        {kErrorAccessDenied, false, OpenErrorKind::Gone},
        {kErrorSharingViolation, false, OpenErrorKind::Gone},
        {ERROR_INVALID_PARAMETER, false, OpenErrorKind::Gone},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.error << (c.present ? " present" : " absent"));
        const OpenResult r =
            DescribeOpenFailure(kReaderPath, c.error, "the system's words", c.present);
        EXPECT_EQ(r.error, c.kind);
        EXPECT_EQ(r.device, nullptr);
        // rfind with position 0 can match only at the start, so this asks whether the message
        // begins with the path.
        EXPECT_EQ(r.message.rfind(kReaderPath, 0), 0u) << r.message;
        // The system's text belongs in the message only when the kind is Other, where nothing else
        // explains the failure. The comparison works both ways: the words must be missing for
        // Gone, Busy and PermissionDenied.
        EXPECT_EQ(r.message.find("the system's words") != std::string::npos,
                  c.kind == OpenErrorKind::Other)
            << r.message;
    }
}

// Three inputs are weighed in order. An absent device is Gone even if the request timed out, as
// the last row shows; a time-out on a present device is NoAnswer; otherwise the three removal
// errors mean Gone and the other codes tried mean Refused.
TEST(WindowsReportFailure, GoneWhenNoLongerPresentNoAnswerWhenTimedOut) {
    struct Case {
        bool timedOut;
        std::uint32_t error;
        bool present;
        ReportFailure failure;
    };
    const Case cases[] = {
        {false, kErrorDeviceNotConnected, true, ReportFailure::Gone},
        {false, kErrorNoSuchDevice, true, ReportFailure::Gone},
        {false, kErrorDeviceRemoved, true, ReportFailure::Gone},
        {false, kErrorGenFailure, true, ReportFailure::Refused},  // a stalled request
        {false, ERROR_BAD_COMMAND, true, ReportFailure::Refused},
        {false, ERROR_SEM_TIMEOUT, true, ReportFailure::Refused},
        {false, ERROR_INVALID_PARAMETER, true, ReportFailure::Refused},
        {true, ERROR_OPERATION_ABORTED, true, ReportFailure::NoAnswer},
        // A surprise removal fails requests with errors a present device gives too.
        {false, kErrorGenFailure, false, ReportFailure::Gone},
        {false, kErrorFileNotFound, false, ReportFailure::Gone},
        {false, kErrorAccessDenied, false, ReportFailure::Gone},
        {true, ERROR_OPERATION_ABORTED, false, ReportFailure::Gone},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.error << (c.timedOut ? " timed out" : "")
                                        << (c.present ? " present" : " absent"));
        EXPECT_EQ(ReportFailureFor(c.timedOut, c.error, c.present), c.failure);
    }
}

// IdsFromPath must give both IDs or none. A path with a vendor ID but no product ID yields
// nullopt, as do IDs that are not exactly four hex digits, or whose "vid_" does not begin a
// component.
TEST(WindowsInterfacePath, IdsAsThePathSpellsThem) {
    struct Case {
        std::string path;
        std::optional<HidAttributes> ids;
    };
    const std::vector<Case> cases = {
        {kReaderPath, HidAttributes{0x1209, 0x1009}},
        {R"(\\?\HID#VID_04D9&PID_A0F8&MI_00#8&1)", HidAttributes{0x04D9, 0xA0F8}},
        {R"(\\?\hid#vid_1209#x)", std::nullopt},             // no product ID
        {R"(\\?\hid#vid_12g9&pid_1009#x)", std::nullopt},    // not hex
        {R"(\\?\hid#vid_120&pid_1009#x)", std::nullopt},     // too short
        {R"(\\?\hid#xvid_1209&xpid_1009#x)", std::nullopt},  // not a component of its own
        {R"(\\?\hid#{00001124-0000}_vid&0002045e_pid&0800#x)", std::nullopt},  // Bluetooth form
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const std::optional<HidAttributes> ids = IdsFromPath(c.path);
        // Stops the test when only one side has a value, because the comparisons below dereference
        // both. When both are empty the row has passed and the block is skipped.
        ASSERT_EQ(ids.has_value(), c.ids.has_value());
        if (ids) {
            EXPECT_EQ(ids->vendorId, c.ids->vendorId);
            EXPECT_EQ(ids->productId, c.ids->productId);
        }
    }
}

// Processes find each other's lock by this name alone, so it must come out the same for every
// spelling of a path and differ between paths.
TEST(WindowsLockName, OneNamePerPathWhateverItsCase) {
    const std::string name = LockObjectName("Global\\", kReaderPath);
    EXPECT_EQ(name.rfind("Global\\orvane-lock-", 0), 0u) << name;
    // Whatever the path's length, exactly 16 characters follow the fixed prefix.
    EXPECT_EQ(name.size(), std::string("Global\\orvane-lock-").size() + 16) << name;
    // The search starts at 7, just past the seven characters of "Global\". Windows takes a
    // backslash in an object name as a namespace separator, so those in the device path must not
    // get through.
    EXPECT_EQ(name.find('\\', 7), std::string::npos) << "a backslash after the scope: " << name;
    std::string upper = kReaderPath;
    // The cast to unsigned char matters: toupper is undefined for a negative char other than EOF.
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_EQ(LockObjectName("Global\\", upper), name);
    EXPECT_NE(LockObjectName("Global\\", std::string(kReaderPath) + "1"), name);
    // Cuts "Local\" (6 characters) and "Global\" (7) off the names, so what is left must be equal:
    // the scope changes the prefix and nothing else.
    EXPECT_EQ(LockObjectName("Local\\", kReaderPath).substr(6), name.substr(7));
}

TEST(WindowsSerialName, ComPortsGetTheDeviceNamespace) {
    const std::pair<std::string, std::string> cases[] = {
        {"COM5", R"(\\.\COM5)"},
        {"COM3:", R"(\\.\COM3)"},  // as the mode command writes it
        {"com12:", R"(\\.\com12)"},
        {R"(\\.\COM3:)", R"(\\.\COM3)"},
        {"COM3::", "COM3::"},
        {"COM:", "COM:"},
        {"com12", R"(\\.\com12)"},
        {"Com256", R"(\\.\Com256)"},
        {R"(\\.\COM3)", R"(\\.\COM3)"},
        {"COM", "COM"},
        {"COM1x", "COM1x"},
        {"COMA", "COMA"},
        {"LPT1", "LPT1"},
        {"", ""},
    };
    for (const auto& [given, opened] : cases) {
        SCOPED_TRACE(given);
        EXPECT_EQ(SerialDeviceName(given), opened);
    }
}

// --- the real backends ------------------------------------------------------------------

TEST(WindowsHidBus, ListsEveryPathOnceAndNoInputCollection) {
    // Makes no demand on how many interfaces there are, so it passes on a machine with none; it
    // checks only what must hold for those listed.
    const auto bus = CreateSystemHidBus();
    std::set<std::string> paths;
    for (const HidInterfaceInfo& info : bus->interfaces()) {
        EXPECT_FALSE(info.path.empty());
        EXPECT_FALSE(IsInputCollection(info.usagePage, info.usage)) << info.path;
        // insert reports false in `second` when the path was already in the set, which is how a
        // duplicate shows.
        EXPECT_TRUE(paths.insert(info.path).second) << "listed twice: " << info.path;
    }
}

// One spelling for every path, the one a removal notification is turned into.
TEST(WindowsHidBus, PathsAreInLowerCase) {
    for (const std::string& path : PresentInterfacePaths()) {
        EXPECT_EQ(path, CanonicalPath(path));
        EXPECT_EQ(path.rfind(R"(\\?\hid#)", 0), 0u) << path;
    }
    // The braces, digits and separators stay as they are; the letters of the enumerator, the IDs,
    // the instance and the class GUID all go to lower case.
    EXPECT_EQ(CanonicalPath(R"(\\?\HID#VID_1209&PID_1009#7&2A3C1E&0&0000#{4D1E55B2-F16F})"),
              R"(\\?\hid#vid_1209&pid_1009#7&2a3c1e&0&0000#{4d1e55b2-f16f})");
}

// wine's virtual HID devices are a mouse and a keyboard: enumerated by SetupAPI, never listed.
TEST(WindowsHidBus, WinesVirtualMouseAndKeyboardAreNotListed) {
    // ntdll.dll is loaded in every Windows process, and wine's copy alone exports
    // wine_get_version, so looking up that export tells the two apart.
    const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
    if (ntdll == nullptr || ::GetProcAddress(ntdll, "wine_get_version") == nullptr) {
        GTEST_SKIP() << "not under wine";
    }
    GUID hidGuid{};
    ::HidD_GetHidGuid(&hidGuid);
    const HDEVINFO set =
        ::SetupDiGetClassDevsW(&hidGuid, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
    ASSERT_NE(set, INVALID_HANDLE_VALUE);
    // Serves both as the index asked for and, once the loop ends, as the number of interfaces
    // found.
    DWORD present = 0;
    SP_DEVICE_INTERFACE_DATA data{};
    // SetupAPI checks this size to know the structure's version, and the enumeration fails if it
    // is not set first.
    data.cbSize = sizeof data;
    while (::SetupDiEnumDeviceInterfaces(set, nullptr, &hidGuid, present, &data)) ++present;
    ::SetupDiDestroyDeviceInfoList(set);
    // Without this check the last expectation could pass for the wrong reason: an empty result
    // proves filtering only if there was something to filter.
    ASSERT_GE(present, 2u) << "wine enumerated fewer HID interfaces than its mouse and keyboard";
    EXPECT_TRUE(CreateSystemHidBus()->interfaces().empty());
}

// One path has the form of a HID interface and the other names no such device at all; both must
// end as Gone, with no device and a message that starts with the path asked for.
TEST(WindowsHidBus, OpeningAMissingInterfaceSaysGone) {
    const auto bus = CreateSystemHidBus();
    const std::string missing =
        R"(\\?\hid#vid_1209&pid_1009#0&0&0&0#{4d1e55b2-f16f-11cf-88cb-001111000030})";
    for (const std::string& path : {missing, std::string(R"(\\.\orvane-none)")}) {
        SCOPED_TRACE(path);
        const OpenResult r = bus->open(path);
        EXPECT_EQ(r.device, nullptr);
        EXPECT_EQ(r.error, OpenErrorKind::Gone) << r.message;
        EXPECT_EQ(r.message.rfind(path, 0), 0u) << r.message;
    }
}

// The second attempts come from the same thread that holds the lock and must still fail. A Win32
// mutex would let its owner in again and could be released only by that thread, so the lock cannot
// simply be turned into one.
TEST(WindowsReaderLock, ExclusiveUntilReleasedFromAnyThread) {
    const auto bus = CreateSystemHidBus();
    std::string other = kReaderPath;
    // Replaces the closing brace, giving a path of the same length that differs in one character
    // and so must have a lock of its own.
    other.back() = 'x';

    LockResult first = bus->lock(kReaderPath);
    ASSERT_NE(first.lock, nullptr) << first.message;
    std::string upper = kReaderPath;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    for (const std::string& path : {std::string(kReaderPath), upper}) {
        SCOPED_TRACE(path);
        // Being busy is an expected outcome, not a fault: the kind says it all, and both the
        // holder and the message stay empty.
        const LockResult second = bus->lock(path);
        EXPECT_EQ(second.lock, nullptr);
        EXPECT_EQ(second.error, OpenErrorKind::Busy);
        EXPECT_TRUE(second.holder.empty());
        EXPECT_TRUE(second.message.empty()) << second.message;
    }
    const LockResult unrelated = bus->lock(other);
    EXPECT_NE(unrelated.lock, nullptr) << "another reader's lock is its own";

    // Released on another thread than the one that took it, as a window's worker may.
    std::thread([&] { first.lock.reset(); }).join();
    // Taken only after join, so the release on the other thread is complete and a failure here
    // means that it did not free the lock.
    const LockResult again = bus->lock(kReaderPath);
    EXPECT_NE(again.lock, nullptr) << again.message;
}

// Runs windows_lock_holder through its whole life: it takes the lock and sets the event, this
// process is refused, the holder is killed, and the lock can be taken again.
TEST(WindowsReaderLock, KeepsOutOtherProcessesAndDiesWithItsHolder) {
    // A path of its own: tests run in parallel processes, and the lock spans them.
    const std::string path = std::string(kReaderPath) + "-holder";
    // The process ID keeps test processes that run at the same time from waking each other. The
    // name holds no blank, so it can go unquoted into the command line.
    const std::string eventName =
        "Local\\orvane-test-held-" + std::to_string(::GetCurrentProcessId());
    // Must exist before the holder starts, since the holder only opens the event and exits with 1
    // if it is not there. It is manual-reset and starts unset.
    const HANDLE held = ::CreateEventA(nullptr, TRUE, FALSE, eventName.c_str());
    ASSERT_NE(held, nullptr);
    // The first word becomes the holder's argv[0]; without it the holder would count two arguments
    // instead of three and exit with 2.
    std::string commandLine = "windows_lock_holder \"" + path + "\" " + eventName;
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION holder{};
    ASSERT_TRUE(::CreateProcessA(ORVANE_LOCK_HOLDER_PATH, commandLine.data(), nullptr, nullptr,
                                 FALSE, 0, nullptr, nullptr, &startup, &holder))
        << "cannot start " << ORVANE_LOCK_HOLDER_PATH;
    // Waiting on the process as well ends the wait at once if the holder exits early: the result
    // is then WAIT_OBJECT_0 + 1 rather than a time-out after 30 seconds.
    const HANDLE waits[] = {held, holder.hProcess};
    const DWORD first = ::WaitForMultipleObjects(2, waits, FALSE, 30'000);

    const auto bus = CreateSystemHidBus();
    // An EXPECT, not an ASSERT, so that a failure still reaches TerminateProcess below; a holder
    // left alone would sleep for ever.
    EXPECT_EQ(first, WAIT_OBJECT_0) << "the holder did not take the lock";
    if (first == WAIT_OBJECT_0) {
        const LockResult busy = bus->lock(path);
        EXPECT_EQ(busy.lock, nullptr);
        EXPECT_EQ(busy.error, OpenErrorKind::Busy) << busy.message;
    }
    // Killed, not released: Windows closes its handles, and with them goes the lock.
    ::TerminateProcess(holder.hProcess, 9);
    ::WaitForSingleObject(holder.hProcess, 30'000);
    // Comes after the wait on the process because TerminateProcess only starts the ending: asked
    // sooner, the lock might still be held.
    const LockResult freed = bus->lock(path);
    EXPECT_NE(freed.lock, nullptr) << freed.message;
    ::CloseHandle(holder.hThread);
    ::CloseHandle(holder.hProcess);
    ::CloseHandle(held);
}

// Every user's processes must be able to wait on a reader's lock and release it, and nobody,
// its maker included, may change who can: the descriptor on the object, as Windows reads it back.
TEST(WindowsReaderLock, EveryoneMayTakeItAndNobodyMayChangeItsSecurity) {
    const std::string path = std::string(kReaderPath) + "-security";
    const LockResult held = CreateSystemHidBus()->lock(path);
    ASSERT_NE(held.lock, nullptr) << held.message;
    const std::wstring name = win32::Widen(LockObjectName("Global\\", path));
    // Asks for no more than the right to read the descriptor. Opening by this name also shows that
    // the lock is a semaphore in the global namespace, since another kind of object would make the
    // call fail.
    const HANDLE object = ::OpenSemaphoreW(READ_CONTROL, FALSE, name.c_str());
    ASSERT_NE(object, nullptr) << ::GetLastError();

    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    // `dacl` points into the memory of `descriptor`, so the descriptor may be freed only after the
    // entries have been walked, and `dacl` is not freed by itself.
    ASSERT_EQ(::GetSecurityInfo(object, SE_KERNEL_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                                nullptr, &dacl, nullptr, &descriptor),
              static_cast<DWORD>(ERROR_SUCCESS));
    ASSERT_NE(dacl, nullptr) << "a null DACL lets anyone do anything to the lock";
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    ASSERT_TRUE(::GetSecurityDescriptorControl(descriptor, &control, &revision));
    EXPECT_NE(control & SE_DACL_PROTECTED, 0) << "inherited entries could add rights";

    // Spelled out here rather than taken from kLockAccess, so that widening the constant fails the
    // test instead of moving the expectation along with it.
    constexpr DWORD kWaitReleaseRead = SYNCHRONIZE | SEMAPHORE_MODIFY_STATE | READ_CONTROL;
    EXPECT_EQ(kLockAccess, kWaitReleaseRead);
    // Rights are gathered per SID with |=, so several entries for one SID count as their sum, and
    // an entry for an unexpected SID shows up as an extra key.
    std::map<std::string, DWORD> granted;
    for (DWORD i = 0; i < dacl->AceCount; ++i) {
        ACE_HEADER* header = nullptr;
        ASSERT_TRUE(::GetAce(dacl, i, reinterpret_cast<void**>(&header)));
        // The cast below is valid only for this type of entry, and the sum of masks would mean
        // nothing if some entries denied rights.
        ASSERT_EQ(header->AceType, ACCESS_ALLOWED_ACE_TYPE);
        auto* ace = reinterpret_cast<ACCESS_ALLOWED_ACE*>(header);
        char* sid = nullptr;
        // SidStart is the first part of a SID stored inside the entry itself, so its address
        // serves as the SID pointer.
        ASSERT_TRUE(::ConvertSidToStringSidA(&ace->SidStart, &sid));
        granted[sid] |= ace->Mask;
        ::LocalFree(sid);
    }
    // Everyone waits, releases and reads; OWNER RIGHTS takes from the maker the right to change
    // the DACL that an owner otherwise always has.
    EXPECT_EQ(granted, (std::map<std::string, DWORD>{{"S-1-1-0", kWaitReleaseRead},
                                                     {"S-1-3-4", kWaitReleaseRead}}));
    ::LocalFree(descriptor);
    ::CloseHandle(object);
}

// A name someone made first with a DACL that lets nobody in: the lock is unavailable and says
// so, and is never taken quietly in the session's own namespace, where it would keep out nobody
// of another session.
TEST(WindowsReaderLock, ALockMadeUnusableIsAnErrorNotAFallback) {
    const std::string path = std::string(kReaderPath) + "-squatted";
    PSECURITY_DESCRIPTOR closed = nullptr;
    // "D:P" is a protected DACL without entries, which grants nothing to anyone. That is the
    // opposite of a null DACL, which would let everybody in.
    ASSERT_TRUE(::ConvertStringSecurityDescriptorToSecurityDescriptorW(L"D:P", SDDL_REVISION_1,
                                                                       &closed, nullptr));
    SECURITY_ATTRIBUTES attributes{};
    attributes.nLength = sizeof attributes;
    attributes.lpSecurityDescriptor = closed;
    const std::wstring name = win32::Widen(LockObjectName("Global\\", path));
    // The creator gets its handle in spite of the closed DACL, which is checked only when others
    // open the object. The handle stays open until the end of the test, as the name lasts only
    // while some handle refers to the object.
    const HANDLE squatter = ::CreateSemaphoreExW(&attributes, 1, 1, name.c_str(), 0, SYNCHRONIZE);
    ::LocalFree(closed);
    ASSERT_NE(squatter, nullptr) << ::GetLastError();

    const LockResult r = CreateSystemHidBus()->lock(path);
    EXPECT_EQ(r.lock, nullptr);
    // Other rather than Busy: nobody holds this lock, so waiting for a holder to let go would
    // never help.
    EXPECT_EQ(r.error, OpenErrorKind::Other);
    EXPECT_EQ(r.message.rfind("reader lock unavailable: " + path + ": ", 0), 0u) << r.message;
    const std::wstring local = win32::Widen(LockObjectName("Local\\", path));
    // No test locks this path elsewhere, so an object under the local name could come only from
    // the attempt above.
    EXPECT_EQ(::OpenSemaphoreW(SYNCHRONIZE, FALSE, local.c_str()), nullptr)
        << "the lock fell back to the session's namespace";
    ::CloseHandle(squatter);
}

// Only when both write values, the last two, are 0 does BoundedWrites put in 10 and 1000. Windows
// allows multiplier times bytes plus constant, so a 100-byte write then gets 100 * 10 + 1000 =
// 2000 ms. If either value is set, all five stay as asked.
TEST(WindowsSerialTimeouts, WritesNeverGoUnbounded) {
    struct Case {
        const char* what;
        CommTimeouts asked;
        CommTimeouts inForce;
    };
    const Case cases[] = {
        {"the link's read time-outs, no write limit",
         {kMaxDword, 0, 1000, 0, 0},
         {kMaxDword, 0, 1000, 10, 1000}},
        {"nothing at all (a freshly opened port)", {0, 0, 0, 0, 0}, {0, 0, 0, 10, 1000}},
        {"a constant of its own", {50, 0, 0, 0, 300}, {50, 0, 0, 0, 300}},
        {"a multiplier of its own", {50, 0, 0, 2, 0}, {50, 0, 0, 2, 0}},
        {"both", {1, 2, 3, 4, 5}, {1, 2, 3, 4, 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(BoundedWrites(c.asked), c.inForce);
    }
}

// A port that is no longer present is reported as gone whatever the code, and "device not
// connected" says so even while the name is still there. The system's text is kept in brackets.
TEST(WindowsSerialFailure, APortNoLongerThereSaysGone) {
    struct Case {
        std::uint32_t error;
        bool present;
        std::string text;
    };
    const Case cases[] = {
        {kErrorAccessDenied, true, "Access denied"},
        {ERROR_OPERATION_ABORTED, true, "Access denied"},
        // An unplugged USB adapter: its device name is gone, whatever the error.
        {kErrorAccessDenied, false, "port gone (Access denied)"},
        {kErrorGenFailure, false, "port gone (Access denied)"},
        {kErrorDeviceNotConnected, true, "port gone (Access denied)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.error << (c.present ? " present" : " absent"));
        EXPECT_EQ(SerialFailureText(c.error, "Access denied", c.present), c.text);
    }
    // With no text from the system the code stands in for it, in decimal, so the brackets are not
    // left empty.
    EXPECT_EQ(SerialFailureText(kErrorGenFailure, "", false), "port gone (error 31)");
}

TEST(WindowsSerialPort, APortIsThereWhileWindowsHasItsName) {
    // The test counts on no machine having a port with so high a number.
    EXPECT_FALSE(SerialPortPresent("COM219"));
    EXPECT_FALSE(SerialPortPresent("com219:"));
    // A name that cannot be looked up counts as present, so a failure on it is not put down to the
    // port having gone.
    EXPECT_TRUE(SerialPortPresent(R"(C:\not\a\port)")) << "only COM names can be asked about";
    // Every spelling of a port Windows has a device name for (wine's prefix has COM1 for the
    // build machine's first serial line).
    wchar_t target[512] = {};
    // A result of 0 means that Windows has no such device name. The skip leaves out only the
    // spellings below; the expectations above have already been checked.
    if (::QueryDosDeviceW(L"COM1", target, 512) == 0) GTEST_SKIP() << "no COM1 here";
    for (const char* name : {"COM1", "com1:", R"(\\.\COM1)"}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(SerialPortPresent(name));
    }
}

// A pipe stands in for the line: its other end closing makes ReadFile and WriteFile fail as an
// adapter pulled out does. Whether the port's name is still there decides the words.
TEST(WindowsSerialPort, AFailedReadIsTold) {
    for (const bool present : {true, false}) {
        SCOPED_TRACE(present ? "the port is still there" : "the port is gone");
        HANDLE readEnd = nullptr;
        HANDLE writeEnd = nullptr;
        ASSERT_TRUE(::CreatePipe(&readEnd, &writeEnd, nullptr, 0));
        std::vector<std::string> asked;
        // The presence check is passed in and records each name it is asked about, so the test can
        // choose the answer and also see when, and how often, the question is put.
        const auto port = WrapWindowsSerialHandle(readEnd, "COM7", [&](const std::string& name) {
            asked.push_back(name);
            return present;
        });
        DWORD written = 0;
        // Puts a byte in the pipe before the first read, which therefore succeeds without waiting
        // and shows that a good read leaves readFailed unset.
        ASSERT_TRUE(::WriteFile(writeEnd, "A", 1, &written, nullptr));
        std::uint8_t byte = 0;
        EXPECT_EQ(port->read({&byte, 1}), 1u);
        EXPECT_EQ(byte, 'A');
        EXPECT_FALSE(port->readFailed());
        EXPECT_TRUE(asked.empty()) << "presence is asked only after a failure";

        ::CloseHandle(writeEnd);
        EXPECT_EQ(port->read({&byte, 1}), 0u);
        EXPECT_TRUE(port->readFailed());
        EXPECT_EQ(asked, std::vector<std::string>{"COM7"});
        // Compares two truths: the text starts with "port gone (" exactly when the port was
        // reported absent, so one line covers both rounds of the loop.
        EXPECT_EQ(port->lastError().rfind("port gone (", 0) == 0, !present) << port->lastError();
        EXPECT_FALSE(port->lastError().empty());
    }
}

// The last case is a path that exists but is no serial port, which must not be called Gone: the
// name is there, it is only the wrong kind of thing.
TEST(WindowsSerialPort, FailedOpensSayWhichKind) {
    test_support::TempDir dir;
    const std::string plainFile = dir.Write("not-a-port", "x");
    struct Case {
        std::string name;
        OpenErrorKind kind;
    };
    const Case cases[] = {
        {"COM219", OpenErrorKind::Gone},
        {dir.Path("missing"), OpenErrorKind::Gone},
        {plainFile, OpenErrorKind::Other},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new port for each case, so the error kind and text cannot be left over from the case
        // before.
        const auto port = CreateSystemSerialPort();
        EXPECT_FALSE(port->open(c.name));
        EXPECT_FALSE(port->isOpen());
        EXPECT_EQ(port->openError(), c.kind) << port->lastError();
        EXPECT_EQ(port->lastError().rfind(c.name, 0), 0u) << port->lastError();
    }
}

// Calls on a port that was never opened must report failure and leave the caller's data as it was.
// The time-outs and the byte start with values other than 0, so that clearing them would show.
TEST(WindowsSerialPort, AClosedPortRefusesEverything) {
    const auto port = CreateSystemSerialPort();
    CommTimeouts timeouts{1, 2, 3, 4, 5};
    const CommTimeouts before = timeouts;
    std::uint8_t byte = 0x5A;
    EXPECT_FALSE(port->setupQueues(4096, 4096));
    EXPECT_FALSE(port->getTimeouts(timeouts));
    EXPECT_EQ(timeouts, before);
    EXPECT_FALSE(port->setTimeouts(timeouts));
    EXPECT_FALSE(port->purge(kPurgeAll));
    EXPECT_EQ(port->write({&byte, 1}), 0u);
    EXPECT_EQ(port->read({&byte, 1}), 0u);
    EXPECT_EQ(byte, 0x5A);
    port->close();  // a closed port is left alone
    EXPECT_FALSE(port->isOpen());
}

}  // namespace
}  // namespace orvane::platform
