// What a kit button shows: an optional symbol and a text, in one font, painted rather than made of child widgets.
#pragma once

#include <string>

#include <QColor>
#include <QFont>
#include <QRectF>
#include <QSize>
#include <QString>

class QPainter;

namespace mirelo::ui {

struct ButtonLabel {
    QString text;
    std::string icon;  // a symbol name, or empty
    QFont font;
    int symbolPixelSize = 0;  // 0: sized from the font
    int horizontalPadding = 0;
    int minimumHeight = 0;

    QSize sizeHint() const;
    void paint(QPainter& painter, const QRectF& box, const QColor& color) const;
};

}  // namespace mirelo::ui
