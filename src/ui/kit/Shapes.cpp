// Rounded fills and inside outlines.
#include "Shapes.h"

#include <algorithm>

#include <QPainter>

namespace mirelo::ui {

// Paints rounded boxes and their outlines, skipping fully transparent colours and capping the
// radius at half the shorter side.
void fillRounded(QPainter& painter, const QRectF& box, double radius, const QColor& color) {
    if (color.alpha() == 0) return;
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    const double r = std::min(radius, std::min(box.width(), box.height()) / 2.0);
    painter.drawRoundedRect(box, r, r);
}

void outlineRounded(QPainter& painter, const QRectF& box, double radius, const QColor& color) {
    if (color.alpha() == 0) return;
    painter.setPen(QPen(color, 1.0));
    painter.setBrush(Qt::NoBrush);
    // A pen straddles its path, so moving in by half its width keeps the stroke inside the box;
    // the radius shrinks by the same half.
    const QRectF inner = box.adjusted(0.5, 0.5, -0.5, -0.5);
    const double r = std::max(0.0, std::min(radius, std::min(box.width(), box.height()) / 2.0) - 0.5);
    painter.drawRoundedRect(inner, r, r);
}

}  // namespace mirelo::ui
