// Easing an amount out over a fixed time, redrawing its widget on every step.
#include "mirelo/ui/kit/EasedAmount.h"

#include <QEvent>
#include <QVariantAnimation>
#include <QWidget>

namespace mirelo::ui {
namespace {

// Lives as long as the amount's widget, so it never reaches an amount that is gone.
class HoverFilter final : public QObject {
public:
    HoverFilter(EasedAmount& amount, QWidget& owner) : QObject(&owner), amount_(amount) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Enter) amount_.set(true);
        if (event->type() == QEvent::Leave) amount_.set(false);
        return QObject::eventFilter(watched, event);
    }

private:
    EasedAmount& amount_;
};

}  // namespace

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

void EasedAmount::followHover(QWidget& control) { control.installEventFilter(new HoverFilter(*this, widget_)); }

}  // namespace mirelo::ui
