// The program's icon, from the Qt resources compiled into orvane_ui.
#pragma once

#include <QIcon>

namespace orvane::ui {

// The icon in the sizes windows use (16 to 64 pixels), kept as the application's window icon so every
// window shares one copy and each image is decoded at most once. Registers the resources on
// first use, since a static library's resources are not registered by themselves.
QIcon ProgramIcon();

}  // namespace orvane::ui
