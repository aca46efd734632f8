// Drawing the menu's check marks with our own symbol instead of a box per option.
#include "MenuStyle.h"

#include <QPainter>
#include <QStyleFactory>
#include <QStyleOption>

#include "mirelo/ui/kit/Icons.h"

namespace mirelo::ui {

// Draws a menu's check indicators as a painted symbol on top of the Fusion style. Other primitives
// pass through to the base style, and the symbol's colour comes from the option's palette,
// switching to the highlighted text colour on a selected row.
MenuCheckStyle::MenuCheckStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

void MenuCheckStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                                   const QWidget* widget) const {
    if (element != PE_IndicatorCheckBox && element != PE_IndicatorMenuCheckMark)
        return QProxyStyle::drawPrimitive(element, option, painter, widget);
    // An option that is off returns here without reaching the base style, so no empty box is
    // drawn.
    if (!(option->state & State_On)) return;
    const QRect box = option->rect;
    // Slightly larger than the indicator's shorter side: a 13 by 13 box gives a mark of 15.
    const int size = std::min(box.width(), box.height()) + 2;
    const QColor color = option->palette.color(option->state & State_Selected ? QPalette::HighlightedText
                                                                               : QPalette::Text);
    Icons::installed().paint(*painter, "checkmark",
                             QRectF(box.center().x() - size / 2.0, box.center().y() - size / 2.0, size, size), color);
}

}  // namespace mirelo::ui
