// Script files are operator-supplied text: reading and checking one must never crash, overflow
// or hang, whatever the bytes.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "config/script_reader.h"
#include "link/command_buffer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    orvane::config::ScriptReader reader;
    reader.LoadText(text);
    orvane::config::ScriptLine line;
    orvane::link::CommandBuffer buffer{};
    std::size_t lines = 0;
    while (reader.NextLine(line)) {
        if (++lines > size + 1) {
            __builtin_trap();  // more lines than bytes: NextLine does not advance
        }
        if (line.kind == orvane::config::ScriptLineKind::Send) {
            std::uint32_t count = 0;
            // Into the bytes behind the command code, as the run does.
            (void)orvane::config::HexTextToBytes(line.data, std::span(buffer).subspan(1), count);
            if (count > buffer.size() - 1) {
                __builtin_trap();
            }
        }
    }

    const orvane::config::ScriptCheck check = orvane::config::CheckScriptText(text);
    for (const auto& checked : check.lines) {
        if (checked.bytes.size() > 255) {
            __builtin_trap();  // a write must fit the CommandBuffer behind its command code
        }
    }
    return 0;
}
