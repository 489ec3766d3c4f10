#include "emulator/virtual_reader.h"

#include <algorithm>
#include <utility>

namespace orvane::emulator {

namespace {

constexpr std::uint8_t kSetKeyInterval = 0xE2;
constexpr std::uint8_t kScriptBegin = 0xE3;
constexpr std::uint8_t kScriptWrite = 0xE4;
constexpr std::uint8_t kScriptEnd = 0xE5;
constexpr std::uint8_t kReadIdent = 0xF1;

// A response frame must fit one input report: at most 60 payload bytes. The identification
// answer spends two of them on its leading and trailing zero byte.
constexpr std::size_t kMaxResponse = 60;
constexpr std::size_t kMaxIdentText = kMaxResponse - 2;

}  // namespace

VirtualReader::VirtualReader(std::string identification)
    : identification_(std::move(identification)) {}

std::vector<std::uint8_t> VirtualReader::Handle(const std::vector<std::uint8_t>& request) {
    requests_.push_back(request);
    if (request.empty()) {
        // The frame check never lets an empty payload through; answer like an unknown command.
        return {0x00, 0x00};
    }
    const std::uint8_t code = request[0];
    switch (code) {
    case kReadIdent: {
        std::vector<std::uint8_t> answer;
        const std::size_t textLength = std::min(identification_.size(), kMaxIdentText);
        answer.reserve(textLength + 2);
        answer.push_back(0x00);
        answer.insert(answer.end(), identification_.begin(),
                      identification_.begin() + static_cast<std::ptrdiff_t>(textLength));
        answer.push_back(0x00);
        return answer;
    }
    case kSetKeyInterval:
        if (request.size() >= 2) {
            keyInterval_ = request[1];
        }
        break;
    case kScriptBegin:
        // A new ScriptBegin discards writes that no ScriptEnd closed.
        pending_.clear();
        scriptOpen_ = true;
        break;
    case kScriptWrite:
        pending_.emplace_back(request.begin() + 1, request.end());
        break;
    case kScriptEnd:
        stored_ = std::move(pending_);
        pending_.clear();
        scriptOpen_ = false;
        break;
    default:
        break;
    }
    // The reader has no error frame: every other command, known or not, gets its code and 00.
    return {code, 0x00};
}

}  // namespace orvane::emulator
