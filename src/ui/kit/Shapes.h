// Rounded fills and inside outlines, the two shapes every kit control is drawn with.
#pragma once

#include <QColor>
#include <QRectF>

class QPainter;

namespace mirelo::ui {

void fillRounded(QPainter& painter, const QRectF& box, double radius, const QColor& color);
// A 1-pixel outline drawn inside the shape's edge, so it never grows the shape.
void outlineRounded(QPainter& painter, const QRectF& box, double radius, const QColor& color);

}  // namespace mirelo::ui
