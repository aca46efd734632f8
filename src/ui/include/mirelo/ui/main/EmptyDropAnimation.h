// The batch empty state's picture: three image cards over a glow and widening rings, rocking gently.
#pragma once

#include <optional>

#include <QElapsedTimer>
#include <QImage>
#include <QTimer>
#include <QWidget>

#include "mirelo/ui/main/EmptyDropPose.h"

namespace mirelo::ui {

class EmptyDropAnimation : public QWidget {
public:
    explicit EmptyDropAnimation(bool reduceMotion, QWidget* parent = nullptr);

    // A drag with files hovers over the window: the picture changes pose with a spring.
    void setTargeted(bool targeted);
    void setReduceMotion(bool reduceMotion);
    // Draws every frame at this clock instead of the real one; for pictures that must not move.
    void freezeClock(std::optional<double> seconds);

    // Frames are produced only while the picture can be seen and may move.
    bool animating() const { return timer_.isActive(); }
    // The picture's layout box is 276 × 220; the outer rings and the glow reach 22 beyond it above and
    // below, and a widget cannot draw outside itself, so it is that much taller. Hosts overlap the excess.
    static constexpr int overdraw = 22;
    QSize sizeHint() const override { return {276, 220 + 2 * overdraw}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    double clock() const;
    double targetedAmount() const;
    void updateTimer();
    const QImage& shadow();

    QElapsedTimer started_;
    QTimer timer_;
    bool reduceMotion_;
    bool targeted_ = false;
    // The spring's start: where it began and when.
    double springFrom_ = 0;
    double springStart_ = -1;
    std::optional<double> frozen_;
    QObject* watchedWindow_ = nullptr;
    QImage shadow_;
};

}  // namespace mirelo::ui
