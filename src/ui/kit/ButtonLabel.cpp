// Measuring and painting a button's symbol and text, centred in the button.
#include "mirelo/ui/kit/ButtonLabel.h"

#include <algorithm>
#include <cmath>

#include <QFontMetricsF>
#include <QPainter>

#include "mirelo/ui/kit/Icons.h"

namespace mirelo::ui {
namespace {

// The gap between a symbol and its text.
constexpr double symbolGap = 6.0;

// Returns the side of the square kept for the symbol. Without an icon it is 0, which both callers
// take to mean that there is no symbol; a positive symbolPixelSize wins over the size derived from
// the font.
int symbolBox(const ButtonLabel& label) {
    if (label.icon.empty()) return 0;
    return label.symbolPixelSize > 0 ? label.symbolPixelSize : symbolSize(label.font.pixelSize());
}

double textWidth(const ButtonLabel& label) {
    return label.text.isEmpty() ? 0.0 : QFontMetricsF(label.font).horizontalAdvance(label.text);
}

}  // namespace

QSize ButtonLabel::sizeHint() const {
    const QFontMetricsF metrics(font);
    const int symbol = symbolBox(*this);
    double width = textWidth(*this) + symbol;
    // The gap counts only when symbol and text are both there, as in paint, so a label with one of
    // them gets no stray space.
    if (symbol > 0 && !text.isEmpty()) width += symbolGap;
    const double height = std::max<double>(text.isEmpty() ? 0.0 : metrics.height(), symbol);
    return {static_cast<int>(std::ceil(width)) + 2 * horizontalPadding,
            std::max(minimumHeight, static_cast<int>(std::ceil(height)))};
}

// Centres symbol, gap and text as one block. Nothing is shortened to fit: in a box narrower than
// the block, x starts left of the box.
void ButtonLabel::paint(QPainter& painter, const QRectF& box, const QColor& color) const {
    const int symbol = symbolBox(*this);
    const double text = textWidth(*this);
    const double width = text + symbol + (symbol > 0 && text > 0 ? symbolGap : 0.0);
    double x = box.center().x() - width / 2.0;
    if (symbol > 0) {
        Icons::installed().paint(painter, icon, QRectF(x, box.center().y() - symbol / 2.0, symbol, symbol), color);
        x += symbol + symbolGap;
    }
    if (text > 0) {
        painter.setFont(font);
        painter.setPen(color);
        // The extra pixel gives the measured width some slack for rounding. The local width hides
        // the member of the same name, hence this->text.
        painter.drawText(QRectF(x, box.top(), text + 1.0, box.height()), Qt::AlignLeft | Qt::AlignVCenter, this->text);
    }
}

}  // namespace mirelo::ui
