// Placing windows and popups inside the available area of their screen.
#include "mirelo/ui/kit/ScreenPlacement.h"

#include <algorithm>

#include <QEvent>
#include <QGuiApplication>
#include <QLayout>
#include <QScreen>
#include <QWidget>

namespace mirelo::ui {
namespace {

const QScreen* screenOf(const QWidget& window) {
    if (const QWidget* parent = window.parentWidget()) return parent->window()->screen();
    if (const QScreen* own = window.screen()) return own;
    return QGuiApplication::primaryScreen();
}

// The window manager's frame around a window: its own once it has been shown, else its parent's, as the
// same manager will draw much the same frame.
QMargins frameMargins(const QWidget& window) {
    const auto of = [](const QWidget& w) {
        const QRect frame = w.frameGeometry();
        const QRect inner = w.geometry();
        return QMargins(inner.left() - frame.left(), inner.top() - frame.top(), frame.right() - inner.right(),
                        frame.bottom() - inner.bottom());
    };
    const QMargins own = of(window);
    if (!own.isNull() || !window.parentWidget()) return own;
    return of(*window.parentWidget()->window());
}

// The size the window will have once shown: its layout settled first, so a fixed-size layout has sized it.
QSize finalSize(QWidget& window) {
    window.ensurePolished();
    if (QLayout* layout = window.layout()) layout->activate();
    if (!window.testAttribute(Qt::WA_Resized) && !window.isVisible())
        return window.sizeHint().expandedTo(window.minimumSize()).boundedTo(window.maximumSize());
    return window.size();
}

void keepInside(QWidget& window) {
    // A window's position is its frame's top-left corner.
    const QRect outer(window.pos(), finalSize(window).grownBy(frameMargins(window)));
    const QRect inside = keptInside(outer, availableArea(window));
    if (inside.topLeft() != outer.topLeft()) window.move(inside.topLeft());
}

class OnScreenKeeper : public QObject {
public:
    explicit OnScreenKeeper(QWidget& window) : QObject(&window), window_(window) {}

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == &window_) {
            // A show arrives before the window is mapped, so the move takes effect before anything is seen.
            if (event->type() == QEvent::Show || (event->type() == QEvent::Resize && window_.isVisible()))
                keepInside(window_);
        }
        return false;
    }

private:
    QWidget& window_;
};

}  // namespace

QRect keptInside(QRect frame, const QRect& area) {
    const int x = std::max(area.left(), std::min(area.left() + area.width() - frame.width(), frame.left()));
    const int y = std::max(area.top(), std::min(area.top() + area.height() - frame.height(), frame.top()));
    frame.moveTopLeft(QPoint(x, y));
    return frame;
}

PopupPlacement popupPlacement(const QRect& anchor, QSize size, const QRect& area, PopupAlignment alignment, int gap) {
    const int w = size.width();
    const int h = size.height();
    const int areaBottom = area.top() + area.height();
    const int anchorBottom = anchor.top() + anchor.height();
    const int anchorRight = anchor.left() + anchor.width();
    PopupPlacement place;
    const int x = alignment == PopupAlignment::centred ? anchor.left() + (anchor.width() - w) / 2 : anchorRight - w;
    place.origin = QPoint(x, anchorBottom + gap);
    if (place.origin.y() + h > areaBottom) {
        if (anchor.top() - gap - h >= area.top()) {
            place.origin.setY(anchor.top() - gap - h);
            place.side = PopupSide::above;
        } else {
            const int left = anchor.left() - gap - w;
            const int right = anchorRight + gap;
            const bool leftFits = left >= area.left();
            if (leftFits || right + w <= area.left() + area.width()) {
                place.origin = QPoint(leftFits ? left : right, anchor.top());
                place.side = PopupSide::beside;
            }
        }
    }
    place.origin = keptInside(QRect(place.origin, size), area).topLeft();
    return place;
}

QRect availableArea(const QWidget& window) {
    const QScreen* screen = screenOf(window);
    return screen ? screen->availableGeometry() : QRect(0, 0, 1280, 720);
}

QSize contentRoom(const QWidget& window) {
    const QMargins frame = frameMargins(window);
    const QRect area = availableArea(window);
    return {area.width() - frame.left() - frame.right(), area.height() - frame.top() - frame.bottom()};
}

PopupSide placePopup(QWidget& popup, const QWidget& anchor, PopupAlignment alignment, int gap) {
    const QMargins frame = frameMargins(popup);
    const QSize outer = finalSize(popup).grownBy(frame);
    const QRect anchorBox(anchor.mapToGlobal(QPoint(0, 0)), anchor.size());
    const PopupPlacement place = popupPlacement(anchorBox, outer, availableArea(anchor), alignment, gap);
    popup.move(place.origin);
    return place.side;
}

void keepOnScreen(QWidget& window) {
    // Marked on the window itself: a keeper has no meta-object of its own to be found by.
    static constexpr const char* kept = "mireloKeptOnScreen";
    if (window.property(kept).toBool()) return;
    window.setProperty(kept, true);
    window.installEventFilter(new OnScreenKeeper(window));
}

}  // namespace mirelo::ui
