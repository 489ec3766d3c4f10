// One request/response transaction in HID reports.
#pragma once

#include <cstdint>

#include "link/command_buffer.h"
#include "link/link_failure.h"
#include "platform/hid_bus.h"

namespace orvane::link {

// Sends the request in buffer[0..length-1] (length 1..256) as output reports, then fetches
// exactly one input report and unpacks the response payload into buffer[0..n-1].
//
// Returns kExchangeOk with length = n on success. Returns kExchangeFailed with buffer and
// length unchanged when: `device` is null (not open); length is 0 or above 256 (nothing
// sent); any send is refused (the first refusal ends the exchange, no fetch follows); the
// fetch is refused; the response frame length is below 3 or above 63. On a checksum mismatch
// it returns kExchangeFailed with length unchanged and buffer[0..n-1] already overwritten by
// the unverified payload. On failure `why`, when given, says which of these it was (a null
// device leaves it untouched: the caller knows why nothing is open).
int HidExchange(platform::HidDevice* device, CommandBuffer& buffer, std::uint32_t& length,
                LinkFailure* why = nullptr);

}  // namespace orvane::link
