// The layouts the test read dialog shows each card's text for. Apart from the dialog, in a file
// that sees no windows.h, whose LoadKeyboardLayout macro would rename platform's function.
#pragma once

#include "window/test_read_model.h"

namespace orvane::ui_win32 {

// The US layout and the desktop's (the US one, said so, where the system does not tell it).
window::TestReadLayouts SystemLayouts();

}  // namespace orvane::ui_win32
