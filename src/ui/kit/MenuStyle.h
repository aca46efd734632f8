// The option menu's look: a check mark beside the selected options and nothing beside the others.
#pragma once

#include <QProxyStyle>

namespace mirelo::ui {

class MenuCheckStyle : public QProxyStyle {
public:
    MenuCheckStyle();
    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override;
};

}  // namespace mirelo::ui
