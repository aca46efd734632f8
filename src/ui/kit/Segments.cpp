// The segment buttons and their track: the selected one filled, the others secondary until hovered.
#include "mirelo/ui/kit/Segments.h"

#include <QHBoxLayout>
#include <QPainter>

#include "mirelo/ui/kit/ButtonStyles.h"
#include "mirelo/ui/kit/Theme.h"
#include "Shapes.h"

namespace mirelo::ui {
namespace {

// Draws a row of segment buttons on a shared track, with the choice itself held outside, behind
// the binding. A click passes its index to the binding's choose, then every button is set again
// from isSelected, so the row shows what the binding reports and not what was clicked. The buttons
// therefore never toggle themselves.
class SegmentButton : public KitButton {
public:
    SegmentButton(QString title, bool rounded, QWidget* parent) : KitButton(parent), title_(std::move(title)), rounded_(rounded) {
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setFixedHeight(32);
        setAccessibleName(title_);
    }

    void setTitle(const QString& title) {
        title_ = title;
        setAccessibleName(title_);
        updateGeometry();
        update();
    }

    void setSelected(bool selected) {
        selected_ = selected;
        // The selected element's trait for assistive technologies.
        setCheckable(true);
        // This emits toggled but not clicked, so a refresh cannot set off the click handler again.
        setChecked(selected);
        update();
    }

    // The 16 leaves 8 on each side of the title: one 50 wide asks for 66.
    QSize sizeHint() const override { return {fontMetrics().horizontalAdvance(title_) + 16, 32}; }
    // A minimum width of zero lets a narrow row squeeze its segments below the width of their
    // titles.
    QSize minimumSizeHint() const override { return {0, 32}; }

protected:
    void nextCheckState() override {}  // the binding decides, not the click

    double focusRingRadius() const override { return rounded_ ? 6 : 16; }
    void paintButton(QPainter& painter) override {
        // Segments ignore the disabled state, and only the press dims them: they never shrink.
        const Theme theme = beginPaint(painter, false, false);
        // The fill caps its radius at half the shorter side, so 20 becomes 16 at this height of
        // 32, the same curve as the focus ring's.
        if (selected_) fillRounded(painter, rect(), rounded_ ? 6 : 20, theme.color(Theme::selected));
        const QColor text = selected_ ? theme.color(Theme::primary)
                                      : mixed(theme.color(Theme::secondary), theme.color(Theme::primary),
                                              shownHover(true));
        painter.setPen(text);
        painter.setFont(font());
        painter.drawText(rect(), Qt::AlignCenter, title_);
    }

private:
    QString title_;
    bool rounded_;
    bool selected_ = false;
};

}  // namespace

Segments::Segments(std::vector<QString> titles, SegmentsBinding binding, bool rounded, QWidget* parent)
    : QWidget(parent), binding_(std::move(binding)), rounded_(rounded) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(3, 3, 3, 3);
    row->setSpacing(0);
    for (std::size_t index = 0; index < titles.size(); ++index) {
        auto* button = new SegmentButton(titles[index], rounded, this);
        // The index is captured by value because the loop variable is gone by the time a click
        // arrives.
        connect(button, &QAbstractButton::clicked, this, [this, index] {
            if (binding_.choose) binding_.choose(index);
            refresh();
        });
        row->addWidget(button, 1);
        buttons_.push_back(button);
    }
    // The buttons' 32 plus the margins of 3 above and below.
    setFixedHeight(38);
    refresh();
}

// Without an isSelected function, every segment shows as unselected.
void Segments::refresh() {
    for (std::size_t index = 0; index < buttons_.size(); ++index)
        static_cast<SegmentButton*>(buttons_[index])->setSelected(binding_.isSelected && binding_.isSelected(index));
}

// Titles are matched by position and the number of buttons stays fixed: with fewer titles the
// remaining buttons keep theirs, and surplus titles are ignored.
void Segments::setTitles(const std::vector<QString>& titles) {
    for (std::size_t index = 0; index < buttons_.size() && index < titles.size(); ++index)
        static_cast<SegmentButton*>(buttons_[index])->setTitle(titles[index]);
}

void Segments::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const Theme theme = Theme::of(*this);
    // The rounded track's 9 is the button's 6 plus the margin of 3, so the two curves run
    // parallel. The 22 is capped at 19, half the height of 38, which gives a full capsule.
    const double radius = rounded_ ? 9 : 22;
    fillRounded(painter, rect(), radius, theme.color(Theme::field));
    outlineRounded(painter, rect(), radius, theme.color(Theme::border));
}

}  // namespace mirelo::ui
