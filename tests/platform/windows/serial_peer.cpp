// orvane-serial-peer: a reader on a serial line, for orvane-cli.exe under wine. It opens a
// pseudo-terminal, links LINK (e.g. $WINEPREFIX/dosdevices/com5) to its slave side, so that
// wine's COM5 is this line, and answers every request frame as a reader does (the emulator's
// VirtualReader gives the answers). Every frame goes into the record, one per line: "> " and the
// request frame's bytes, "< " and the response frame's bytes, in hex. A request whose checksum
// is wrong is recorded with " BAD-CHECKSUM", one whose length byte is impossible with
// " BAD-LENGTH"; neither is answered. Bytes that come after the last answer are recorded with
// " AFTER-THE-LAST-ANSWER".
//
//   orvane-serial-peer --link LINK --record FILE --requests N [--timeout SECONDS]
//
// Ends once it has answered N requests and the port's user has closed the line (status 0), or
// when the time runs out (status 1). Built for the build machine by
// tests/platform/windows/end-to-end.sh.
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "emulator/virtual_reader.h"
#include "link/serial_frame.h"

namespace {

using orvane::link::DecodeSerialRequest;
using orvane::link::EncodeSerialResponse;
using orvane::link::kSerialResponseOverhead;
using orvane::link::SerialRequest;
using orvane::link::SerialRequestStatus;
using Bytes = std::vector<std::uint8_t>;
using Clock = std::chrono::steady_clock;

std::string Hex(const Bytes& bytes) {
    std::string text;
    char pair[4];
    for (const std::uint8_t b : bytes) {
        std::snprintf(pair, sizeof pair, text.empty() ? "%02X" : " %02X", b);
        text += pair;
    }
    return text;
}

int Usage() {
    std::fprintf(stderr,
                 "usage: orvane-serial-peer --link LINK --record FILE --requests N "
                 "[--timeout SECONDS]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::string link;
    std::string recordPath;
    long requests = -1;
    long timeoutSeconds = 60;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        if (option == "--link")
            link = argv[i + 1];
        else if (option == "--record")
            recordPath = argv[i + 1];
        else if (option == "--requests")
            requests = std::strtol(argv[i + 1], nullptr, 10);
        else if (option == "--timeout")
            timeoutSeconds = std::strtol(argv[i + 1], nullptr, 10);
        else
            return Usage();
    }
    if (argc % 2 != 1 || link.empty() || recordPath.empty() || requests < 0) return Usage();

    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
        std::perror("orvane-serial-peer: pseudo-terminal");
        return 1;
    }
    const std::string slaveName = ptsname(master);
    // The peer holds the slave side open itself: the line never hangs up between the programs
    // that open the port, and it is raw from the start (no echo of the answers back to us
    // before the port's user sets its own mode).
    const int slave = ::open(slaveName.c_str(), O_RDWR | O_NOCTTY);
    termios tio{};
    if (slave < 0 || ::tcgetattr(slave, &tio) != 0) {
        std::perror("orvane-serial-peer: slave side");
        return 1;
    }
    ::cfmakeraw(&tio);
    ::tcsetattr(slave, TCSANOW, &tio);

    std::error_code ignored;
    std::filesystem::remove(link, ignored);
    std::filesystem::create_symlink(slaveName, link);
    std::ofstream record(recordPath, std::ios::trunc);

    orvane::emulator::VirtualReader reader;
    const auto deadline = Clock::now() + std::chrono::seconds(timeoutSeconds);
    Bytes pending;
    long answered = 0;
    while (answered < requests) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) {
            std::fprintf(stderr, "orvane-serial-peer: timed out after %ld of %ld requests\n",
                         answered, requests);
            return 1;
        }
        pollfd fd{master, POLLIN, 0};
        if (::poll(&fd, 1, static_cast<int>(left)) <= 0) continue;
        std::uint8_t chunk[256];
        const ssize_t got = ::read(master, chunk, sizeof chunk);
        if (got <= 0) {
            if (got < 0 && errno != EINTR && errno != EAGAIN && errno != EIO) {
                std::perror("orvane-serial-peer: read");
                return 1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            continue;
        }
        pending.insert(pending.end(), chunk, chunk + got);
        for (;;) {
            const SerialRequest request = DecodeSerialRequest(pending);
            if (request.status == SerialRequestStatus::NeedMore) break;
            const auto size = static_cast<std::ptrdiff_t>(request.frameSize);
            const Bytes frame(pending.begin(), pending.begin() + size);
            const Bytes question(request.payload.begin(), request.payload.end());
            pending.erase(pending.begin(), pending.begin() + size);
            if (request.status == SerialRequestStatus::BadLength) {
                record << "> " << Hex(frame) << " BAD-LENGTH\n" << std::flush;
                continue;
            }
            if (request.status == SerialRequestStatus::BadChecksum) {
                record << "> " << Hex(frame) << " BAD-CHECKSUM\n" << std::flush;
                continue;
            }
            record << "> " << Hex(frame) << '\n';
            const Bytes answer = reader.Handle(question);
            Bytes response(answer.size() + kSerialResponseOverhead);
            if (EncodeSerialResponse(answer, response) == 0) {
                std::fprintf(stderr, "orvane-serial-peer: a %zu-byte answer fits no frame\n",
                             answer.size());
                return 1;
            }
            record << "< " << Hex(response) << '\n' << std::flush;
            if (::write(master, response.data(), response.size()) !=
                static_cast<ssize_t>(response.size())) {
                std::perror("orvane-serial-peer: write");
                return 1;
            }
            ++answered;
        }
    }
    // The line stays until the port's user has let go of it, so its last answer is never taken
    // away unread. With the peer's own slave descriptor closed, the master reports a hang-up
    // once the last opener of the slave side (the program under test) has closed it.
    ::close(slave);
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) {
            std::fprintf(stderr, "orvane-serial-peer: timed out waiting for the port to close\n");
            return 1;
        }
        pollfd fd{master, POLLIN, 0};
        if (::poll(&fd, 1, static_cast<int>(left)) <= 0) continue;
        if ((fd.revents & POLLIN) != 0) {
            std::uint8_t chunk[256];
            const ssize_t got = ::read(master, chunk, sizeof chunk);
            if (got > 0) {
                record << "> " << Hex(Bytes(chunk, chunk + got)) << " AFTER-THE-LAST-ANSWER\n"
                       << std::flush;
                continue;
            }
        }
        if ((fd.revents & (POLLHUP | POLLERR)) != 0) break;
    }
    std::filesystem::remove(link, ignored);
    ::close(master);
    return 0;
}
