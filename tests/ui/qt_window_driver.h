// The window's scenarios (tests/support/window_scenarios.h) through the Qt view: the real
// widgets on Qt's offscreen platform, clicked and typed into as an operator would, against the
// reader emulator in-process. Boxes and the script chooser go through a recording
// OperatorPrompts, so nothing modal opens; commands run on the window's worker thread, and a
// held command waits in the emulator's latency until the scenario has done what it does
// meanwhile.
#pragma once

#include <memory>
#include <string>

#include "window_scenarios.h"

namespace orvane::test_support::scenarios {

std::unique_ptr<WindowDriver> MakeQtWindowDriver();

}  // namespace orvane::test_support::scenarios
