// Which focus shows a ring, and the ring itself.
#include "mirelo/ui/kit/FocusRing.h"

#include <algorithm>

#include <QEvent>
#include <QFocusEvent>
#include <QPainter>

#include "mirelo/ui/kit/Theme.h"

namespace mirelo::ui {

// Watches the widget as an event filter and returns false for whatever it sees, so the widget
// still handles its own events.
FocusTracker::FocusTracker(QWidget& widget) : widget_(widget) { widget.installEventFilter(this); }

bool FocusTracker::eventFilter(QObject* watched, QEvent* event) {
    if (watched != &widget_) return false;
    switch (event->type()) {
        case QEvent::FocusIn:
            // The reason for the focus decides the ring. A mouse click turns it off, while Tab,
            // shortcuts and focus set by the program with OtherFocusReason fall to the default and
            // turn it on. A popup, a window activation or the menu bar only hands focus back, so
            // the earlier answer stays.
            switch (static_cast<QFocusEvent*>(event)->reason()) {
                case Qt::MouseFocusReason: keyboard_ = false; break;
                case Qt::PopupFocusReason:
                case Qt::ActiveWindowFocusReason:
                case Qt::MenuBarFocusReason: break;
                default: keyboard_ = true; break;
            }
            widget_.update();
            break;
        // The keyboard flag outlives the loss of focus, so that a later return from a popup or
        // another window can use it.
        case QEvent::FocusOut: widget_.update(); break;
        case QEvent::KeyPress:
            // A control driven from the keyboard shows where the keys go.
            if (!keyboard_) {
                keyboard_ = true;
                widget_.update();
            }
            break;
        default: break;
    }
    return false;
}

// Draws one ring, or two for a control filled with the accent, where the accent ring alone would
// not stand out. The painter's state is restored at the end.
void paintFocusRing(QPainter& painter, const QRectF& bounds, double radius, bool onAccent) {
    painter.save();
    // An opacity the caller set for its own content must not fade the ring.
    painter.setOpacity(1.0);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    const auto ring = [&](double inset, double width, const QColor& color) {
        const QRectF box = bounds.adjusted(inset, inset, -inset, -inset);
        // The radius shrinks with the inset so the corners stay concentric, and is held between
        // zero and half the shorter side. A radius of 10 becomes 9 for an inset of 1.
        const double r = std::max(0.0, std::min(radius - inset, std::min(box.width(), box.height()) / 2.0));
        painter.setPen(QPen(color, width));
        painter.drawRoundedRect(box, r, r);
    };
    ring(1.0, 2.0, Theme::accent());
    // The insets are stroke centres: the first ring covers 0 to 2 pixels from the edge and this
    // one 2 to 3.5, so the two touch without overlapping.
    if (onAccent) ring(2.75, 1.5, QColor(Qt::white));
    painter.restore();
}

FocusRingOverlay::FocusRingOverlay(const FocusTracker& tracker, QWidget& control, double radius)
    : QWidget(&control), tracker_(tracker), control_(control), radius_(radius) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    setGeometry(control.rect());
    control.installEventFilter(this);
    raise();
}

// A negative radius asks for half the overlay's height, worked out at each paint so that it
// follows a resize.
void FocusRingOverlay::setRadius(double radius) {
    radius_ = radius;
    update();
}

void FocusRingOverlay::placeOver(QWidget& host) {
    // Only the filter on a former host is removed. The one on the control must stay, since it
    // reports the control's focus and key events wherever the overlay sits. This comes before
    // setParent, after which the old host can no longer be reached through parentWidget.
    if (parent() != &control_) parentWidget()->removeEventFilter(this);
    setParent(&host);
    setGeometry(host.rect());
    host.installEventFilter(this);
    raise();
    // Changing the parent hides a widget, so it has to be shown again.
    show();
}

bool FocusRingOverlay::eventFilter(QObject* watched, QEvent* event) {
    const auto type = event->type();
    if (watched == parent()) {
        if (type == QEvent::Resize) setGeometry(parentWidget()->rect());
        // A child added later is stacked above its siblings and would cover the ring.
        if (type == QEvent::Resize || type == QEvent::ChildAdded) raise();
    }
    // The update only queues a paint, so the tracker is read after the event has passed through
    // the other filters, whichever of them runs first.
    if (watched == parent() || watched == &control_) {
        if (type == QEvent::Resize || type == QEvent::FocusIn || type == QEvent::FocusOut ||
            type == QEvent::KeyPress || type == QEvent::ChildAdded)
            update();
    }
    return false;
}

void FocusRingOverlay::paintEvent(QPaintEvent*) {
    if (!tracker_.showsRing()) return;
    QPainter painter(this);
    paintFocusRing(painter, rect(), radius_ < 0 ? height() / 2.0 : radius_);
}

}  // namespace mirelo::ui
