// orvane-uhid-reader: a virtual Tolvo reader in the Linux kernel's HID stack, through /dev/uhid.
//
// The kernel gives the device a real hidraw node, so hidapi, orvane-cli and the window reach it
// exactly as they reach a reader on USB. The protocol is the emulator's VirtualReader; this
// program only carries reports between uhid and it:
//   UHID_OUTPUT (65 bytes, report ID 0 first)  -> RequestAssembler -> VirtualReader::Handle
//   UHID_GET_REPORT (input report 0)           <- 65-byte reply built by EncodeResponse
// Keyboard-like companions (--keyboard PID) present a boot keyboard collection, which a
// configuration tool must not list as a reader.
//
// Timing (--timing): "timing start S.NNNNNNNNN" when the kernel starts the reader's HID device
// (its hidraw node is made right after) and "timing first-request S.NNNNNNNNN" when the first
// request is complete, on stderr, both on CLOCK_MONOTONIC, to measure how soon a program
// watching for readers reaches a new one; on exit "timing last-request S.NNNNNNNNN N", the
// latest request's time and the count of requests, for the cost of one exchange. The program
// then runs at real-time priority (where it may), so it takes each event from the kernel as it
// comes, ahead of the programs it measures: on a single processor a start logged late would
// hide part of the time a program took.
//
// Typing (--type TEXT): the reader also gets its keyboard interface, a boot keyboard with the
// reader's own vendor and product ID whose physical path names the same device
// ("orvane-uhid-PID/input1" beside the reader's "orvane-uhid-PID/input0", as two interfaces of
// one USB device are). It types TEXT as a US keyboard does (emulator/key_typing.h), one key
// stroke every key interval the reader holds (SetKeyInterval; 20 ms before), each key held as
// the emulator's readers hold it (--hold MS, --overlap: each key let go right after the next one
// is pressed), on SIGUSR2 or --type-at MS after the start, and logs "typed N keys at interval I ms,
// first press S.NNNNNNNNN" (CLOCK_MONOTONIC) on stderr. Other keyboards (--keyboard) are devices of
// their own, whatever their product ID.
//
// Faults for tests: --stop-after N falls silent after N requests, --delay MS answers every
// fetch MS milliseconds late, --vanish-at N unplugs the reader when request N arrives.
//
// What the reader holds is printed on SIGUSR1 and on exit (SIGTERM, SIGINT), one item a line:
//   interval <decimal>|none
//   requests <count>
//   stored <count of writes>
//   write <hex of the data after E4>      (one line per stored write, in order)
//   pending <count of writes>             (writes after the latest ScriptBegin, not closed)
//   end
#include <fcntl.h>
#include <linux/uhid.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/hex.h"
#include "emulator/key_typing.h"
#include "emulator/virtual_reader.h"
#include "link/hid_frame.h"

namespace {

using orvane::link::Report;
using orvane::link::RequestAssembler;

constexpr std::uint16_t kVendorId = 0x1209;
constexpr std::uint16_t kReaderProductId = 0x1009;
constexpr std::uint16_t kDefaultKeyboardProductId = 0x100A;

// One vendor-defined application collection: 64-byte input and 64-byte output report, no
// report IDs (so every report travels as report 0).
constexpr std::uint8_t kReaderDescriptor[] = {
    0x06, 0x00, 0xFF,  // Usage Page (vendor-defined 0xFF00)
    0x09, 0x01,        // Usage (1)
    0xA1, 0x01,        // Collection (Application)
    0x15, 0x00,        //   Logical Minimum (0)
    0x26, 0xFF, 0x00,  //   Logical Maximum (255)
    0x75, 0x08,        //   Report Size (8)
    0x95, 0x40,        //   Report Count (64)
    0x09, 0x01,        //   Usage (1)
    0x81, 0x02,        //   Input (Data, Variable, Absolute)
    0x95, 0x40,        //   Report Count (64)
    0x09, 0x01,        //   Usage (1)
    0x91, 0x02,        //   Output (Data, Variable, Absolute)
    0xC0,              // End Collection
};

// A boot keyboard: Generic Desktop / Keyboard, modifiers, reserved byte, LEDs, six key codes.
constexpr std::uint8_t kKeyboardDescriptor[] = {
    0x05, 0x01, 0x09, 0x06, 0xA1, 0x01, 0x05, 0x07, 0x19, 0xE0, 0x29, 0xE7, 0x15, 0x00, 0x25, 0x01,
    0x75, 0x01, 0x95, 0x08, 0x81, 0x02, 0x95, 0x01, 0x75, 0x08, 0x81, 0x01, 0x95, 0x05, 0x75, 0x01,
    0x05, 0x08, 0x19, 0x01, 0x29, 0x05, 0x91, 0x02, 0x95, 0x01, 0x75, 0x03, 0x91, 0x01, 0x95, 0x06,
    0x75, 0x08, 0x15, 0x00, 0x25, 0x65, 0x05, 0x07, 0x19, 0x00, 0x29, 0x65, 0x81, 0x00, 0xC0,
};

struct Options {
    std::string name = "Tolvo Virtual Reader";
    long stopAfter = -1;  // answer this many requests, then fall silent; -1: never
    long delayMs = 0;     // each fetch is answered this late
    long vanishAt = -1;   // the reader is unplugged when this request (1-based) arrives; -1: never
    std::vector<std::uint16_t> keyboards;
    bool verbose = false;
    bool timing = false;
    std::string type;    // --type TEXT: the keyboard interface types it
    long typeAtMs = -1;  // --type-at MS: ... this long after the start; -1: on SIGUSR2
    orvane::emulator::TypingStyle style;  // --hold MS, --overlap
};

timespec Now() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return now;
}

void LogTime(const char* what, const timespec& at = Now(), const std::string& more = {}) {
    char line[128];
    const int n = std::snprintf(line, sizeof line, "orvane-uhid-reader: timing %s %lld.%09ld%s\n",
                                what, static_cast<long long>(at.tv_sec), at.tv_nsec, more.c_str());
    if (n > 0) [[maybe_unused]]
        const ssize_t w = ::write(STDERR_FILENO, line, static_cast<std::size_t>(n));
}

void Log(const std::string& text) {
    const std::string line = "orvane-uhid-reader: " + text + '\n';
    [[maybe_unused]] const ssize_t n = ::write(STDERR_FILENO, line.data(), line.size());
}

std::string Hex(std::span<const std::uint8_t> bytes) {
    return orvane::common::HexBytes(bytes, "", orvane::common::HexCase::Lower);
}

bool WriteEvent(int fd, const uhid_event& event) {
    const ssize_t n = ::write(fd, &event, sizeof event);
    if (n != static_cast<ssize_t>(sizeof event)) {
        Log(std::string("write to /dev/uhid failed: ") + std::strerror(errno));
        return false;
    }
    return true;
}

// Opens /dev/uhid and creates one device on it; -1 on failure (already reported).
int CreateDevice(const std::string& name, std::uint16_t productId,
                 std::span<const std::uint8_t> descriptor, const std::string& phys) {
    const int fd = ::open("/dev/uhid", O_RDWR | O_CLOEXEC);
    if (fd < 0) {
        Log(std::string("cannot open /dev/uhid: ") + std::strerror(errno));
        return -1;
    }
    uhid_event event{};
    event.type = UHID_CREATE2;
    uhid_create2_req& create = event.u.create2;
    std::snprintf(reinterpret_cast<char*>(create.name), sizeof create.name, "%s", name.c_str());
    std::snprintf(reinterpret_cast<char*>(create.phys), sizeof create.phys, "%s", phys.c_str());
    create.rd_size = static_cast<std::uint16_t>(descriptor.size());
    create.bus = BUS_USB;
    create.vendor = kVendorId;
    create.product = productId;
    create.version = 0x0100;
    std::memcpy(create.rd_data, descriptor.data(), descriptor.size());
    if (!WriteEvent(fd, event)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

class ReaderDevice {
public:
    ReaderDevice(int fd, const Options& options) : fd_(fd), options_(options) {
        // Until a request is answered, a fetch returns an empty frame (length field 0).
        pendingReply_.fill(0);
    }

    // True once --vanish-at has unplugged the reader.
    bool Gone() const { return gone_; }

    // With --timing: when the latest request was complete, and how many came.
    void LogLastRequest() const {
        if (options_.timing && !reader_.requests().empty()) {
            LogTime("last-request", lastRequest_, " " + std::to_string(reader_.requests().size()));
        }
    }

    // Handles one event from /dev/uhid; false when the device is gone.
    bool OnEvent() {
        uhid_event event{};
        const ssize_t n = ::read(fd_, &event, sizeof event);
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN) return true;
            Log(std::string("read from /dev/uhid failed: ") + std::strerror(errno));
            return false;
        }
        if (n == 0) return false;
        switch (event.type) {
            case UHID_OUTPUT: OnOutput(event.u.output); break;
            case UHID_GET_REPORT: OnGetReport(event.u.get_report); break;
            case UHID_START:
                if (options_.timing) LogTime("start");
                break;
            case UHID_SET_REPORT: {
                // The reader has no feature or settable reports.
                uhid_event reply{};
                reply.type = UHID_SET_REPORT_REPLY;
                reply.u.set_report_reply.id = event.u.set_report.id;
                reply.u.set_report_reply.err = EIO;
                WriteEvent(fd_, reply);
                break;
            }
            default: break;  // start, stop, open, close
        }
        return true;
    }

    // The key interval the reader holds, as its keyboard types with it.
    long KeyIntervalMs() const {
        const std::optional<std::uint8_t> held = reader_.keyInterval();
        return (held ? orvane::config::KeyInterval(*held) : orvane::emulator::kDefaultKeyInterval)
            .duration()
            .count();
    }

    void PrintState(std::FILE* out) const {
        std::string text;
        const auto interval = reader_.keyInterval();
        text += "interval " + (interval ? std::to_string(*interval) : std::string("none")) + '\n';
        text += "requests " + std::to_string(reader_.requests().size()) + '\n';
        text += "stored " + std::to_string(reader_.storedScript().size()) + '\n';
        for (const auto& write : reader_.storedScript()) text += "write " + Hex(write) + '\n';
        text += "pending " + std::to_string(reader_.pendingScript().size()) + '\n';
        text += "end\n";
        std::fputs(text.c_str(), out);
        std::fflush(out);
    }

private:
    bool Silent() const {
        return options_.stopAfter >= 0 &&
               reader_.requests().size() >= static_cast<std::size_t>(options_.stopAfter);
    }

    void OnOutput(const uhid_output_req& output) {
        if (output.rtype != UHID_OUTPUT_REPORT) return;
        if (Silent()) {
            if (options_.verbose) Log("silent: output report dropped");
            return;
        }
        // hidraw hands over what the writer wrote: report ID 0 and 64 data bytes. Anything
        // else is not what a USB reader would receive, so it is dropped, loudly.
        if (output.size != orvane::platform::kReportSize || output.data[0] != 0x00) {
            Log("output report of " + std::to_string(output.size) + " bytes (report ID " +
                std::to_string(output.size > 0 ? output.data[0] : 0) + ") dropped");
            assembler_.Reset();
            return;
        }
        Report report{};
        std::memcpy(report.data(), output.data, report.size());
        switch (assembler_.Feed(report)) {
            case RequestAssembler::State::NeedMore: break;
            case RequestAssembler::State::Invalid: Log("invalid request frame dropped"); break;
            case RequestAssembler::State::Complete: {
                if (options_.vanishAt >= 0 &&
                    reader_.requests().size() + 1 >= static_cast<std::size_t>(options_.vanishAt)) {
                    // Pulled out as the request arrives: it never reaches the reader. The time is
                    // the clock /proc/uptime reads, so a test can tell how long the host took to
                    // notice.
                    timespec now{};
                    ::clock_gettime(CLOCK_BOOTTIME, &now);
                    char uptime[32];
                    std::snprintf(uptime, sizeof uptime, "%lld.%03ld",
                                  static_cast<long long>(now.tv_sec), now.tv_nsec / 1'000'000);
                    Log("vanishing at request " + std::to_string(reader_.requests().size() + 1) +
                        ", uptime " + uptime);
                    uhid_event destroy{};
                    destroy.type = UHID_DESTROY;
                    WriteEvent(fd_, destroy);
                    gone_ = true;
                    return;
                }
                if (options_.timing) {
                    lastRequest_ = Now();
                    if (reader_.requests().empty()) LogTime("first-request", lastRequest_);
                }
                const std::vector<std::uint8_t> response = reader_.Handle(assembler_.payload());
                if (options_.verbose) {
                    Log("request " + Hex(assembler_.payload()) + " -> response " + Hex(response));
                }
                if (!orvane::link::EncodeResponse(response, pendingReply_)) {
                    Log("response too long for one report: " + Hex(response));
                    pendingReply_.fill(0);
                }
                break;
            }
        }
    }

    void OnGetReport(const uhid_get_report_req& request) {
        uhid_event reply{};
        reply.type = UHID_GET_REPORT_REPLY;
        reply.u.get_report_reply.id = request.id;
        if (request.rtype != UHID_INPUT_REPORT || request.rnum != 0) {
            reply.u.get_report_reply.err = EIO;
            WriteEvent(fd_, reply);
            return;
        }
        // A silent reader leaves the fetch unanswered; the kernel gives up on it (EIO).
        if (Silent() && finalAnswerSent_) {
            if (options_.verbose) Log("silent: input report fetch left unanswered");
            return;
        }
        // The response to the request that made the reader fall silent is still delivered.
        finalAnswerSent_ = Silent();
        if (options_.delayMs > 0) ::usleep(static_cast<useconds_t>(options_.delayMs) * 1000);
        // Reply like USB hardware: the report ID 0, then the 64 report bytes.
        reply.u.get_report_reply.err = 0;
        reply.u.get_report_reply.size = static_cast<std::uint16_t>(pendingReply_.size());
        std::memcpy(reply.u.get_report_reply.data, pendingReply_.data(), pendingReply_.size());
        WriteEvent(fd_, reply);
    }

    int fd_;
    const Options& options_;
    orvane::emulator::VirtualReader reader_;
    RequestAssembler assembler_;
    Report pendingReply_{};
    bool finalAnswerSent_ = false;
    bool gone_ = false;
    timespec lastRequest_{};
};

timespec Later(timespec at, long ms) {
    at.tv_sec += ms / 1000;
    at.tv_nsec += (ms % 1000) * 1'000'000;
    if (at.tv_nsec >= 1'000'000'000) {
        at.tv_nsec -= 1'000'000'000;
        ++at.tv_sec;
    }
    return at;
}

bool Before(const timespec& a, const timespec& b) {
    return a.tv_sec < b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec < b.tv_nsec);
}

// The reader's keyboard interface: types a text one key stroke per interval as the emulator's
// readers do (emulator::TypeText, with its hold and overlap), each key event a boot keyboard
// report of the keys then held, on a schedule of absolute times so the intervals do not drift.
class TypingKeyboard {
public:
    TypingKeyboard(int fd, orvane::emulator::TypingStyle style) : fd_(fd), style_(style) {}

    void Start(const std::string& text, long intervalMs) {
        reports_.clear();
        keys_ = 0;
        for (const char character : text) keys_ += orvane::emulator::UsKeyFor(character) ? 1 : 0;
        const auto events =
            orvane::emulator::TypeText(text, {}, std::chrono::milliseconds(intervalMs), style_);
        Held held;
        for (const orvane::platform::KeyEvent& event : events) {
            held.Apply(event);
            const auto ns =
                std::chrono::duration_cast<std::chrono::nanoseconds>(event.time.time_since_epoch())
                    .count();
            reports_.push_back({ns, held.Report()});
        }
        next_ = 0;
        intervalMs_ = intervalMs;
        first_ = Now();
    }
    bool Typing() const { return next_ < reports_.size(); }
    // When the next report is due.
    timespec Due() const { return At(reports_[next_].offsetNs); }

    // Sends every report that is due.
    void Type() {
        while (Typing() && !Before(Now(), Due())) Send(reports_[next_++].report);
        if (!Typing() && !reports_.empty()) {
            char line[128];
            std::snprintf(line, sizeof line,
                          "typed %zu keys at interval %ld ms, first press %lld.%09ld", keys_,
                          intervalMs_, static_cast<long long>(first_.tv_sec), first_.tv_nsec);
            Log(line);
            reports_.clear();
        }
    }

private:
    using BootReport = std::array<std::uint8_t, 8>;

    // The keys held, as a boot keyboard reports them: shift in the modifier byte, up to six keys.
    struct Held {
        bool shift = false;
        std::vector<std::uint8_t> usages;
        void Apply(const orvane::platform::KeyEvent& event) {
            const bool down = event.action == orvane::platform::KeyEvent::Action::Press;
            if (event.code == orvane::emulator::kLeftShiftCode) {
                shift = down;
                return;
            }
            const std::uint8_t usage = UsageOf(event.code);
            std::erase(usages, usage);
            if (down && usages.size() < 6) usages.push_back(usage);
        }
        BootReport Report() const {
            BootReport report{};
            report[0] = shift ? orvane::emulator::kLeftShiftBit : 0;
            std::copy(usages.begin(), usages.end(), report.begin() + 2);
            return report;
        }
    };
    struct Scheduled {
        long long offsetNs;  // from the first press
        BootReport report;
    };

    // The HID usage of a key the US table has.
    static std::uint8_t UsageOf(std::uint16_t code) {
        for (int c = 1; c < 0x7F; ++c) {
            const auto key = orvane::emulator::UsKeyFor(static_cast<char>(c));
            if (key && key->code == code) return key->hidUsage;
        }
        return 0;
    }

    timespec At(long long offsetNs) const {
        timespec at = first_;
        const long long ns = at.tv_nsec + offsetNs % 1'000'000'000LL;
        at.tv_sec += static_cast<time_t>(offsetNs / 1'000'000'000LL + ns / 1'000'000'000LL);
        at.tv_nsec = static_cast<long>(ns % 1'000'000'000LL);
        return at;
    }

    void Send(const BootReport& report) {
        uhid_event event{};
        event.type = UHID_INPUT2;
        event.u.input2.size = static_cast<std::uint16_t>(report.size());
        std::memcpy(event.u.input2.data, report.data(), report.size());
        WriteEvent(fd_, event);
    }

    int fd_;
    orvane::emulator::TypingStyle style_;
    std::vector<Scheduled> reports_;
    std::size_t keys_ = 0;
    std::size_t next_ = 0;
    long intervalMs_ = 0;
    timespec first_{};
};

// Keyboards only need their events drained (LED output reports, start/open).
void DrainKeyboard(int fd) {
    uhid_event event{};
    if (::read(fd, &event, sizeof event) > 0 && event.type == UHID_GET_REPORT) {
        uhid_event reply{};
        reply.type = UHID_GET_REPORT_REPLY;
        reply.u.get_report_reply.id = event.u.get_report.id;
        reply.u.get_report_reply.err = EIO;
        WriteEvent(fd, reply);
    }
}

bool ParseNumber(std::string_view text, long& value, int base = 10) {
    if (base == 16 && (text.starts_with("0x") || text.starts_with("0X"))) text.remove_prefix(2);
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    return ec == std::errc{} && end == text.data() + text.size() && !text.empty() && value >= 0;
}

void Usage() {
    std::fputs(
        "usage: orvane-uhid-reader [--name NAME] [--stop-after N] [--delay MS] [--vanish-at N]\n"
        "                          [--keyboard PID]... [--type TEXT [--type-at MS] [--hold MS]\n"
        "                          [--overlap]] [--timing] [--verbose]\n"
        "  Creates a virtual reader (USB, product ID 0x1009) through /dev/uhid and answers it\n"
        "  until SIGTERM or SIGINT. SIGUSR1 and exit print what the reader holds on stdout.\n"
        "  --stop-after N   answer N requests, then leave every further one unanswered\n"
        "  --delay MS       answer every input report fetch MS milliseconds late\n"
        "  --vanish-at N    unplug the reader when request N arrives (it is not handled)\n"
        "  --keyboard PID   also create a boot keyboard with this product ID (hex)\n"
        "  --timing         log the device's start, its first and its last request\n"
        "                   (CLOCK_MONOTONIC), at real-time priority\n"
        "  --type TEXT      add the reader's keyboard interface; it types TEXT (\\n: Enter) at\n"
        "                   the reader's key interval on SIGUSR2\n"
        "  --type-at MS     ... or MS milliseconds after the start\n"
        "  --hold MS        hold each key MS milliseconds (default: half the interval, at\n"
        "                   most 5 ms)\n"
        "  --overlap        let go of each key only right after the next one is pressed\n",
        stderr);
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        const bool hasValue = i + 1 < argc;
        long value = 0;
        if (arg == "--name" && hasValue) {
            options.name = argv[++i];
        } else if (arg == "--stop-after" && hasValue && ParseNumber(argv[i + 1], value)) {
            options.stopAfter = value;
            ++i;
        } else if (arg == "--delay" && hasValue && ParseNumber(argv[i + 1], value)) {
            options.delayMs = value;
            ++i;
        } else if (arg == "--vanish-at" && hasValue && ParseNumber(argv[i + 1], value) &&
                   value >= 1) {
            options.vanishAt = value;
            ++i;
        } else if (arg == "--keyboard" && hasValue && ParseNumber(argv[i + 1], value, 16) &&
                   value <= 0xFFFF) {
            options.keyboards.push_back(static_cast<std::uint16_t>(value));
            ++i;
        } else if (arg == "--type" && hasValue) {
            options.type = argv[++i];
            // The shell hands "\n" over as two characters: Enter, as the reader types it.
            for (std::size_t at; (at = options.type.find("\\n")) != std::string::npos;) {
                options.type.replace(at, 2, "\n");
            }
        } else if (arg == "--type-at" && hasValue && ParseNumber(argv[i + 1], value)) {
            options.typeAtMs = value;
            ++i;
        } else if (arg == "--hold" && hasValue && ParseNumber(argv[i + 1], value) &&
                   value <= 1000) {
            options.style.hold = std::chrono::milliseconds(value);
            ++i;
        } else if (arg == "--overlap") {
            options.style.overlap = true;
        } else if (arg == "--verbose") {
            options.verbose = true;
        } else if (arg == "--timing") {
            options.timing = true;
        } else {
            Usage();
            return 2;
        }
    }
    if (options.keyboards.empty()) options.keyboards.push_back(kDefaultKeyboardProductId);

    if (options.timing) {
        sched_param priority{};
        priority.sched_priority = 50;
        if (::sched_setscheduler(0, SCHED_FIFO, &priority) != 0) {
            Log(std::string("timing without real-time priority: ") + std::strerror(errno));
        }
    }

    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGUSR1);
    sigaddset(&signals, SIGUSR2);
    sigprocmask(SIG_BLOCK, &signals, nullptr);
    const int signalFd = ::signalfd(-1, &signals, SFD_CLOEXEC);
    if (signalFd < 0) {
        Log(std::string("signalfd: ") + std::strerror(errno));
        return 1;
    }

    // Physical paths as a USB device's interfaces have them: the reader and its keyboard are
    // interfaces 0 and 1 of one device; every other keyboard is a device of its own.
    const std::string device = "orvane-uhid-" + std::to_string(::getpid());
    const int readerFd =
        CreateDevice(options.name, kReaderProductId, kReaderDescriptor, device + "/input0");
    if (readerFd < 0) return 1;
    std::vector<int> keyboardFds;
    for (std::size_t k = 0; k < options.keyboards.size(); ++k) {
        const int fd = CreateDevice("Virtual Keyboard", options.keyboards[k], kKeyboardDescriptor,
                                    device + "-kbd" + std::to_string(k) + "/input0");
        if (fd < 0) return 1;
        keyboardFds.push_back(fd);
    }
    int typingFd = -1;
    if (!options.type.empty()) {
        typingFd = CreateDevice(options.name + " Keyboard", kReaderProductId, kKeyboardDescriptor,
                                device + "/input1");
        if (typingFd < 0) return 1;
        keyboardFds.push_back(typingFd);
    }
    TypingKeyboard typing(typingFd, options.style);
    const timespec started = Now();
    bool typeAtPending = typingFd >= 0 && options.typeAtMs >= 0;

    ReaderDevice reader(readerFd, options);
    std::vector<pollfd> fds{{signalFd, POLLIN, 0}, {readerFd, POLLIN, 0}};
    for (const int fd : keyboardFds) fds.push_back({fd, POLLIN, 0});

    int status = 0;
    for (bool running = true; running;) {
        if (typeAtPending && !Before(Now(), Later(started, options.typeAtMs))) {
            typeAtPending = false;
            typing.Start(options.type, reader.KeyIntervalMs());
        }
        if (typing.Typing()) typing.Type();
        // Wake for the next key stroke, or for --type-at; otherwise only for events.
        timespec wait{};
        const timespec* limit = nullptr;
        if (typing.Typing() || typeAtPending) {
            const timespec due = typing.Typing() ? typing.Due() : Later(started, options.typeAtMs);
            const timespec now = Now();
            if (Before(now, due)) {
                long long ns = (static_cast<long long>(due.tv_sec) - now.tv_sec) * 1'000'000'000LL +
                               (due.tv_nsec - now.tv_nsec);
                wait.tv_sec = static_cast<time_t>(ns / 1'000'000'000LL);
                wait.tv_nsec = static_cast<long>(ns % 1'000'000'000LL);
            }
            limit = &wait;
        }
        if (::ppoll(fds.data(), fds.size(), limit, nullptr) < 0) {
            if (errno == EINTR) continue;
            Log(std::string("poll: ") + std::strerror(errno));
            status = 1;
            break;
        }
        if (fds[0].revents & POLLIN) {
            signalfd_siginfo info{};
            if (::read(signalFd, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
                if (info.ssi_signo == SIGUSR1) {
                    reader.PrintState(stdout);
                } else if (info.ssi_signo == SIGUSR2) {
                    if (typingFd >= 0) typing.Start(options.type, reader.KeyIntervalMs());
                } else {
                    running = false;
                }
            }
        }
        if (!reader.Gone() && (fds[1].revents & (POLLIN | POLLHUP | POLLERR))) {
            if (!reader.OnEvent()) {
                status = 1;
                running = false;
            }
            if (reader.Gone()) fds[1].fd = -1;  // poll() skips it from now on
        }
        for (std::size_t i = 2; i < fds.size(); ++i) {
            if (fds[i].revents & POLLIN) DrainKeyboard(fds[i].fd);
        }
    }

    reader.PrintState(stdout);
    reader.LogLastRequest();
    uhid_event destroy{};
    destroy.type = UHID_DESTROY;
    if (!reader.Gone()) WriteEvent(readerFd, destroy);
    ::close(readerFd);
    for (const int fd : keyboardFds) {
        WriteEvent(fd, destroy);
        ::close(fd);
    }
    return status;
}
