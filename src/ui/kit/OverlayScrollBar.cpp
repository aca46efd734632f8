// The overlay bar: kept in step with the area's hidden bar, placed on each resize, styled per appearance.
#include "mirelo/ui/kit/OverlayScrollBar.h"

#include <QAbstractScrollArea>
#include <QEvent>

#include "mirelo/ui/kit/Theme.h"

namespace mirelo::ui {

OverlayScrollBar::OverlayScrollBar(QAbstractScrollArea& area) : QScrollBar(Qt::Vertical, &area), area_(area) {
    setObjectName(QStringLiteral("overlayScrollBar"));
    area_.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QScrollBar* inner = area_.verticalScrollBar();
    const auto follow = [this, inner] {
        setRange(inner->minimum(), inner->maximum());
        setPageStep(inner->pageStep());
        setSingleStep(inner->singleStep());
        setValue(inner->value());
        setVisible(inner->maximum() > inner->minimum());
        raise();
    };
    connect(inner, &QScrollBar::rangeChanged, this, follow);
    connect(inner, &QScrollBar::valueChanged, this, &QScrollBar::setValue);
    connect(this, &QScrollBar::valueChanged, inner, &QScrollBar::setValue);
    area_.installEventFilter(this);
    restyle();
    follow();
    place();
}

bool OverlayScrollBar::eventFilter(QObject* watched, QEvent* event) {
    if (watched == &area_ && event->type() == QEvent::Resize) {
        place();
        setPageStep(area_.verticalScrollBar()->pageStep());
    }
    return QScrollBar::eventFilter(watched, event);
}

void OverlayScrollBar::changeEvent(QEvent* event) {
    if (event->type() == QEvent::PaletteChange) restyle();
    QScrollBar::changeEvent(event);
}

void OverlayScrollBar::place() {
    setGeometry(area_.width() - width - rightInset, endInset, width, std::max(0, area_.height() - 2 * endInset));
}

// A rounded handle that stands out from the card in either appearance, with no track and no arrows.
void OverlayScrollBar::restyle() {
    // The appearance is the area's: a style sheet changes the bar's own palette in turn, so only a change
    // of the area's appearance needs a new one.
    const Theme theme = Theme::of(area_);
    if (styledDark_ == theme.dark()) return;
    styledDark_ = theme.dark();
    const QColor handle = theme.color(Theme::secondary, 0.5);
    const QColor active = theme.color(Theme::secondary, 0.8);
    setStyleSheet(QStringLiteral("QScrollBar:vertical { background: transparent; width: %3px; margin: 0; border: none; }"
                                 "QScrollBar::handle:vertical { background: %1; border-radius: 4px; min-height: 32px; }"
                                 "QScrollBar::handle:vertical:hover, QScrollBar::handle:vertical:pressed { background: %2; }"
                                 "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; border: none; }"
                                 "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: none; }")
                      .arg(handle.name(QColor::HexArgb), active.name(QColor::HexArgb))
                      .arg(width));
}

}  // namespace mirelo::ui
