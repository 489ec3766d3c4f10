// The program's icon, from the Qt resources compiled into orvane_ui.
#pragma once

#include <QIcon>

namespace orvane::ui {

// Every size of the icon (16 to 256 pixels). Registers the resources on first use, since a
// static library's resources are not registered by themselves.
QIcon ProgramIcon();

}  // namespace orvane::ui
