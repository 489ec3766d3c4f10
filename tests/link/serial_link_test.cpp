// The serial link, over a real pseudo-terminal: the slave side is the port CxComm opens by
// name, a peer thread on the master side plays the reader. The lifecycle rules (what is
// called on the port, in which order) are checked against a recording fake port.
#include "link/serial_link.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <numeric>
#include <string>
#include <thread>
#include <vector>

#include "platform/system.h"
#include "test_support.h"

namespace orvane::link {
namespace {

using namespace std::chrono_literals;
using platform::CommTimeouts;
using platform::kMaxDword;
using test_support::Bytes;
using Clock = std::chrono::steady_clock;

// Checks serial exchanges at three levels: whole exchanges through SerialExchange and CxComm, the
// calls CxComm makes on its port, and the system port used directly. An exchange test starts a
// Peer thread on the master side, runs the exchange on the test thread, then joins the peer and
// compares the result, length, buffer, request frame and port timeouts. The lifecycle tests swap
// in RecordingPort and compare its list of calls exactly, so both the order and the number of
// calls matter there. Buffers are prefilled with kFill so that a write outside the expected
// payload shows up in the comparison.
constexpr std::uint8_t kFill = 0xEE;

// The multiplier comes last here although it sits between the other two in the port's model:
// Timeouts(0, 100, 10) means no interval, 10 ms for each byte asked and 100 ms on top. The write
// limits keep their CommTimeouts defaults, so comparing with a port's timeouts checks those too.
CommTimeouts Timeouts(std::uint32_t interval, std::uint32_t totalConstant,
                      std::uint32_t totalMultiplier = 0) {
    CommTimeouts t;
    t.ReadIntervalTimeout = interval;
    t.ReadTotalTimeoutMultiplier = totalMultiplier;
    t.ReadTotalTimeoutConstant = totalConstant;
    return t;
}

// A pseudo-terminal pair in raw mode. The test keeps a slave descriptor of its own so the
// master never sees a hang-up between two opens of the port.
class PseudoTerminal {
public:
    // A constructor cannot use the ASSERT macros, which return from the function, so it reports
    // with ADD_FAILURE and returns by hand. After an early return slave_ is still -1 and the name
    // is empty.
    PseudoTerminal() {
        // O_NOCTTY keeps the terminal from becoming the controlling terminal of the test process.
        master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) {
            ADD_FAILURE() << "no pseudo-terminal";
            return;
        }
        char name[128] = {};
        if (::ptsname_r(master_, name, sizeof name) != 0) {
            ADD_FAILURE() << "no slave name";
            return;
        }
        slaveName_ = name;
        slave_ = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
        // Without raw mode, echo would send the peer's replies back to the master, and canonical
        // input would hold bytes back until a line end.
        termios tio{};
        ::tcgetattr(slave_, &tio);
        ::cfmakeraw(&tio);
        ::tcsetattr(slave_, TCSANOW, &tio);
    }
    ~PseudoTerminal() {
        if (slave_ >= 0) ::close(slave_);
        if (master_ >= 0) ::close(master_);
    }
    PseudoTerminal(const PseudoTerminal&) = delete;
    PseudoTerminal& operator=(const PseudoTerminal&) = delete;

    const std::string& slaveName() const { return slaveName_; }
    int slave() const { return slave_; }

    // Up to `count` bytes the port wrote, waiting at most `wait` for each.
    Bytes Read(std::size_t count, std::chrono::milliseconds wait = 2000ms) const {
        Bytes out;
        while (out.size() < count) {
            pollfd p{master_, POLLIN, 0};
            // The wait starts again for each chunk, so it limits the silence and not the whole
            // read. A time-out and a poll error both end the loop, and the caller gets what has
            // come so far.
            if (::poll(&p, 1, static_cast<int>(wait.count())) <= 0) break;
            std::uint8_t chunk[512];
            // Asking for no more than is still missing leaves later bytes on the master for the
            // next Read, which ReadFrame relies on.
            const ssize_t n =
                ::read(master_, chunk, std::min(sizeof chunk, count - out.size()));
            if (n <= 0) break;
            out.insert(out.end(), chunk, chunk + n);
        }
        return out;
    }
    // One request frame: the length byte, then as many bytes as it announces.
    Bytes ReadFrame() const {
        Bytes frame = Read(1);
        if (frame.empty()) return frame;
        // For 0x02 0xF1 0xF3 the first byte asks for two more, the payload byte and the checksum.
        // If fewer arrive, the frame comes back short and the comparison in the test fails.
        const Bytes rest = Read(frame[0]);
        frame.insert(frame.end(), rest.begin(), rest.end());
        return frame;
    }
    // True when the port writes nothing within `wait`.
    bool Quiet(std::chrono::milliseconds wait = 100ms) const {
        pollfd p{master_, POLLIN, 0};
        return ::poll(&p, 1, static_cast<int>(wait.count())) == 0;
    }
    void Write(const Bytes& bytes) const {
        // The single write must take all the bytes; a short count is a failure and is not retried.
        // ASSERT_EQ returns only from this function, so the calling test goes on.
        ASSERT_EQ(::write(master_, bytes.data(), bytes.size()),
                  static_cast<ssize_t>(bytes.size()));
    }
    // The line goes away, as a USB-serial adapter pulled out does.
    void Hangup() {
        ::close(master_);
        // Marks the descriptor as gone so that the destructor does not close the same number a
        // second time.
        master_ = -1;
    }
    // Blocks until bytes written on the master side are readable on the slave side.
    void AwaitSlaveInput() const {
        // Poll only looks, so the bytes are still there for the port's own read.
        pollfd p{slave_, POLLIN, 0};
        ASSERT_EQ(::poll(&p, 1, 2000), 1);
    }

private:
    int master_ = -1;
    int slave_ = -1;
    std::string slaveName_;
};

// The reader's side of one exchange: take the request frame, answer with `reply`, and after
// `pause` send `later` (nothing when empty).
struct PeerScript {
    Bytes reply;
    // Has an effect only when `later` is not empty.
    std::chrono::milliseconds pause{0};
    Bytes later;
};

PeerScript Reply(Bytes reply) {
    PeerScript script;
    script.reply = std::move(reply);
    return script;
}

// Runs one PeerScript on its own thread, since SerialExchange blocks the test thread while it
// waits for the answer. The thread keeps a reference to the pseudo-terminal, which must outlive
// the Peer.
class Peer {
public:
    Peer(const PseudoTerminal& pty, PeerScript script)
        : thread_([this, &pty, script = std::move(script)] {
              // The reply waits for the whole request frame. If no request comes, ReadFrame gives
              // up after its wait with an empty frame and the scripted reply is sent all the same.
              frame_ = pty.ReadFrame();
              if (!script.reply.empty()) pty.Write(script.reply);
              if (!script.later.empty()) {
                  std::this_thread::sleep_for(script.pause);
                  pty.Write(script.later);
              }
          }) {}
    // Destroying a std::thread that is still joinable ends the program, so the join must also
    // happen when nobody asked for the frame.
    ~Peer() { Join(); }
    Peer(const Peer&) = delete;
    Peer& operator=(const Peer&) = delete;

    // The request frame the peer received; waits for the peer to finish.
    const Bytes& Frame() {
        // The join comes before the access because the thread writes frame_ without a lock. A
        // second call finds the thread no longer joinable and returns at once.
        Join();
        return frame_;
    }

private:
    void Join() {
        if (thread_.joinable()) thread_.join();
    }
    // Must stay declared before thread_: members are built in this order, and the thread may write
    // the frame as soon as it starts.
    Bytes frame_;
    std::thread thread_;
};

struct Outcome {
    int result = -1;
    std::uint32_t length = 0;
    CommandBuffer buffer{};
    Bytes frame;
    Clock::duration took{};
};

// Puts the request at the start and leaves kFill behind it. The copy has no bounds check, so the
// request must fit into a CommandBuffer.
CommandBuffer FilledBuffer(const Bytes& request) {
    CommandBuffer buffer;
    buffer.fill(kFill);
    std::copy(request.begin(), request.end(), buffer.begin());
    return buffer;
}

class SerialLinkTest : public testing::Test {
protected:
    // The name has to be set before the open, and the open has to succeed before SetupPort. A
    // fatal failure here keeps the test body from running.
    void SetUp() override {
        comm_.SetPortName(pty_.slaveName());
        ASSERT_EQ(comm_.OpenPort(), 1) << comm_.Port().lastError();
        ASSERT_EQ(comm_.SetupPort(), 1);
    }

    // Runs one exchange against a scripted peer. The length goes in as the request size and comes
    // back as whatever SerialExchange left in it.
    Outcome Exchange(const Bytes& request, PeerScript script) {
        Outcome out;
        out.buffer = FilledBuffer(request);
        out.length = static_cast<std::uint32_t>(request.size());
        // The peer has to be running before the exchange starts, because nothing else would answer
        // while this thread is blocked.
        Peer peer(pty_, std::move(script));
        const auto start = Clock::now();
        out.result = SerialExchange(comm_, out.buffer, out.length);
        out.took = Clock::now() - start;
        // Joins the peer after the time was taken, so a scripted pause does not count in `took`.
        // It also means that all `later` bytes have been written when the test goes on.
        out.frame = peer.Frame();
        return out;
    }

    // Asks the port itself, while comm_.Timeouts() gives the record CxComm keeps; the tests
    // compare both to show that they agree.
    CommTimeouts PortTimeouts() {
        CommTimeouts t;
        EXPECT_TRUE(comm_.Port().getTimeouts(t));
        return t;
    }

    // Declared before comm_ so that it is destroyed after it: the port is closed while its
    // terminal still exists.
    PseudoTerminal pty_;
    CxComm comm_{platform::CreateSystemSerialPort()};
};

// --- Request frames --------------------------------------------------------------------

struct FrameCase {
    const char* name;
    Bytes request;
    Bytes frame;
};

// Gives 0, 1, 2 and so on, so a lost or shifted byte is noticed. Counting(253) ends at 252, short
// of the wrap at 256.
Bytes Counting(std::size_t n) {
    Bytes b(n);
    std::iota(b.begin(), b.end(), std::uint8_t{0});
    return b;
}

Bytes LongestFrame() {
    // 0xFE is 254: 253 payload bytes and the checksum, without the length byte itself. The whole
    // frame is 255 bytes long.
    Bytes frame{0xFE};
    const Bytes payload = Counting(253);
    frame.insert(frame.end(), payload.begin(), payload.end());
    // 0xFE ^ (0 ^ 1 ^ ... ^ 252): XOR of 0..4k+0 is 4k+0, so 0..252 gives 252 = 0xFC.
    frame.push_back(0xFE ^ 0xFC);
    return frame;
}

TEST_F(SerialLinkTest, RequestFramesCarryLengthPayloadAndXorChecksum) {
    // The checksum covers the length byte too: an empty request has length 1 and checksum 0x01,
    // and for 0x12 0x34 it is 0x03 ^ 0x12 ^ 0x34 = 0x25.
    const FrameCase cases[] = {
        {"ReadIdent", {0xF1}, {0x02, 0xF1, 0xF3}},
        {"empty request", {}, {0x01, 0x01}},
        {"two bytes", {0x12, 0x34}, {0x03, 0x12, 0x34, 0x03 ^ 0x12 ^ 0x34}},
        {"253 bytes", Counting(253), LongestFrame()},
    };
    for (const FrameCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The shortest reply that is accepted. Its length byte counts itself and the reserved
        // byte, so 2 means no payload and the length comes back as 0.
        const Outcome out = Exchange(c.request, Reply({0x02, 0x00}));
        EXPECT_EQ(out.frame, c.frame);
        EXPECT_EQ(out.result, kExchangeOk);
        EXPECT_EQ(out.length, 0u);
    }
}

// --- Responses -------------------------------------------------------------------------

struct ResponseCase {
    const char* name;
    Bytes reply;
    int result;
    Bytes payload;  // what buffer[0..] holds afterwards (success only)
};

TEST_F(SerialLinkTest, ResponsesAreUnpackedOrRefused) {
    // Unlike in a request, the length byte of a response counts itself and the reserved byte, so
    // the payload is that value less 2: 0x05 gives three bytes and 0xFF gives 253. Values 0 and 1
    // cannot cover those two bytes and are refused.
    const ResponseCase cases[] = {
        {"three payload bytes", {0x05, 0x00, 0x41, 0x42, 0x43}, kExchangeOk, {0x41, 0x42, 0x43}},
        {"reserved byte ignored, trailing bytes ignored",
         {0x04, 0x99, 0x41, 0x42, 0x77, 0x88, 0x99},
         kExchangeOk,
         {0x41, 0x42}},
        {"empty payload", {0x02, 0x00}, kExchangeOk, {}},
        {"length byte 0", {0x00, 0x00, 0x41}, kExchangeFailed, {}},
        {"length byte 1", {0x01, 0x00, 0x41}, kExchangeFailed, {}},
        {"lone length byte", {0x05}, kExchangeFailed, {}},
        {"ends before the length byte says", {0x06, 0x00, 0x41, 0x42}, kExchangeFailed, {}},
        {"longest payload", [] {
             Bytes r{0xFF, 0x00};
             const Bytes p = Counting(253);
             r.insert(r.end(), p.begin(), p.end());
             return r;
         }(),
         kExchangeOk, Counting(253)},
    };
    const Bytes request{0xF1, 0x20};
    // The cases share one open port, so each also depends on the one before leaving no stray bytes
    // behind.
    for (const ResponseCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome out = Exchange(request, Reply(c.reply));
        EXPECT_EQ(out.result, c.result);
        // A refused response must leave the request and its length as they were. A good one
        // overwrites only as many bytes as its payload has: after an empty payload 0xF1 0x20 still
        // stand at the start, with length 0.
        CommandBuffer expected = FilledBuffer(request);
        std::uint32_t expectedLength = static_cast<std::uint32_t>(request.size());
        if (c.result == kExchangeOk) {
            std::copy(c.payload.begin(), c.payload.end(), expected.begin());
            expectedLength = static_cast<std::uint32_t>(c.payload.size());
        }
        EXPECT_EQ(out.length, expectedLength);
        EXPECT_EQ(out.buffer, expected);
        // Whatever was received, a byte arrived: the port is left at the next-byte wait.
        EXPECT_EQ(comm_.Timeouts(), Timeouts(kMaxDword, 50));
        EXPECT_EQ(PortTimeouts(), Timeouts(kMaxDword, 50));
    }
}

TEST_F(SerialLinkTest, BytesAfterTheFrameAreDrainedSoTheNextExchangeIsClean) {
    Bytes noisy{0x03, 0x00, 0x41};
    // The frame ends after three bytes, so 597 bytes of noise follow. Any left on the port would
    // come ahead of the second reply and be taken for its start.
    noisy.resize(600, 0x5A);
    const Outcome first = Exchange({0xF1}, Reply(noisy));
    EXPECT_EQ(first.result, kExchangeOk);
    EXPECT_EQ(first.length, 1u);
    EXPECT_EQ(first.buffer[0], 0x41);

    const Outcome second = Exchange({0xF2}, Reply({0x04, 0x00, 0x51, 0x52}));
    EXPECT_EQ(second.frame, (Bytes{0x02, 0xF2, 0xF0}));
    EXPECT_EQ(second.result, kExchangeOk);
    EXPECT_EQ(second.length, 2u);
    EXPECT_EQ(second.buffer[0], 0x51);
    EXPECT_EQ(second.buffer[1], 0x52);
}

TEST_F(SerialLinkTest, NoAnswerWithinTheFirstByteWaitFails) {
    // The empty script still takes the request frame but sends nothing back.
    const Outcome out = Exchange({0xF1}, {});
    EXPECT_EQ(out.frame, (Bytes{0x02, 0xF1, 0xF3}));
    EXPECT_EQ(out.result, kExchangeFailed);
    EXPECT_EQ(out.length, 1u);
    EXPECT_EQ(out.buffer, FilledBuffer({0xF1}));
    // The first-byte wait is 1000 ms; the lower bound leaves some room for timer inaccuracy and
    // the upper one for a busy machine.
    EXPECT_GE(out.took, 900ms);
    EXPECT_LT(out.took, 3s);
    // Nothing came: the first-byte wait stays in force.
    EXPECT_EQ(comm_.Timeouts(), Timeouts(kMaxDword, 1000));
    EXPECT_EQ(PortTimeouts(), Timeouts(kMaxDword, 1000));
}

TEST_F(SerialLinkTest, AGapOfTheNextByteWaitEndsTheResponse) {
    // If the 300 ms gap did not end the response, the later bytes would complete the frame.
    const Outcome out = Exchange(
        {0xF1}, {.reply = {0x06, 0x00, 0x41, 0x42}, .pause = 300ms, .later = {0x43, 0x44}});
    // The length byte announces six bytes but only four come before the gap, which at 300 ms is
    // far longer than the 50 ms next-byte wait.
    EXPECT_EQ(out.result, kExchangeFailed);
    EXPECT_EQ(out.buffer, FilledBuffer({0xF1}));
    EXPECT_EQ(out.length, 1u);

    // The later bytes are still waiting on the port, untouched by the exchange.
    ASSERT_TRUE(comm_.Port().setTimeouts(Timeouts(0, 2000)));
    std::array<std::uint8_t, 2> rest{};
    // Exchange has joined the peer, so both bytes are already written. The read ends as soon as it
    // has the two it asked for, without using up its 2000 ms.
    EXPECT_EQ(comm_.Port().read(rest), 2u);
    EXPECT_EQ(rest, (std::array<std::uint8_t, 2>{0x43, 0x44}));
}

TEST_F(SerialLinkTest, ReadResponseStopsAt1024Bytes) {
    // ReadResponse is called here without SerialExchange, so the test sets the first-byte and
    // next-byte waits itself.
    ASSERT_EQ(comm_.SetReadTimeouts(1000, 50), 1);
    pty_.Write(Bytes(1100, 0x33));
    std::array<std::uint8_t, kSerialReceiveBufferSize> receive{};
    EXPECT_EQ(comm_.ReadResponse(receive), kSerialReceiveBufferSize);

    // The rest stays on the port: a 50 ms gap after the last of it ends this read.
    ASSERT_TRUE(comm_.Port().setTimeouts(Timeouts(50, 1000)));
    std::array<std::uint8_t, 100> rest{};
    // 1100 sent less 1024 taken leaves 76. Asking for 100 makes sure that extra bytes would be
    // seen as well.
    EXPECT_EQ(comm_.Port().read(rest), 76u);
}

TEST(SerialLinkPortName, KeepsAtMost63Bytes) {
    CxComm comm(platform::CreateSystemSerialPort());
    EXPECT_EQ(comm.PortName(), "");
    // The long name is cut without an error, and the short one set after it replaces it
    // completely, with no rest of the old name behind it.
    comm.SetPortName(std::string(100, 'x'));
    EXPECT_EQ(comm.PortName(), std::string(63, 'x'));
    comm.SetPortName("/dev/ttyS0");
    EXPECT_EQ(comm.PortName(), "/dev/ttyS0");
}

TEST(SerialLinkOpen, NonexistentPortStaysClosed) {
    CxComm comm(platform::CreateSystemSerialPort());
    comm.SetPortName("/dev/orvane-no-such-port");
    EXPECT_EQ(comm.OpenPort(), 0);
    EXPECT_FALSE(comm.IsOpen());
    EXPECT_EQ(comm.SetupPort(), 0);
}

// --- Lifecycle, against a recording port -----------------------------------------------

// Records every call as text; `failing` names the one call that reports failure.
class RecordingPort : public platform::SerialPort {
public:
    // Keeps a reference to the caller's list, which must outlive the port because closing it still
    // adds entries. An empty `failing` matches no call, so nothing is made to fail.
    explicit RecordingPort(std::vector<std::string>& calls, std::string failing = {})
        : calls_(calls), failing_(std::move(failing)) {}

    bool open(const std::string& name) override {
        calls_.push_back("open " + name);
        open_ = failing_ != "open";
        return open_;
    }
    platform::OpenErrorKind openError() const override {
        return open_ ? platform::OpenErrorKind::None : platform::OpenErrorKind::Other;
    }
    // The queries isOpen, openError, readFailed and lastError add no entry, so code may ask them
    // freely without changing the expected lists.
    bool isOpen() const override { return open_; }
    void close() override {
        calls_.push_back("close");
        open_ = false;
    }
    bool setupQueues(std::uint32_t in, std::uint32_t out) override {
        calls_.push_back("setupQueues " + std::to_string(in) + " " + std::to_string(out));
        return ok("setupQueues");
    }
    bool getTimeouts(CommTimeouts& out) override {
        // The entry is added before the outcome is decided, so a refused call is in the list too.
        calls_.push_back("getTimeouts");
        if (!ok("getTimeouts")) return false;
        out = timeouts_;
        return true;
    }
    bool setTimeouts(const CommTimeouts& t) override {
        calls_.push_back("setTimeouts " + std::to_string(t.ReadIntervalTimeout) + "/" +
                         std::to_string(t.ReadTotalTimeoutMultiplier) + "/" +
                         std::to_string(t.ReadTotalTimeoutConstant) + "/" +
                         std::to_string(t.WriteTotalTimeoutMultiplier) + "/" +
                         std::to_string(t.WriteTotalTimeoutConstant));
        // A refused call keeps the earlier timeouts, which getTimeouts then goes on reporting.
        if (!ok("setTimeouts")) return false;
        timeouts_ = t;
        return true;
    }
    bool purge(std::uint32_t flags) override {
        calls_.push_back("purge " + std::to_string(flags));
        return ok("purge");
    }
    std::size_t write(std::span<const std::uint8_t> bytes) override {
        calls_.push_back("write " + std::to_string(bytes.size()));
        return open_ ? bytes.size() : 0;
    }
    // Finds nothing every time. Whether that counts as a time-out or an error is decided by
    // readFailed alone.
    std::size_t read(std::span<std::uint8_t>) override {
        calls_.push_back("read");
        return 0;
    }
    bool readFailed() const override { return failing_ == "read"; }
    std::string lastError() const override { return "recorded"; }

private:
    // A closed port refuses as well, whatever call was named as failing.
    bool ok(const std::string& call) const { return open_ && failing_ != call; }

    std::vector<std::string>& calls_;
    std::string failing_;
    bool open_ = false;
    CommTimeouts timeouts_{};
};

using Calls = std::vector<std::string>;

struct RecordedComm {
    explicit RecordedComm(std::string failing = {})
        : comm(std::make_unique<RecordingPort>(calls, std::move(failing))) {
        comm.SetPortName("COM");
    }
    // Declared before comm so that it is still alive when the destructor of comm closes the port
    // and records that.
    Calls calls;
    CxComm comm;
};

TEST(SerialLinkLifecycle, ClosePortOnAClosedPortDoesNothing) {
    RecordedComm r;
    r.comm.ClosePort();
    EXPECT_TRUE(r.calls.empty());
}

TEST(SerialLinkLifecycle, OpenPortOnAnOpenPortPurgesAndClosesItFirst) {
    RecordedComm r;
    ASSERT_EQ(r.comm.OpenPort(), 1);
    // Drops the entries of the first open, so the list holds only what the second one does.
    r.calls.clear();
    EXPECT_EQ(r.comm.OpenPort(), 1);
    EXPECT_EQ(r.calls, (Calls{"purge 15", "close", "open COM"}));
}

TEST(SerialLinkLifecycle, DestructorClosesAnOpenPort) {
    // Lives outside the block below, so the calls made by the destructor can be read after comm is
    // gone.
    Calls calls;
    {
        CxComm comm(std::make_unique<RecordingPort>(calls));
        comm.SetPortName("COM");
        ASSERT_EQ(comm.OpenPort(), 1);
        calls.clear();
    }
    EXPECT_EQ(calls, (Calls{"purge 15", "close"}));
}

TEST(SerialLinkLifecycle, SetupPortOnAClosedPortFailsWithoutTouchingIt) {
    RecordedComm r;
    EXPECT_EQ(r.comm.SetupPort(), 0);
    EXPECT_TRUE(r.calls.empty());
}

TEST(SerialLinkLifecycle, SetupPortStopsAtTheFirstFailingStepAndLeavesThePortOpen) {
    const Calls steps{"setupQueues 4096 4096", "getTimeouts",
                      "setTimeouts 4294967295/0/200/0/0", "purge 15"};
    // Entry i makes step i fail; the empty string at the end fails none and stands for the full
    // run.
    const char* failing[] = {"setupQueues", "getTimeouts", "setTimeouts", "purge", ""};
    for (std::size_t i = 0; i < std::size(failing); ++i) {
        SCOPED_TRACE(failing[i]);
        RecordedComm r(failing[i]);
        ASSERT_EQ(r.comm.OpenPort(), 1);
        r.calls.clear();
        const bool allSucceed = i == steps.size();
        EXPECT_EQ(r.comm.SetupPort(), allSucceed ? 1 : 0);
        // The failing call is itself recorded, hence i + 1: a failing getTimeouts (i = 1) leaves
        // two entries. The full run has i = 4 and is held to the four steps.
        const auto made = static_cast<std::ptrdiff_t>(std::min(i + 1, steps.size()));
        const Calls expected(steps.begin(), steps.begin() + made);
        EXPECT_EQ(r.calls, expected);
        EXPECT_TRUE(r.comm.IsOpen());
    }
}

TEST(SerialLinkLifecycle, RefusedExchangesTouchNeitherPortNorBuffer) {
    struct Case {
        const char* name;
        bool open;
        std::uint32_t length;
    };
    // 253 bytes is the longest request accepted above, so 254 is the first one refused. With
    // 0xFFFFFFFF, adding even 1 in 32 bits wraps to 0, so a limit check made after such a sum
    // would let it through.
    const Case cases[] = {
        {"port closed", false, 1},
        {"port closed, empty request", false, 0},
        {"254-byte request", true, 254},
        {"oversized length", true, 0xFFFFFFFF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordedComm r;
        if (c.open) {
            ASSERT_EQ(r.comm.OpenPort(), 1);
            ASSERT_EQ(r.comm.SetupPort(), 1);
        }
        r.calls.clear();
        const CommTimeouts record = r.comm.Timeouts();
        CommandBuffer buffer;
        buffer.fill(kFill);
        std::uint32_t length = c.length;
        const auto start = Clock::now();
        EXPECT_EQ(SerialExchange(r.comm, buffer, length), kExchangeFailed);
        // Well below the 1000 ms first-byte wait, so the refusal cannot have waited for an answer.
        EXPECT_LT(Clock::now() - start, 500ms);
        EXPECT_EQ(length, c.length);
        EXPECT_EQ(buffer, FilledBuffer({}));
        EXPECT_TRUE(r.calls.empty());
        EXPECT_EQ(r.comm.Timeouts(), record);
    }
}

TEST(SerialLinkLifecycle, ExchangeSetsWaitsWritesOnceThenReadsOneByteAtATime) {
    RecordedComm r;
    ASSERT_EQ(r.comm.OpenPort(), 1);
    r.calls.clear();
    CommandBuffer buffer = FilledBuffer({0xF1});
    std::uint32_t length = 1;
    EXPECT_EQ(SerialExchange(r.comm, buffer, length), kExchangeFailed);
    // The three bytes written are length, 0xF1 and checksum. Before the write the interval is 50
    // ms; for the read it becomes the maximum, which lets a read return with the first bytes that
    // arrive. The fake's empty read ends the exchange, so the wait is never shortened for a next
    // byte.
    EXPECT_EQ(r.calls, (Calls{"getTimeouts", "setTimeouts 50/0/1000/0/0", "write 3",
                              "getTimeouts", "setTimeouts 4294967295/0/1000/0/0", "read"}));
}

// A read that failed (an adapter pulled out, say) is a serial port error in the port's words; a
// read that only found nothing within the wait is no answer.
TEST(SerialLinkLifecycle, AFailedReadIsAPortErrorNotNoAnswer) {
    struct Case {
        const char* failing;
        FailureReason reason;
        const char* detail;
    };
    // Both cases read zero bytes and differ only in readFailed. The detail is the port name,
    // followed by the port's lastError text when the read failed.
    const Case cases[] = {
        {"", FailureReason::NoAnswer, "COM"},
        {"read", FailureReason::SerialPortError, "COM: recorded"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.failing);
        RecordedComm r(c.failing);
        ASSERT_EQ(r.comm.OpenPort(), 1);
        CommandBuffer buffer = FilledBuffer({0xF1});
        std::uint32_t length = 1;
        LinkFailure why;
        EXPECT_EQ(SerialExchange(r.comm, buffer, length, &why), kExchangeFailed);
        EXPECT_EQ(why.reason, c.reason);
        EXPECT_EQ(why.detail, c.detail);
        EXPECT_EQ(buffer, FilledBuffer({0xF1}));
    }
}

// --- The POSIX port itself -------------------------------------------------------------

class PosixSerialPortTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(port_->open(pty_.slaveName())) << port_->lastError(); }

    PseudoTerminal pty_;
    std::unique_ptr<platform::SerialPort> port_ = platform::CreateSystemSerialPort();
};

TEST_F(PosixSerialPortTest, OpensRaw8N1AndKeepsTheBaudRate) {
    // The fixture has already opened the port; it is closed so that the settings below are in
    // place before the open under test.
    port_->close();
    termios before{};
    ASSERT_EQ(::tcgetattr(pty_.slave(), &before), 0);
    // Settings belong to the terminal and not to a descriptor, so those made through the test's
    // own slave descriptor are what the port finds when it opens.
    before.c_lflag |= ICANON | ECHO;
    // CSIZE is a field of several bits and has to be cleared before CS7 is put in, or the old size
    // bits would mix with the new ones.
    before.c_cflag = (before.c_cflag & ~CSIZE) | CS7 | PARENB;
    ::cfsetispeed(&before, B9600);
    ::cfsetospeed(&before, B9600);
    ASSERT_EQ(::tcsetattr(pty_.slave(), TCSANOW, &before), 0);

    ASSERT_TRUE(port_->open(pty_.slaveName()));
    termios after{};
    ASSERT_EQ(::tcgetattr(pty_.slave(), &after), 0);
    EXPECT_EQ(after.c_lflag & (ICANON | ECHO | ISIG), 0u);
    EXPECT_EQ(after.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    EXPECT_EQ(after.c_cflag & (PARENB | CSTOPB), 0u);
    EXPECT_EQ(after.c_cflag & (CLOCAL | CREAD), static_cast<tcflag_t>(CLOCAL | CREAD));
    EXPECT_EQ(::cfgetospeed(&after), static_cast<speed_t>(B9600));
}

TEST_F(PosixSerialPortTest, OpenIsExclusiveUntilClosed) {
    // The test's own slave descriptor was opened earlier and does not get in the way; only the
    // fixture's port keeps the second one out.
    auto other = platform::CreateSystemSerialPort();
    EXPECT_FALSE(other->open(pty_.slaveName()));
    EXPECT_FALSE(other->lastError().empty());
    port_->close();
    EXPECT_TRUE(other->open(pty_.slaveName())) << other->lastError();
}

TEST(PosixSerialPort, OpenFailuresSayWhy) {
    auto port = platform::CreateSystemSerialPort();
    EXPECT_FALSE(port->open("/dev/orvane-no-such-port"));
    EXPECT_NE(port->lastError().find("No such file or directory"), std::string::npos)
        << port->lastError();
    EXPECT_FALSE(port->open("/dev/null"));  // not a terminal
    EXPECT_FALSE(port->isOpen());
}

TEST(PosixSerialPort, AClosedPortRefusesEverything) {
    auto port = platform::CreateSystemSerialPort();
    // Three different values, so that a refused getTimeouts that still wrote to its argument would
    // be noticed.
    CommTimeouts t = Timeouts(7, 8, 9);
    EXPECT_FALSE(port->getTimeouts(t));
    EXPECT_EQ(t, Timeouts(7, 8, 9));
    EXPECT_FALSE(port->setTimeouts(t));
    EXPECT_FALSE(port->setupQueues(4096, 4096));
    EXPECT_FALSE(port->purge(platform::kPurgeAll));
    const Bytes bytes{1, 2, 3};
    EXPECT_EQ(port->write(bytes), 0u);
    std::array<std::uint8_t, 4> in{};
    EXPECT_EQ(port->read(in), 0u);
}

TEST_F(PosixSerialPortTest, ReadHonoursTheTimeoutModel) {
    struct Case {
        const char* name;
        CommTimeouts timeouts;
        Bytes sent;           // by the peer before the read starts
        std::size_t asked;
        std::size_t got;
        std::chrono::milliseconds atLeast;
    };
    // The lower bounds lie 10 ms under the nominal waits. In the multiplier case five bytes are
    // asked for, so the total is 10 * 5 + 100 = 150 ms and the bound is 140 ms.
    const Case cases[] = {
        {"interval MAXDWORD, no totals: at once with nothing", Timeouts(kMaxDword, 0), {}, 4, 0,
         0ms},
        {"interval MAXDWORD, total: first bytes end it", Timeouts(kMaxDword, 2000), {1, 2}, 4, 2,
         0ms},
        {"interval MAXDWORD, total: none within it", Timeouts(kMaxDword, 150), {}, 4, 0, 140ms},
        {"total = multiplier * asked + constant", Timeouts(0, 100, 10), {1, 2}, 5, 2, 140ms},
        {"interval gap ends a read with no total", Timeouts(60, 0), {1, 2, 3}, 10, 3, 50ms},
        {"all asked bytes end it early", Timeouts(0, 2000), {1, 2, 3}, 3, 3, 0ms},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(port_->setTimeouts(c.timeouts));
        if (!c.sent.empty()) {
            pty_.Write(c.sent);
            // Makes sure the bytes are there before the clock starts; otherwise a read that
            // returns at once could miss them.
            pty_.AwaitSlaveInput();
        }
        Bytes in(c.asked);
        const auto start = Clock::now();
        EXPECT_EQ(port_->read(in), c.got);
        const auto took = Clock::now() - start;
        EXPECT_GE(took, c.atLeast);
        // Less than the 2000 ms total of two of the cases, which shows that those reads ended
        // early and did not run out their time.
        EXPECT_LT(took, 1500ms);
        EXPECT_TRUE(std::equal(c.sent.begin(), c.sent.end(), in.begin()));
    }
}

// A port whose line went away fails its reads: an error, not a silent reader.
TEST_F(PosixSerialPortTest, AReadAfterTheLineWentAwayHasFailed) {
    ASSERT_TRUE(port_->setTimeouts(Timeouts(kMaxDword, 200)));
    Bytes in(1);
    // A plain time-out comes first, to show that zero bytes alone do not set readFailed.
    EXPECT_EQ(port_->read(in), 0u);
    EXPECT_FALSE(port_->readFailed()) << "a time-out is no failure";
    pty_.Hangup();
    EXPECT_EQ(port_->read(in), 0u);
    EXPECT_TRUE(port_->readFailed());
    EXPECT_FALSE(port_->lastError().empty());
}

// A total wait of multiplier * bytes asked overflows the clock's nanoseconds for large
// multipliers and buffers; the port must treat it as a very long wait, not misbehave.
TEST_F(PosixSerialPortTest, HugeTotalWaitsAreJustLong) {
    const Bytes sent(4096, 0x5A);
    pty_.Write(sent);
    pty_.AwaitSlaveInput();
    // 4294967295 ms for each of 4096 bytes is about 1.8e19 ns, more than the 9.2e18 a signed
    // 64-bit count can hold.
    ASSERT_TRUE(port_->setTimeouts(Timeouts(0, kMaxDword, kMaxDword)));
    Bytes in(sent.size());
    std::size_t got = 0;
    while (got < in.size()) {
        const std::size_t n = port_->read(std::span<std::uint8_t>(in).subspan(got));
        // Reads may come back short, so the loop adds them up. Zero bytes with input waiting would
        // mean that the huge wait had turned into none, and the assertion also keeps the loop from
        // running forever.
        ASSERT_GT(n, 0u);
        got += n;
    }
    EXPECT_EQ(in, sent);

    CommTimeouts writeLimit;
    writeLimit.WriteTotalTimeoutMultiplier = kMaxDword;
    writeLimit.WriteTotalTimeoutConstant = kMaxDword;
    ASSERT_TRUE(port_->setTimeouts(writeLimit));
    // Nobody reads the master until this write has returned, so the data must fit into the
    // terminal's queue; with a limit this long, a larger block would hang the test.
    EXPECT_EQ(port_->write(sent), sent.size());
    EXPECT_EQ(pty_.Read(sent.size()), sent);
}

TEST_F(PosixSerialPortTest, PurgeDiscardsPendingInput) {
    pty_.Write({1, 2, 3});
    // Without this wait the bytes could arrive after the purge and be found by the read.
    pty_.AwaitSlaveInput();
    ASSERT_TRUE(port_->purge(platform::kPurgeAll));
    // With the maximum interval and no total a read returns at once with what is there, so zero
    // bytes shows that the queue is empty.
    ASSERT_TRUE(port_->setTimeouts(Timeouts(kMaxDword, 0)));
    std::array<std::uint8_t, 3> in{};
    EXPECT_EQ(port_->read(in), 0u);
}

TEST_F(PosixSerialPortTest, WriteDeliversEverythingPastAFullQueue) {
    // More than a pty holds at once: the write must wait for the peer to drain it.
    Bytes out(64 * 1024);
    std::iota(out.begin(), out.end(), std::uint8_t{0});
    Bytes received;
    // Reading has to happen on another thread, because the write below cannot finish until someone
    // empties the queue.
    std::thread peer([&] { received = pty_.Read(out.size()); });
    EXPECT_EQ(port_->write(out), out.size());
    // The thread fills `received` without a lock, so it may be compared only after the join.
    peer.join();
    EXPECT_EQ(received, out);
}

}  // namespace
}  // namespace orvane::link
