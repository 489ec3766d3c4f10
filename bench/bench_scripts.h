// Scripts the benchmarks read, generated to an exact size.
#pragma once

#include <cstddef>
#include <string>

namespace orvane::bench {

// A script of exactly `size` bytes: a header comment, then SEND lines of 32 data bytes with
// CR LF ends and the odd blank, padded with a comment line to the exact size. Every line is
// valid: 916 SEND lines at 65535 bytes.
inline std::string MakeScript(std::size_t size) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string text = "// benchmark script\r\n";
    std::size_t n = 0;
    for (;;) {
        std::string line = (n % 4 == 0) ? "send = " : "SEND:";
        for (int i = 0; i < 32; ++i) {
            const auto byte = static_cast<unsigned>((n * 31 + static_cast<std::size_t>(i)) & 0xFF);
            line += kHex[byte >> 4];
            line += kHex[byte & 0x0F];
        }
        line += "\r\n";
        if (text.size() + line.size() + 4 > size) break;
        text += line;
        ++n;
    }
    text += "//";
    text.append(size - text.size(), 'x');
    return text;
}

}  // namespace orvane::bench
