// Starting the XEmbed tray for the screen tests and waiting for it to settle the icon.
#include "TrayHost.h"

#include <QStandardPaths>

#include "Screens.h"

namespace mirelo::testing {
namespace {

// Generous: under a fully parallel test run the tray can take seconds to embed and lay out the icon.
constexpr int trayTimeoutMs = 20000;
constexpr int steadyReadings = 3;

}  // namespace

bool trayToolsInstalled() {
    return !QStandardPaths::findExecutable("trayer").isEmpty() && !QStandardPaths::findExecutable("xdotool").isEmpty();
}

bool startTray(QProcess& tray) {
    tray.start("trayer", {"--edge", "top", "--align", "right", "--widthtype", "pixel", "--width", "120", "--heighttype",
                          "pixel", "--height", "24", "--SetDockType", "true"});
    return tray.waitForStarted(trayTimeoutMs) && waitFor([] { return ui::TrayIcon::trayAvailable(); }, trayTimeoutMs);
}

std::optional<ui::DropRect> settledAnchor(const ui::TrayIcon& icon, platform::GlobalInput& input) {
    std::optional<ui::DropRect> last;
    int steady = 0;
    const bool settled = waitFor(
        [&] {
            const auto anchor = icon.anchor(&input);
            steady = anchor && anchor->midX() > 1400 && anchor == last ? steady + 1 : 0;
            last = anchor;
            settle(150);
            return steady >= steadyReadings;
        },
        trayTimeoutMs);
    return settled ? last : std::nullopt;
}

}  // namespace mirelo::testing
