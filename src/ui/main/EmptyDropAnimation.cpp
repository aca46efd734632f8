// Painting the empty-state picture from its pose, at most 30 frames a second while it is seen.
#include "mirelo/ui/main/EmptyDropAnimation.h"

#include <cmath>

#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include "mirelo/ui/kit/Icons.h"
#include "mirelo/ui/kit/Theme.h"

namespace mirelo::ui {
namespace {

// Paints the empty state's picture as a widget: a glow, rings, two back cards and a front card
// with its shadow, symbol and scan line. The timer only asks for repaints; a paint reads the clock
// and the spring afresh, has emptyDropPose turn them into a pose, and draws it back to front.
// Nothing is accumulated between frames, so a late frame costs smoothness and not position.
// Whether the timer runs depends on visibility, the window's state, reduced motion and a frozen
// clock, so code that changes one of these must call updateTimer.
constexpr double cardSize = 76;
constexpr double cardRadius = 20;
constexpr int shadowBlur = 16;
// 34 ms between frames keeps the picture at no more than 30 a second.
constexpr int frameInterval = 34;

// Three box passes approximate a Gaussian blur of the alpha channel.
void blurAlpha(QImage& image, int radius) {
    const int w = image.width();
    const int h = image.height();
    // Holds the old alphas of the row or column being averaged, because the pass writes its
    // results into the same pixels while the sum still needs the values from before.
    std::vector<int> line(static_cast<std::size_t>(std::max(w, h)));
    auto pass = [&](bool horizontal) {
        const int length = horizontal ? w : h;
        const int count = horizontal ? h : w;
        for (int other = 0; other < count; ++other) {
            auto alpha = [&](int i) -> uchar& {
                const int x = horizontal ? i : other;
                const int y = horizontal ? other : i;
                // Format_ARGB32 keeps a pixel as 0xAARRGGBB in one 32-bit word, so on a
                // little-endian machine alpha is the byte at offset 3.
                return image.scanLine(y)[x * 4 + 3];
            };
            for (int i = 0; i < length; ++i) line[static_cast<std::size_t>(i)] = alpha(i);
            // The window starts centred on pixel 0, and pixels beyond the ends count as 0. With
            // radius 8 it is 17 wide; going from i to i + 1 drops i - 8 and adds i + 9, so a
            // larger radius makes the sliding no slower.
            int sum = 0;
            for (int i = -radius; i <= radius; ++i)
                sum += (i >= 0 && i < length) ? line[static_cast<std::size_t>(i)] : 0;
            for (int i = 0; i < length; ++i) {
                // At a hard edge with 9 of 17 pixels at 255, the sum is 2295 and the new alpha
                // 135.
                alpha(i) = static_cast<uchar>(sum / (2 * radius + 1));
                const int out = i - radius;
                const int in = i + radius + 1;
                if (out >= 0) sum -= line[static_cast<std::size_t>(out)];
                if (in < length) sum += line[static_cast<std::size_t>(in)];
            }
        }
    };
    // A row pass followed by a column pass equals one square box average at far less cost. Three
    // rounds of radius 8 spread the edge by at most 24 pixels, inside the 32 that shadow() leaves
    // around the card.
    for (int round = 0; round < 3; ++round) {
        pass(true);
        pass(false);
    }
}

// Centred on the origin, from -38 to 38, so that placeCard turns and scales a card about its
// middle.
QRectF cardBox() { return {-cardSize / 2, -cardSize / 2, cardSize, cardSize}; }

// The move comes first so that the pose's offset stays along the widget's axes; after the rotation
// it would follow the tilted ones. The transform stays on the painter, so callers wrap this in
// save and restore.
void placeCard(QPainter& painter, const QPointF& centre, const CardPose& pose) {
    painter.translate(centre + QPointF(pose.x, pose.y));
    painter.rotate(pose.rotation);
    painter.scale(pose.scale, pose.scale);
}

void drawCardFace(QPainter& painter, const Theme& theme) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(theme.color(Theme::card));
    painter.drawRoundedRect(cardBox(), cardRadius, cardRadius);
}

// The box is drawn in by half the pen's width, which keeps the 1-wide stroke inside the card, and
// the radius shrinks by the same half so the corners stay parallel.
void drawCardBorder(QPainter& painter, double opacity) {
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(withOpacity(Theme::accent(), opacity), 1.0));
    painter.drawRoundedRect(cardBox().adjusted(0.5, 0.5, -0.5, -0.5), cardRadius - 0.5, cardRadius - 0.5);
}

}  // namespace

// The elapsed timer started here gives both the picture's clock and the spring's start times. The
// repaint timer is only set up; updateTimer starts it once the widget is seen.
EmptyDropAnimation::EmptyDropAnimation(bool reduceMotion, QWidget* parent)
    : QWidget(parent), reduceMotion_(reduceMotion) {
    setFixedSize(sizeHint());
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // Decoration only: nothing here for assistive technologies to read.
    setAccessibleName(QString());
    setFocusPolicy(Qt::NoFocus);
    started_.start();
    timer_.setInterval(frameInterval);
    connect(&timer_, &QTimer::timeout, this, [this] { update(); });
}

double EmptyDropAnimation::clock() const {
    if (frozen_) return *frozen_;
    return static_cast<double>(started_.nsecsElapsed()) / 1e9;
}

// Gives 0 at rest, 1 when targeted, and a value between or slightly past them while the spring
// runs. A negative springStart_ means there is no spring to follow.
double EmptyDropAnimation::targetedAmount() const {
    const double target = targeted_ ? 1.0 : 0.0;
    if (reduceMotion_ || springStart_ < 0) return target;
    const double elapsed = static_cast<double>(started_.nsecsElapsed()) / 1e9 - springStart_;
    if (springSettled(elapsed)) return target;
    return springValue(springFrom_, target, elapsed);
}

void EmptyDropAnimation::setTargeted(bool targeted) {
    // A repeated value must not restart the spring, or a run of equal calls would hold it near its
    // start.
    if (targeted == targeted_) return;
    // A new change starts from where the running one has got to.
    springFrom_ = targetedAmount();
    // Changed only after springFrom_ is read, since targetedAmount depends on both targeted_ and
    // springStart_; the other order would make the picture jump.
    targeted_ = targeted;
    springStart_ = static_cast<double>(started_.nsecsElapsed()) / 1e9;
    update();
}

void EmptyDropAnimation::setReduceMotion(bool reduceMotion) {
    reduceMotion_ = reduceMotion;
    updateTimer();
    update();
}

// An empty value lets the clock run again. The elapsed timer kept counting meanwhile, so the
// picture goes on from the present time and not from the frozen one.
void EmptyDropAnimation::freezeClock(std::optional<double> seconds) {
    frozen_ = seconds;
    updateTimer();
    update();
}

void EmptyDropAnimation::updateTimer() {
    const QWidget* top = window();
    // Qt still calls a widget in a minimised window visible, so that case is asked for separately.
    const bool seen = isVisible() && top && !top->isMinimized();
    if (seen && !reduceMotion_ && !frozen_) {
        // Starting a running QTimer would begin its interval again, so it is left alone.
        if (!timer_.isActive()) timer_.start();
    } else {
        timer_.stop();
    }
}

void EmptyDropAnimation::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The widget may have been moved to another window since it was last shown, so the filter
    // moves along. When it is its own window it needs no filter, as its show and hide events
    // arrive directly.
    if (QWidget* top = window(); top != watchedWindow_) {
        if (watchedWindow_) watchedWindow_->removeEventFilter(this);
        watchedWindow_ = top;
        if (top && top != this) top->installEventFilter(this);
    }
    updateTimer();
}

void EmptyDropAnimation::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    updateTimer();
}

bool EmptyDropAnimation::eventFilter(QObject* watched, QEvent* event) {
    if (watched == watchedWindow_ &&
        (event->type() == QEvent::WindowStateChange || event->type() == QEvent::Hide || event->type() == QEvent::Show))
        updateTimer();
    return QWidget::eventFilter(watched, event);
}

// Built at the first paint and kept. The accent is the same in both appearances, so a change of
// theme needs no new image. Its side is 76 + 2 * 32 = 140 pixels.
const QImage& EmptyDropAnimation::shadow() {
    if (shadow_.isNull()) {
        const int margin = 2 * shadowBlur;
        const int side = static_cast<int>(cardSize) + 2 * margin;
        shadow_ = QImage(side, side, QImage::Format_ARGB32);
        // A new QImage holds undefined pixels, which would show up in the blur.
        shadow_.fill(Qt::transparent);
        {
            // The block ends this painter before the blur touches the pixels and the image is
            // replaced.
            QPainter painter(&shadow_);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(Qt::NoPen);
            painter.setBrush(Theme::accent());
            painter.drawRoundedRect(QRectF(margin, margin, cardSize, cardSize), cardRadius, cardRadius);
        }
        blurAlpha(shadow_, shadowBlur / 2);
        shadow_ = shadow_.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    }
    return shadow_;
}

void EmptyDropAnimation::paintEvent(QPaintEvent*) {
    const double t = clock();
    const double targeted = targetedAmount();
    const EmptyDropPose pose = emptyDropPose(t, targeted, reduceMotion_);
    const Theme theme = Theme::of(*this);
    const QColor accent = Theme::accent();
    const QPointF centre(width() / 2.0, height() / 2.0);

    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);

    // The glow: a soft accent disc fading from radius 18 out to 132.
    QRadialGradient glow(centre, 132);
    glow.setColorAt(18.0 / 132.0, withOpacity(accent, pose.glowOpacity));
    glow.setColorAt(1.0, withOpacity(accent, 0.0));
    painter.setPen(Qt::NoPen);
    painter.setBrush(glow);
    painter.drawEllipse(centre, 132, 132);

    // Without this the glow's brush would fill the rings.
    painter.setBrush(Qt::NoBrush);
    for (const auto& ring : pose.rings) {
        painter.setPen(QPen(withOpacity(accent, ring.opacity), ring.lineWidth));
        painter.drawEllipse(centre, ring.diameter / 2, ring.diameter / 2);
    }

    for (const CardPose* back : {&pose.firstBackCard, &pose.secondBackCard}) {
        // Placement and opacity are undone after a card, or they would add up on the next one.
        painter.save();
        placeCard(painter, centre, *back);
        painter.setOpacity(back->opacity);
        drawCardFace(painter, theme);
        drawCardBorder(painter, 0.17);
        painter.restore();
    }

    // This transform lasts until the final restore, so the shadow, face, symbol, scan line and
    // border move as one card.
    painter.save();
    placeCard(painter, centre, pose.frontCard);
    {
        // The shadow falls 6 below the card and moves with it.
        painter.save();
        painter.setOpacity(pose.shadowOpacity);
        const QImage& blurred = shadow();
        // The 140-pixel image is centred on the card and lowered by 6, so it starts at (-70, -64).
        painter.drawImage(QPointF(-blurred.width() / 2.0, -blurred.height() / 2.0 + 6), blurred);
        painter.restore();
    }
    drawCardFace(painter, theme);
    QLinearGradient tint(cardBox().topLeft(), cardBox().bottomRight());
    tint.setColorAt(0, withOpacity(accent, 0.025));
    tint.setColorAt(1, withOpacity(accent, pose.frontTintOpacity));
    // drawCardFace left the pen at NoPen, so the tint gets no outline.
    painter.setBrush(tint);
    painter.drawRoundedRect(cardBox(), cardRadius, cardRadius);
    const double symbol = symbolSize(29);
    Icons::installed().paint(painter, "photo.on.rectangle.angled", QRectF(-symbol / 2, -symbol / 2, symbol, symbol),
                             withOpacity(accent, pose.symbolOpacity));
    // The pose has an offset only while the card is targeted and motion is allowed. The line spans
    // -36 to 36 inside the 76-wide card, and its halo reaches the card's edges.
    if (pose.scanLineOffset) {
        const QRectF line(-36, *pose.scanLineOffset - 1, 72, 2);
        QLinearGradient sweep(line.topLeft(), line.topRight());
        sweep.setColorAt(0, withOpacity(accent, 0));
        sweep.setColorAt(0.5, withOpacity(accent, 0.7 * pose.scanLineStrength));
        sweep.setColorAt(1, withOpacity(accent, 0));
        // A faint wider line under it stands in for the line's soft glow.
        QLinearGradient halo(line.topLeft(), line.topRight());
        halo.setColorAt(0, withOpacity(accent, 0));
        halo.setColorAt(0.5, withOpacity(accent, 0.12 * pose.scanLineStrength));
        halo.setColorAt(1, withOpacity(accent, 0));
        painter.setPen(Qt::NoPen);
        painter.setBrush(halo);
        painter.drawRoundedRect(line.adjusted(-2, -3, 2, 3), 4, 4);
        painter.setBrush(sweep);
        painter.drawRoundedRect(line, 1, 1);
    }
    // Drawn last so that the tint and the scan line do not cover it.
    drawCardBorder(painter, pose.frontBorderOpacity);
    painter.restore();
}

}  // namespace mirelo::ui
