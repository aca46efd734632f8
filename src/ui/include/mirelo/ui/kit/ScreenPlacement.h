// Where sheets, dialogs and popups open: at their final size, inside the available area of their screen.
#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

class QWidget;

namespace mirelo::ui {

// How a popup lines up with its anchor when it opens below or above it.
enum class PopupAlignment { centred, trailingEdges };
// Where it ended up: under the anchor, over it, or to one side with the tops aligned.
enum class PopupSide { below, above, beside };

struct PopupPlacement {
    QPoint origin;
    PopupSide side = PopupSide::below;
};

// A frame moved, never resized, so that it lies inside `area`; when it is larger, its top-left edge wins.
QRect keptInside(QRect frame, const QRect& area);

// A popup of `size` beside `anchor`, `gap` apart: below; else above when that fits; else left or right of
// it when one fits; and in every case inside `area`. All in screen coordinates.
PopupPlacement popupPlacement(const QRect& anchor, QSize size, const QRect& area, PopupAlignment alignment, int gap);

// The available geometry of the screen a window opens on: its parent window's screen, else its own.
QRect availableArea(const QWidget& window);

// What a window's own content may take of that area: less the frame the window manager puts around it.
QSize contentRoom(const QWidget& window);

// Moves a popup (or a small window) at its final size beside `anchor` and says on which side it went.
PopupSide placePopup(QWidget& popup, const QWidget& anchor, PopupAlignment alignment, int gap);

// Keeps a window inside its screen for its whole life: each time it is shown, at its final size, and each
// time it grows while shown. Its position is otherwise its own (a dialog centres itself over its parent).
void keepOnScreen(QWidget& window);

}  // namespace mirelo::ui
