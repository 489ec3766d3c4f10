// The program's icon, from the Qt resources compiled into orvane_ui.
#pragma once

#include <QIcon>

namespace orvane::ui {

// Every size of the icon (16 to 256 pixels), kept as the application's window icon so every
// window shares one copy and each image is decoded at most once. Registers the resources on
// first use, since a static library's resources are not registered by themselves.
QIcon ProgramIcon();

}  // namespace orvane::ui
