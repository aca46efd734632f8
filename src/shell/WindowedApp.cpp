// The windowed mode: one instance per user, the theme, the preferences, the model and the main window.
#include "WindowedApp.h"

#include <unistd.h>

#include <string_view>

#include <QApplication>

#include "mirelo/app/AppModel.h"
#include "mirelo/app/AppPreferences.h"
#include "mirelo/shell/InstanceLock.h"
#include "mirelo/ui/kit/AppearanceFollower.h"
#include "mirelo/ui/main/MainWindow.h"

namespace mirelo::shell {
namespace {

void say(std::string_view message) {
    [[maybe_unused]] const auto written = ::write(STDERR_FILENO, message.data(), message.size());
}

}  // namespace

int runWindowed(int argc, char** argv) {
    const auto data = app::AppModel::localDataDirectory();
    // Before any window: a second start leaves the first one alone.
    auto lock = InstanceLock::acquire(data);
    if (!lock) {
        say("mirelo: Mirelo is already running.\n");
        return 0;
    }
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Mirelo"));
    ui::AppearanceFollower appearance(application);
    app::AppPreferences preferences(platform::UserDefaults::standard(),
                                    [&appearance](app::AppearanceMode mode) { appearance.setMode(mode); });
    preferences.applyAppearance();
    app::AppModel model(data, app::DesktopServices::linuxDesktop());
    ui::MainWindow window(model, preferences, nullptr, appearance.reduceMotion());
    window.show();
    return QApplication::exec();
}

}  // namespace mirelo::shell
