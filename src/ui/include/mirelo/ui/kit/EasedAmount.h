// An amount from 0 to 1 that eases out towards its target, asking its widget to redraw as it moves.
#pragma once

#include <QObject>

class QVariantAnimation;
class QWidget;

namespace mirelo::ui {

class EasedAmount {
public:
    EasedAmount(QWidget& widget, int milliseconds);

    double value() const { return value_; }
    bool target() const { return target_; }
    // Eases towards 1 (on) or 0 (off), or jumps there at once.
    void set(bool on, bool animated = true);
    // Eases on while the pointer is over `control` and off when it leaves; for a widget drawn inside a
    // control that receives the pointer itself.
    void followHover(QWidget& control);

private:
    QWidget& widget_;
    QVariantAnimation* animation_;
    double value_ = 0.0;
    bool target_ = false;
};

}  // namespace mirelo::ui
