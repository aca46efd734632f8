// The windowed mode: one instance per user, the theme, then the application object and its main window.
#include "WindowedApp.h"

#include <unistd.h>

#include <cstdlib>
#include <string_view>

#include <QApplication>

#include "mirelo/app/AppModel.h"
#include "mirelo/shell/Application.h"
#include "mirelo/shell/InstanceLock.h"
#include "mirelo/shell/ShowRequests.h"
#include "mirelo/ui/kit/AppearanceFollower.h"

namespace mirelo::shell {
namespace {

void say(std::string_view message) {
    [[maybe_unused]] const auto written = ::write(STDERR_FILENO, message.data(), message.size());
}

}  // namespace

int runWindowed(int argc, char** argv) {
    const auto data = app::AppModel::localDataDirectory();
    const auto socket = showSocketPath(data);
    // Before any window: a second start only brings the first one to the front.
    auto lock = InstanceLock::acquire(data);
    if (!lock) {
        QCoreApplication asking(argc, argv);
        askRunningWindowToShow(socket);
        say("mirelo: Mirelo is already running.\n");
        return 0;
    }
    // Qt aborts when it finds no display; a start without one is told so and fails plainly instead.
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    const bool headless =
        platform && (std::string_view(platform) == "offscreen" || std::string_view(platform) == "minimal");
    if (!(x11 && *x11) && !(wayland && *wayland) && !headless) {
        say("mirelo: there is no display to open the window on; use `mirelo --help` for the command line.\n");
        return 1;
    }
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Mirelo"));
    ui::AppearanceFollower appearance(application);
    ApplicationSetup setup(data, platform::UserDefaults::standard());
    setup.appearance = [&appearance](app::AppearanceMode mode) { appearance.setMode(mode); };
    setup.reduceMotion = appearance.reduceMotion();
    setup.showSocket = socket;
    Application windowed(std::move(setup));
    windowed.openMain();
    return QApplication::exec();
}

}  // namespace mirelo::shell
