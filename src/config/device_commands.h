// The reader's command set: request bytes and what the tool reads from answers.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "link/command_buffer.h"

namespace orvane::config {

inline constexpr std::uint8_t kCmdSetKeyInterval = 0xE2;
inline constexpr std::uint8_t kCmdReadIdent = 0xF1;
inline constexpr std::uint8_t kCmdScriptBegin = 0xE3;
inline constexpr std::uint8_t kCmdScriptWrite = 0xE4;
inline constexpr std::uint8_t kCmdScriptEnd = 0xE5;
inline constexpr std::size_t kMaxScriptWriteData = 255;

// Each builder writes its request from buffer[0] on and returns the command length; bytes
// beyond it are left as they were.
std::uint32_t BuildSetKeyInterval(link::CommandBuffer& buffer, std::uint8_t interval);  // E2 v 00 00
std::uint32_t BuildReadIdent(link::CommandBuffer& buffer);                                // F1
std::uint32_t BuildScriptBegin(link::CommandBuffer& buffer);                              // E3 A5 01
// E4 followed by data (at most 255 bytes; longer data is a caller bug and returns 0, buffer untouched).
std::uint32_t BuildScriptWrite(link::CommandBuffer& buffer, std::span<const std::uint8_t> data);
std::uint32_t BuildDefaultScriptWrite(link::CommandBuffer& buffer);                       // E4 33 22 00
std::uint32_t BuildScriptEnd(link::CommandBuffer& buffer);                                // E5 A5 01

// The identification text of a ReadIdent response payload: bytes 1.. up to the first zero
// byte or the end; empty for a payload of 0 or 1 byte.
std::string IdentificationText(std::span<const std::uint8_t> payload);

}  // namespace orvane::config
