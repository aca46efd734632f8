// A window's title bar, and bringing a window back to the front.
#pragma once

class QWidget;

namespace mirelo::ui {

struct WindowChrome {
    // On X11 the window manager draws and owns the title bar, so there is nothing to change: the window
    // keeps the desktop's own frame and title.
    static void apply(QWidget& window) {}
    // Shows the window, out of the minimised state, raised and active: a minimised window that is only
    // raised stays hidden in the task bar.
    static void bringToFront(QWidget& window);
};

}  // namespace mirelo::ui
