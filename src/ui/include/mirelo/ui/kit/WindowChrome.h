// Making a window's title bar transparent and untitled, where the desktop lets an application do so.
#pragma once

class QWidget;

namespace mirelo::ui {

struct WindowChrome {
    // On X11 the window manager draws and owns the title bar, so there is nothing to change: the window
    // keeps the desktop's own frame and title.
    static void apply(QWidget& window) {}
};

}  // namespace mirelo::ui
