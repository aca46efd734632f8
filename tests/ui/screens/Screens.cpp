// Theming the application for a test, settling the event loop and writing screenshots.
#include "Screens.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMetaObject>

#include "mirelo/ui/kit/Theme.h"

#ifndef MIRELO_SCREENSHOT_DIR
#define MIRELO_SCREENSHOT_DIR "screenshots"
#endif

namespace mirelo::testing {

void useTheme(bool dark) {
    mirelo::ui::Theme(dark).apply(*qApp);
}

std::filesystem::path screenshotFolder() {
    std::filesystem::path folder(MIRELO_SCREENSHOT_DIR);
    std::filesystem::create_directories(folder);
    return folder;
}

// Delivers everything posted so far (queued calls, deferred rebuilds, layout requests) and what that
// posts in turn, and deletes the widgets a rebuild let go, however long a busy machine takes to get there.
void drainPostedWork() {
    for (int round = 0; round < 4; ++round) {
        bool reached = false;
        QMetaObject::invokeMethod(qApp, [&reached] { reached = true; }, Qt::QueuedConnection);
        while (!reached) QApplication::processEvents(QEventLoop::AllEvents, 50);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

void settle(int milliseconds) {
    QElapsedTimer clock;
    clock.start();
    do {
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    } while (clock.elapsed() < milliseconds);
    drainPostedWork();
}

bool waitFor(const std::function<bool()>& condition, int milliseconds) {
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        if (clock.elapsed() > milliseconds) return false;
        settle(20);
    }
    return true;
}

QImage saveScreenshot(QWidget& widget, const std::string& name, bool dark) {
    if (!widget.isVisible()) widget.show();
    settle(150);
    const QImage image = widget.grab().toImage();
    const auto file = screenshotFolder() / (name + (dark ? "-dark.png" : "-light.png"));
    image.save(QString::fromStdString(file.string()));
    return image;
}

}  // namespace mirelo::testing
