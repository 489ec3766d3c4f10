// The Windows HID device's requests: each waited for at most a second, then cancelled and
// waited for until the OS gives its buffer back; a failure is "gone" when the interface is no
// longer present. wine has no reader that never completes a transfer or is pulled out
// mid-request, so a scripted HidIo plays them (time passes only in the script: no test waits);
// wine's own virtual mouse and keyboard then carry real requests through the system's calls.
#include <windows.h>
// After windows.h, which they need.
#include <hidclass.h>
#include <setupapi.h>
#include <winioctl.h>

extern "C" {
#include <hidsdi.h>
}

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "link/hid_exchange.h"
#include "platform/windows/hid_bus_windows.h"
#include "platform/windows/hid_io_windows.h"
#include "platform/windows/hid_support_windows.h"
#include "platform/windows/hotplug_windows.h"
#include "platform/windows/win32_text.h"

namespace orvane::platform {
namespace {

using windows::kCancelWaitMs;
using windows::kReportWaitMs;

// NTSTATUS values an OVERLAPPED carries (ntstatus.h); GetOverlappedResult turns them into Win32
// errors as it does for the OS's own requests.
constexpr ULONG_PTR kStatusSuccess = 0;
constexpr ULONG_PTR kStatusPending = 0x103;
constexpr ULONG_PTR kStatusCancelled = 0xC0000120;     // ERROR_OPERATION_ABORTED
constexpr ULONG_PTR kStatusUnsuccessful = 0xC0000001;  // ERROR_GEN_FAILURE

constexpr const char* kPath =
    R"(\\?\hid#vid_1209&pid_1009#7&1&0&0000#{4d1e55b2-f16f-11cf-88cb-001111000030})";

// How the scripted device takes one request.
enum class Takes {
    AtOnce,         // completes inside DeviceIoControl
    WithinTheWait,  // pending, completes while the backend waits its second
    Never,          // pending until cancelled, then comes back cancelled at once
    NeverAtAll,     // pending, and not even a cancel brings it back
    Refused,        // fails inside DeviceIoControl with `error`
    FailsLater,     // pending, then completes with a general failure within the wait
};

struct Step {
    Step(Takes how = Takes::Refused, DWORD refusal = 0) : takes(how), error(refusal) {}

    Takes takes;
    DWORD error;
    std::vector<std::uint8_t> reply;  // what a completed fetch writes
};

// A device behind the table: every request takes the next step of `steps`.
class ScriptedHidIo final : public windows::HidIo {
public:
    std::deque<Step> steps;
    bool present = true;

    // What the backend did.
    std::vector<DWORD> codes;
    std::vector<std::vector<std::uint8_t>> inputs;
    std::vector<DWORD> outputSizes;
    std::vector<DWORD> waits;
    std::vector<bool> cancelledTheRequestItWaitsFor;
    int presenceAsked = 0;

    // Any handle the device may close.
    HANDLE Open(const std::wstring&, DWORD, DWORD) override {
        return ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    }

    BOOL Control(HANDLE, DWORD code, void* input, DWORD inputSize, void* output, DWORD outputSize,
                 OVERLAPPED* overlapped) override {
        codes.push_back(code);
        const auto* in = static_cast<const std::uint8_t*>(input);
        inputs.emplace_back(in, in + (input != nullptr ? inputSize : 0));
        outputSizes.push_back(output != nullptr ? outputSize : 0);
        step_ = steps.empty() ? Step(Takes::Refused, ERROR_GEN_FAILURE) : steps.front();
        if (!steps.empty()) steps.pop_front();
        request_ = overlapped;
        output_ = static_cast<std::uint8_t*>(output);
        outputSize_ = outputSize;
        switch (step_.takes) {
            case Takes::AtOnce: Complete(kStatusSuccess); return TRUE;
            case Takes::Refused: ::SetLastError(step_.error); return FALSE;
            default:
                overlapped->Internal = kStatusPending;
                ::SetLastError(ERROR_IO_PENDING);
                return FALSE;
        }
    }

    DWORD Wait(HANDLE event, DWORD milliseconds) override {
        waits.push_back(milliseconds);
        if (request_ != nullptr && request_->Internal == kStatusPending) {
            if (step_.takes == Takes::WithinTheWait) Complete(kStatusSuccess);
            if (step_.takes == Takes::FailsLater) Complete(kStatusUnsuccessful);
        }
        // Time passes only here: a wait ends at once, done or timed out.
        return ::WaitForSingleObject(event, 0);
    }

    BOOL Cancel(HANDLE, OVERLAPPED* overlapped) override {
        cancelledTheRequestItWaitsFor.push_back(overlapped == request_);
        if (step_.takes == Takes::Never && request_->Internal == kStatusPending) {
            request_->Internal = kStatusCancelled;
            request_->InternalHigh = 0;
            ::SetEvent(request_->hEvent);
        }
        return TRUE;
    }

    bool Present(const std::string& path) override {
        ++presenceAsked;
        return present && path == kPath;
    }

    // The abandoned request's buffer, which must stay writable for ever.
    void CompleteAbandonedRequest() {
        step_.reply.assign(outputSize_, 0x77);
        Complete(kStatusSuccess);
    }

private:
    void Complete(ULONG_PTR status) {
        const std::size_t n = std::min<std::size_t>(step_.reply.size(), outputSize_);
        if (status == kStatusSuccess && output_ != nullptr) {
            std::copy_n(step_.reply.begin(), n, output_);
        }
        request_->Internal = status;
        request_->InternalHigh = status == kStatusSuccess ? n : 0;
        ::SetEvent(request_->hEvent);
    }

    Step step_;
    OVERLAPPED* request_ = nullptr;
    std::uint8_t* output_ = nullptr;
    DWORD outputSize_ = 0;
};

struct Fixture {
    std::shared_ptr<ScriptedHidIo> io = std::make_shared<ScriptedHidIo>();
    std::unique_ptr<HidBus> bus =
        CreateWindowsHidBus(io, std::make_shared<windows::NotificationApi>());
    std::unique_ptr<HidDevice> device;

    Fixture() {
        OpenResult opened = bus->open(kPath);
        device = std::move(opened.device);
    }
};

std::array<std::uint8_t, kReportSize> Numbered(std::uint8_t first) {
    std::array<std::uint8_t, kReportSize> report{};
    for (std::size_t i = 0; i < report.size(); ++i)
        report[i] = static_cast<std::uint8_t>(first + i);
    report[0] = 0;
    return report;
}

struct RequestCase {
    const char* what;
    Step step;
    bool present;
    bool done;
    ReportFailure failure;     // when not done
    std::vector<DWORD> waits;  // as the backend asked for them
    std::size_t cancels;
};

const std::vector<RequestCase>& RequestCases() {
    static const std::vector<RequestCase> cases = {
        {"completed at once", {Takes::AtOnce}, true, true, {}, {}, 0},
        {"completed within the second", {Takes::WithinTheWait}, true, true, {}, {kReportWaitMs}, 0},
        {"never completed: cancelled, its buffer waited for",
         {Takes::Never},
         true,
         false,
         ReportFailure::NoAnswer,
         {kReportWaitMs, kCancelWaitMs},
         1},
        {"never completed, and unplugged meanwhile",
         {Takes::Never},
         false,
         false,
         ReportFailure::Gone,
         {kReportWaitMs, kCancelWaitMs},
         1},
        {"refused by a device that is still there",
         {Takes::Refused, ERROR_GEN_FAILURE},
         true,
         false,
         ReportFailure::Refused,
         {},
         0},
        {"failed later by a device that is still there",
         {Takes::FailsLater},
         true,
         false,
         ReportFailure::Refused,
         {kReportWaitMs},
         0},
        // Around a surprise removal requests fail with errors a present device gives too.
        {"access denied while being removed",
         {Takes::Refused, ERROR_ACCESS_DENIED},
         false,
         false,
         ReportFailure::Gone,
         {},
         0},
        {"general failure while being removed",
         {Takes::FailsLater},
         false,
         false,
         ReportFailure::Gone,
         {kReportWaitMs},
         0},
        {"not connected",
         {Takes::Refused, ERROR_DEVICE_NOT_CONNECTED},
         true,
         false,
         ReportFailure::Gone,
         {},
         0},
    };
    return cases;
}

TEST(WindowsHidRequests, AnOutputReportIsSentWithinASecondOrCancelled) {
    for (const RequestCase& c : RequestCases()) {
        SCOPED_TRACE(c.what);
        Fixture f;
        ASSERT_NE(f.device, nullptr);
        f.io->steps = {c.step};
        f.io->present = c.present;
        const auto report = Numbered(0x10);

        EXPECT_EQ(f.device->setOutputReport(report), c.done);
        ASSERT_EQ(f.io->codes, std::vector<DWORD>{IOCTL_HID_SET_OUTPUT_REPORT});
        EXPECT_EQ(f.io->inputs[0], std::vector<std::uint8_t>(report.begin(), report.end()));
        EXPECT_EQ(f.io->outputSizes[0], 0u);
        EXPECT_EQ(f.io->waits, c.waits);
        EXPECT_EQ(f.io->cancelledTheRequestItWaitsFor, std::vector<bool>(c.cancels, true));
        if (!c.done) {
            EXPECT_EQ(f.device->lastReportFailure(), c.failure);
        }
        // Presence is asked only to explain a failure.
        EXPECT_EQ(f.io->presenceAsked, c.done ? 0 : 1);
    }
}

TEST(WindowsHidRequests, AnInputReportIsFetchedWithinASecondOrCancelled) {
    for (const RequestCase& c : RequestCases()) {
        SCOPED_TRACE(c.what);
        Fixture f;
        ASSERT_NE(f.device, nullptr);
        Step step = c.step;
        step.reply = {0x00, 0x00, 0x05, 0x00, 0xE2, 0x00, 0xE7};  // shorter than a report
        f.io->steps = {step};
        f.io->present = c.present;
        auto report = Numbered(0x40);  // report ID 0 asked for; the rest must not survive

        EXPECT_EQ(f.device->getInputReport(report), c.done);
        ASSERT_EQ(f.io->codes, std::vector<DWORD>{IOCTL_HID_GET_INPUT_REPORT});
        EXPECT_TRUE(f.io->inputs[0].empty());
        EXPECT_EQ(f.io->outputSizes[0], kReportSize);
        EXPECT_EQ(f.io->waits, c.waits);
        EXPECT_EQ(f.io->cancelledTheRequestItWaitsFor, std::vector<bool>(c.cancels, true));
        if (c.done) {
            std::array<std::uint8_t, kReportSize> expected{};
            std::copy(step.reply.begin(), step.reply.end(), expected.begin());
            EXPECT_EQ(report, expected);
        } else {
            EXPECT_EQ(f.device->lastReportFailure(), c.failure);
        }
    }
}

// The core's reason for a reader that never completes a transfer, on either side of an exchange.
TEST(WindowsHidRequests, AReaderThatNeverCompletesATransferGivesNoAnswer) {
    const std::vector<std::pair<const char*, std::deque<Step>>> cases = {
        {"the request is never taken", {{Takes::Never}}},
        {"the answer never comes", {{Takes::AtOnce}, {Takes::Never}}},
    };
    for (const auto& [what, steps] : cases) {
        SCOPED_TRACE(what);
        Fixture f;
        ASSERT_NE(f.device, nullptr);
        f.io->steps = steps;
        link::CommandBuffer buffer{0xF1};
        std::uint32_t length = 1;
        link::LinkFailure why;
        EXPECT_EQ(link::HidExchange(f.device.get(), buffer, length, &why), link::kExchangeFailed);
        EXPECT_EQ(why.reason, link::FailureReason::NoAnswer);
    }
}

// A request that not even a cancel brings back keeps its buffer for ever, and the device asks
// nothing more of a reader that holds a request: every later one fails at once.
TEST(WindowsHidRequests, ARequestThatNeverComesBackIsAbandonedWithItsBuffer) {
    Fixture f;
    ASSERT_NE(f.device, nullptr);
    f.io->steps = {{Takes::NeverAtAll}, {Takes::AtOnce}};
    auto report = Numbered(0x40);
    EXPECT_FALSE(f.device->getInputReport(report));
    EXPECT_EQ(f.device->lastReportFailure(), ReportFailure::NoAnswer);
    EXPECT_EQ(f.io->waits, (std::vector<DWORD>{kReportWaitMs, kCancelWaitMs}));

    EXPECT_FALSE(f.device->setOutputReport(Numbered(0x10)));
    EXPECT_FALSE(f.device->getInputReport(report));
    EXPECT_EQ(f.io->codes.size(), 1u) << "a request was sent to a device that holds one";
    EXPECT_EQ(f.device->lastReportFailure(), ReportFailure::NoAnswer);
    f.device.reset();
    // The OS finishing the request late writes into memory that is still the request's.
    f.io->CompleteAbandonedRequest();
}

TEST(WindowsHidRequests, OpenFailuresAskWhetherTheInterfaceIsStillThere) {
    class Refusing final : public windows::HidIo {
    public:
        DWORD error = 0;
        bool present = true;
        HANDLE Open(const std::wstring&, DWORD, DWORD flags) override {
            overlapped = (flags & FILE_FLAG_OVERLAPPED) != 0;
            ::SetLastError(error);
            return INVALID_HANDLE_VALUE;
        }
        bool Present(const std::string&) override { return present; }
        bool overlapped = false;
    };
    struct Case {
        DWORD error;
        bool present;
        OpenErrorKind kind;
    };
    const Case cases[] = {
        {ERROR_GEN_FAILURE, true, OpenErrorKind::Other},
        {ERROR_GEN_FAILURE, false, OpenErrorKind::Gone},
        {ERROR_ACCESS_DENIED, true, OpenErrorKind::PermissionDenied},
        {ERROR_ACCESS_DENIED, false, OpenErrorKind::Gone},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.error << (c.present ? " present" : " absent"));
        const auto io = std::make_shared<Refusing>();
        io->error = c.error;
        io->present = c.present;
        const OpenResult r =
            CreateWindowsHidBus(io, std::make_shared<windows::NotificationApi>())->open(kPath);
        EXPECT_TRUE(io->overlapped) << "a device's handle must be open for overlapped I/O";
        EXPECT_EQ(r.device, nullptr);
        EXPECT_EQ(r.error, c.kind) << r.message;
    }
}

// --- wine's own HID devices, through the system's calls ------------------------------------

// Every present interface with the product string hid.dll reads for it.
std::vector<std::pair<std::string, std::u16string>> NamedInterfaces() {
    std::vector<std::pair<std::string, std::u16string>> named;
    for (const std::string& path : windows::PresentInterfacePaths()) {
        const std::wstring wide = win32::Widen(path);
        const HANDLE handle = ::CreateFileW(wide.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                            nullptr, OPEN_EXISTING, 0, nullptr);
        if (handle == INVALID_HANDLE_VALUE) continue;
        wchar_t text[128] = {};
        if (::HidD_GetProductString(handle, text, sizeof text - sizeof(wchar_t))) {
            named.emplace_back(path, std::u16string(text, text + wcslen(text)));
        }
        ::CloseHandle(handle);
    }
    return named;
}

TEST(WindowsHidRequests, TheProductStringRequestReadsWhatHidDllReads) {
    const auto named = NamedInterfaces();
    if (named.empty()) GTEST_SKIP() << "no HID interface with a product string here";
    const auto bus = CreateWindowsHidBus();
    for (const auto& [path, name] : named) {
        SCOPED_TRACE(path);
        const OpenResult opened = bus->open(path);
        ASSERT_NE(opened.device, nullptr) << opened.message;
        EXPECT_EQ(opened.device->productString(), name);
        EXPECT_TRUE(windows::HidIo().Present(path));
    }
    EXPECT_FALSE(windows::HidIo().Present(kPath));
}

// wine lets a program open its virtual mouse and keyboard for reading and writing (Windows keeps
// them for itself): real requests through the system's calls, on an overlapped handle. They
// answer an input report fetch, and refuse an output report, which they have none of.
TEST(WindowsHidRequests, WinesDevicesAnswerFetchesAndRefuseOutputReports) {
    const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
    if (ntdll == nullptr || ::GetProcAddress(ntdll, "wine_get_version") == nullptr) {
        GTEST_SKIP() << "not under wine";
    }
    const auto named = NamedInterfaces();
    ASSERT_FALSE(named.empty());
    const auto bus = CreateWindowsHidBus();
    for (const auto& [path, name] : named) {
        SCOPED_TRACE(path);
        const OpenResult opened = bus->open(path);
        ASSERT_NE(opened.device, nullptr) << opened.message;
        std::array<std::uint8_t, kReportSize> report{};
        report.fill(0x5A);
        report[0] = 0;
        EXPECT_TRUE(opened.device->getInputReport(report));
        EXPECT_EQ(report[0], 0);
        EXPECT_FALSE(opened.device->setOutputReport(report));
        EXPECT_EQ(opened.device->lastReportFailure(), ReportFailure::Refused);
    }
}

}  // namespace
}  // namespace orvane::platform
