// Keyboard focus as the kit shows it: an accent ring, drawn only while the focus came from the keyboard.
#pragma once

#include <QObject>
#include <QRectF>
#include <QWidget>

class QPainter;

namespace mirelo::ui {

// Follows one widget's focus: Tab, a shortcut or the program moving focus in shows the ring, a click hides
// it, and a menu or another window coming and going leaves it as it was. Repaints the widget on a change.
class FocusTracker : public QObject {
public:
    explicit FocusTracker(QWidget& widget);
    bool showsRing() const { return keyboard_ && widget_.hasFocus(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget& widget_;
    bool keyboard_ = false;
};

// A 2-pixel accent ring just inside `bounds` with the control's corner radius; over an accent fill a
// white line inside it keeps the ring apart from the fill.
void paintFocusRing(QPainter& painter, const QRectF& bounds, double radius, bool onAccent = false);

// A see-through child laid over a composite control (or over the frame the control sits in) that paints
// the control's ring above their children.
class FocusRingOverlay : public QWidget {
public:
    FocusRingOverlay(const FocusTracker& tracker, QWidget& control, double radius);
    // Negative: half the height, a capsule.
    void setRadius(double radius);
    // Lays the ring over `host`, an ancestor of the control, so it follows the host's outline.
    void placeOver(QWidget& host);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    const FocusTracker& tracker_;
    QWidget& control_;
    double radius_;
};

}  // namespace mirelo::ui
