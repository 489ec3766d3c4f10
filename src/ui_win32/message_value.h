// Win32 hands pointers and handles over in integers: a message's LPARAM and result, a window's
// LONG_PTR. This is the one place they are read back as what the sender put there.
#pragma once

#include <cstdint>

namespace orvane::ui_win32 {

// `value` as the pointer or handle type T it holds.
template <typename T>
T FromMessageValue(std::intptr_t value) {
    // The API's convention, not an integer made up here: the cast gives back the pointer the
    // sender turned into this integer.
    return reinterpret_cast<T>(value);  // NOLINT(performance-no-int-to-ptr)
}

}  // namespace orvane::ui_win32
