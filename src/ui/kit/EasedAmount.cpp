// Easing an amount out over a fixed time, redrawing its widget on every step.
#include "mirelo/ui/kit/EasedAmount.h"

#include <QVariantAnimation>
#include <QWidget>

namespace mirelo::ui {

EasedAmount::EasedAmount(QWidget& widget, int milliseconds)
    : widget_(widget), animation_(new QVariantAnimation(&widget)) {
    animation_->setDuration(milliseconds);
    animation_->setEasingCurve(QEasingCurve::OutCubic);
    QObject::connect(animation_, &QVariantAnimation::valueChanged, &widget, [this](const QVariant& value) {
        value_ = value.toDouble();
        widget_.update();
    });
}

void EasedAmount::set(bool on, bool animated) {
    const double end = on ? 1.0 : 0.0;
    target_ = on;
    animation_->stop();
    if (!animated) {
        value_ = end;
        widget_.update();
        return;
    }
    if (value_ == end) return;
    animation_->setStartValue(value_);
    animation_->setEndValue(end);
    animation_->start();
}

}  // namespace mirelo::ui
