// Painting the card and the field frame around their content.
#include "mirelo/ui/kit/Containers.h"

#include <QHBoxLayout>
#include <QPainter>

#include "mirelo/ui/kit/ButtonStyles.h"
#include "mirelo/ui/kit/Theme.h"
#include "Shapes.h"

namespace mirelo::ui {
namespace {

// The layout is installed on the frame by its constructor, and adding the content makes the frame
// its parent and owner. Zero margins and spacing let the content fill the whole frame. Null
// content leaves an empty layout.
void wrap(QWidget& frame, QWidget* content) {
    auto* layout = new QHBoxLayout(&frame);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (content) layout->addWidget(content);
}

}  // namespace

// Sets its own pen and brush on the painter and leaves them set, while antialiasing stays as the
// caller chose it.
void paintOutlinedPanel(QPainter& painter, const QRectF& bounds, double radius, const QColor& fill,
                        const QColor& outline) {
    painter.setPen(QPen(outline, 1));
    if (fill.alpha() == 0)
        painter.setBrush(Qt::NoBrush);
    else
        painter.setBrush(fill);
    // A one pixel pen straddles its path, so the half pixel inset keeps the stroke inside the
    // bounds. With x from 0 to 100 the path runs from 0.5 to 99.5, and the stroke covers 0 to 1
    // and 99 to 100.
    painter.drawRoundedRect(bounds.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
}

void paintOutlinedCapsule(QPainter& painter, const QRectF& bounds, const QColor& fill, const QColor& outline) {
    // The radius is half the height left after the inset: bounds 24 high give a path 23 high and a
    // radius of 11.5, so the ends are exact half circles.
    paintOutlinedPanel(painter, bounds, (bounds.height() - 1) / 2, fill, outline);
}

Card::Card(QWidget* content, QWidget* parent, double fillOpacity) : QWidget(parent), fillOpacity_(fillOpacity) {
    wrap(*this, content);
}

void Card::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const Theme theme = Theme::of(*this);
    fillRounded(painter, rect(), 14, theme.color(Theme::card, fillOpacity_));
    outlineRounded(painter, rect(), 14, theme.color(Theme::border));
}

FieldFrame::FieldFrame(QWidget* content, bool highlightEnabled, QWidget* parent)
    : QWidget(parent), hover_(*this, 120), highlightEnabled_(highlightEnabled) {
    setAttribute(Qt::WA_Hover);
    wrap(*this, content);
}

void FieldFrame::setHighlightEnabled(bool enabled) {
    // The hover amount is left alone, so switching the highlight back on under a resting pointer
    // shows it again with the next paint.
    highlightEnabled_ = enabled;
    update();
}

void FieldFrame::setHovering(bool hovering, bool animated) { hover_.set(hovering, animated); }

void FieldFrame::enterEvent(QEnterEvent* event) {
    setHovering(true);
    QWidget::enterEvent(event);
}

void FieldFrame::leaveEvent(QEvent* event) {
    setHovering(false);
    QWidget::leaveEvent(event);
}

void FieldFrame::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const Theme theme = Theme::of(*this);
    // Hovering is still recorded while the frame is disabled or the highlight is off; it is only
    // painted as zero, which gives the plain field colour.
    const double hover = highlightEnabled_ && isEnabled() ? hover_.value() : 0.0;
    fillRounded(painter, rect(), 9, mixed(theme.color(Theme::field), theme.color(Theme::selected), hover));
    outlineRounded(painter, rect(), 9, theme.color(Theme::border));
}

}  // namespace mirelo::ui
