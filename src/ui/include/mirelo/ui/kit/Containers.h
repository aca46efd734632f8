// Panels drawn behind a caller's content: the outlined panel paint, the rounded card and the field frame.
#pragma once

#include <QColor>
#include <QRectF>
#include <QWidget>

#include "mirelo/ui/kit/EasedAmount.h"

class QPainter;

namespace mirelo::ui {

// A panel painted as one shape: the fill (none when transparent) under a 1-pixel outline that runs half a
// pixel inside `bounds`; the radius is that inset edge's.
void paintOutlinedPanel(QPainter& painter, const QRectF& bounds, double radius, const QColor& fill,
                        const QColor& outline);
// The same panel with fully rounded ends.
void paintOutlinedCapsule(QPainter& painter, const QRectF& bounds, const QColor& fill, const QColor& outline);

// A rounded panel at 0.55 of the card colour (or the opacity given), outlined; the content keeps its own
// size and padding.
class Card : public QWidget {
public:
    explicit Card(QWidget* content, QWidget* parent = nullptr, double fillOpacity = 0.55);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double fillOpacity_;
};

// The frame of a text field or any field-like control: field fill, or the hover fill while the pointer is
// over an enabled frame whose highlight is on, and an outline.
class FieldFrame : public QWidget {
public:
    FieldFrame(QWidget* content, bool highlightEnabled, QWidget* parent = nullptr);

    void setHighlightEnabled(bool enabled);
    void setHovering(bool hovering, bool animated = true);

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    EasedAmount hover_;
    bool highlightEnabled_;
};

}  // namespace mirelo::ui
