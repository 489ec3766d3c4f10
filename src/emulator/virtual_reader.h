// The reader's side of the protocol, independent of how requests reach it: the emulator's HID
// devices, and any other virtual reader (a uhid device, a serial peer), feed it request
// payloads and send back the response payloads it returns.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace orvane::emulator {

class VirtualReader {
public:
    explicit VirtualReader(std::string identification = "TOLVO-EMU V2.0");

    // Handles one request payload (command code first) and returns the response payload
    // (at most 60 bytes). Unknown commands are answered too (the reader has no error frame).
    //   ReadIdent F1          -> 00, identification text bytes, 00
    //   SetKeyInterval E2 v.. -> E2 00; stores v
    //   ScriptBegin E3 A5 01  -> E3 00; starts a new pending script
    //   ScriptWrite E4 data   -> E4 00; appends data to the pending script
    //   ScriptEnd E5 A5 01    -> E5 00; the pending script becomes the stored script
    std::vector<std::uint8_t> Handle(const std::vector<std::uint8_t>& request);

    // What the reader now holds.
    std::optional<std::uint8_t> keyInterval() const { return keyInterval_; }
    // Writes of the latest script closed by ScriptEnd, each the data after the E4 byte.
    const std::vector<std::vector<std::uint8_t>>& storedScript() const { return stored_; }
    // Writes received since the latest ScriptBegin (not yet closed by ScriptEnd).
    const std::vector<std::vector<std::uint8_t>>& pendingScript() const { return pending_; }
    bool scriptOpen() const { return scriptOpen_; }
    // Every request payload handled, in order.
    const std::vector<std::vector<std::uint8_t>>& requests() const { return requests_; }
    // Forgets the recorded requests (long runs, e.g. benchmarks); what the reader holds stays.
    void ClearRequests() { requests_.clear(); }
    const std::string& identification() const { return identification_; }

private:
    std::string identification_;
    std::optional<std::uint8_t> keyInterval_;
    bool scriptOpen_ = false;
    std::vector<std::vector<std::uint8_t>> pending_;
    std::vector<std::vector<std::uint8_t>> stored_;
    std::vector<std::vector<std::uint8_t>> requests_;
};

}  // namespace orvane::emulator
