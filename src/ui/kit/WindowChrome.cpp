// Bringing a window back to the front from hidden or minimised.
#include "mirelo/ui/kit/WindowChrome.h"

#include <QWidget>

namespace mirelo::ui {

void WindowChrome::bringToFront(QWidget& window) {
    if (window.isMinimized()) window.setWindowState((window.windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    window.show();
    window.raise();
    window.activateWindow();
}

}  // namespace mirelo::ui
