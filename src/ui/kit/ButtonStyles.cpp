// Painting the pill, hover-tile and text buttons, with their eased hover and press feedback.
#include "mirelo/ui/kit/ButtonStyles.h"

#include <QEnterEvent>
#include <QPainter>
#include <QPainterPath>

#include "Shapes.h"
#include "mirelo/ui/kit/FocusRing.h"
#include "mirelo/ui/kit/Fonts.h"

namespace mirelo::ui {
namespace {

constexpr int hoverMs = 120;
constexpr int pressMs = 80;
constexpr double pillMinimumHeight = 34.0;
constexpr double pillPadding = 17.0;

}  // namespace

// Blends each channel linearly, alpha included, so a transparent colour fades in rather than
// jumping. The amount is clamped first: 0 or less gives from, 1 or more gives to, and 0.25 between
// channel values 0.2 and 0.6 gives 0.3.
QColor mixed(const QColor& from, const QColor& to, double amount) {
    const double a = std::clamp(amount, 0.0, 1.0);
    auto mix = [a](float x, float y) { return x + (y - x) * static_cast<float>(a); };
    return QColor::fromRgbF(mix(from.redF(), to.redF()), mix(from.greenF(), to.greenF()),
                            mix(from.blueF(), to.blueF()), mix(from.alphaF(), to.alphaF()));
}

KitButton::KitButton(QWidget* parent)
    : QAbstractButton(parent), hover_(*this, hoverMs), press_(*this, pressMs),
      focus_(std::make_unique<FocusTracker>(*this)) {
    setAttribute(Qt::WA_Hover);
    // Tab reaches the button but a click does not, so clicking leaves the keyboard focus where it
    // was.
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::ArrowCursor);
    connect(this, &QAbstractButton::pressed, this, [this] { press_.set(true); });
    connect(this, &QAbstractButton::released, this, [this] { press_.set(false); });
}

KitButton::~KitButton() = default;

void KitButton::setPressedLook(bool pressed) { press_.set(pressed, false); }

bool KitButton::showsFocusRing() const { return focus_->showsRing(); }

void KitButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // paintButton changes the painter's opacity and, for some buttons, its scale. Restoring first
    // lets the focus ring be drawn at full strength around the unscaled rectangle.
    painter.save();
    paintButton(painter);
    painter.restore();
    if (showsFocusRing()) paintFocusRing(painter, rect(), focusRingRadius(), filledWithAccent());
}

void KitButton::enterEvent(QEnterEvent* event) {
    setHovering(true);
    QAbstractButton::enterEvent(event);
}

void KitButton::leaveEvent(QEvent* event) {
    setHovering(false);
    QAbstractButton::leaveEvent(event);
}

// A disabled button that honours its state is drawn at a flat 0.4, whatever the press value.
// Otherwise the press dims it gradually: 0.85 halfway, 0.7 when fully pressed.
double KitButton::drawOpacity(bool honoursDisabled) const {
    if (honoursDisabled && !isEnabled()) return 0.4;
    return 1.0 - 0.3 * press_.value();
}

// A disabled button shows no hover unless the caller asks to ignore that state; hover_ itself is
// left as it is.
double KitButton::shownHover(bool ignoresDisabled) const {
    return ignoresDisabled || isEnabled() ? hover_.value() : 0.0;
}

// Must run before anything is drawn in paintButton, since the opacity and scale set here apply to
// every later call on the painter, label included.
Theme KitButton::beginPaint(QPainter& painter, bool honoursDisabled, bool scales) const {
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(drawOpacity(honoursDisabled));
    if (scales) applyPressScale(painter);
    return Theme::of(*this);
}

// Shrinks the drawing by up to 2 percent about the button's middle. Moving the origin to the
// centre and back keeps it from sliding towards the top left corner: at full press a button 100
// wide is drawn 98 wide, inset by 1 on each side. Only the painting changes, not the widget's
// geometry.
void KitButton::applyPressScale(QPainter& painter) const {
    const double scale = 1.0 - 0.02 * press_.value();
    if (scale == 1.0) return;
    const QPointF centre = QRectF(rect()).center();
    painter.translate(centre);
    painter.scale(scale, scale);
    painter.translate(-centre);
}

// ---- PillButton ----

namespace {

// Every pill speaks in the same medium 13, whatever font its caller's row uses.
ButtonLabel pillLabel(ButtonLabel label) {
    // The font is replaced before the label is stored, so the measured width and any symbol size
    // derived from the font follow it too.
    label.font = kitFont(13, QFont::Medium);
    return label;
}

}  // namespace

PillButton::PillButton(ButtonLabel label, bool prominent, QWidget* parent)
    : KitButton(parent), label_(pillLabel(std::move(label))), prominent_(prominent) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(label_.text);
}

void PillButton::setLabel(ButtonLabel label) {
    label_ = pillLabel(std::move(label));
    setAccessibleName(label_.text);
    // The size policy is fixed, so the layout has to ask for the new size hint before the pill can
    // grow or shrink with its label.
    updateGeometry();
    update();
}

QSize PillButton::sizeHint() const {
    const QSize content = label_.sizeHint();
    // The pill's padding comes on top of any padding in the label's own hint, adding 17 on each
    // side, 34 in all. The height is 34 unless the label is taller.
    return {content.width() + 2 * static_cast<int>(pillPadding),
            std::max(static_cast<int>(pillMinimumHeight), content.height())};
}

void PillButton::paintButton(QPainter& painter) {
    const Theme theme = beginPaint(painter);
    const QRectF box = rect();
    // Half the height as radius turns both ends into semicircles at any height.
    const double radius = box.height() / 2.0;
    const double hover = shownHover();
    if (prominent_) {
        // Hover thins the accent fill to 0.82 while the outline keeps the full accent, so the edge
        // stays crisp. The painter's opacity from beginPaint multiplies both.
        fillRounded(painter, box, radius, withOpacity(Theme::accent(), 1.0 - 0.18 * hover));
        outlineRounded(painter, box, radius, Theme::accent());
    } else {
        fillRounded(painter, box, radius, mixed(theme.color(Theme::card), theme.color(Theme::selected), hover));
        outlineRounded(painter, box, radius, theme.color(Theme::border));
    }
    label_.paint(painter, box.adjusted(pillPadding, 0, -pillPadding, 0),
                 prominent_ ? QColor(Qt::white) : theme.color(Theme::primary));
}

// ---- HoverButton ----

HoverButton::HoverButton(ButtonLabel label, Fill background, Fill hoverBackground, double cornerRadius,
                         QWidget* parent)
    : KitButton(parent), label_(std::move(label)), background_(background), hoverBackground_(hoverBackground),
      cornerRadius_(cornerRadius) {
    setAccessibleName(label_.text);
}

void HoverButton::setLabelColor(AdaptiveColor color, double opacity) {
    labelColor_ = color;
    labelOpacity_ = opacity;
    // A colour cannot alter the size hint, so a repaint is enough here, whereas a new label also
    // needs updateGeometry.
    update();
}

void HoverButton::setLabel(ButtonLabel label) {
    label_ = std::move(label);
    updateGeometry();
    update();
}

QSize HoverButton::sizeHint() const { return label_.sizeHint(); }

void HoverButton::paintButton(QPainter& painter) {
    const Theme theme = beginPaint(painter);
    const QRectF box = rect();
    const QColor rest = theme.color(background_.color, background_.opacity);
    const QColor hovered = theme.color(hoverBackground_.color, hoverBackground_.opacity);
    // Both fills carry their own opacity and the blend covers alpha, so a tile that is clear at
    // rest fades in under the pointer.
    fillRounded(painter, box, cornerRadius_, mixed(rest, hovered, shownHover()));
    label_.paint(painter, box, theme.color(labelColor_, labelOpacity_));
    // Runs last, so an overlay lies above the label and shares the opacity and any press scale set
    // by beginPaint.
    paintOverlay(painter, theme, box);
}

// ---- TextHoverButton ----

TextHoverButton::TextHoverButton(ButtonLabel label, QWidget* parent) : KitButton(parent), label_(std::move(label)) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(label_.text);
}

void TextHoverButton::paintButton(QPainter& painter) {
    // Honours the disabled state but turns scaling off: a press dims the text without shrinking
    // it.
    const Theme theme = beginPaint(painter, true, false);
    label_.paint(painter, rect(), mixed(theme.color(Theme::primary), Theme::accent(), shownHover()));
}

}  // namespace mirelo::ui
