// The XEmbed tray the screen tests show the tray icon in: trayer at the top right, and where it put the icon.
#pragma once

#include <optional>

#include <QProcess>

#include "mirelo/ui/tray/TrayIcon.h"

namespace mirelo::testing {

// Whether trayer and xdotool, which come with scripts/install-deps, are installed.
bool trayToolsInstalled();

// Starts trayer as a 120 × 24 panel at the top right of the screen; false when it does not come up.
bool startTray(QProcess& tray);

// The icon's rectangle once the tray has embedded it at the right and stopped moving it: the tray first
// maps an icon where it lands and lays it out afterwards, so an early reading may be stale.
std::optional<ui::DropRect> settledAnchor(const ui::TrayIcon& icon, platform::GlobalInput& input);

}  // namespace mirelo::testing
