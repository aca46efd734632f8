// A thin vertical scroll bar laid over a scroll area's right edge, inside its card, in place of the area's
// own bar: the content keeps its full width whether or not the bar shows, so column titles above it stay
// over their columns, and the bar never hangs outside a rounded card.
#pragma once

#include <optional>

#include <QScrollBar>

class QAbstractScrollArea;

namespace mirelo::ui {

class OverlayScrollBar : public QScrollBar {
public:
    static constexpr int width = 8;
    // The gap to the area's right edge, and to its top and bottom, where a card's corners round off.
    static constexpr int rightInset = 4;
    static constexpr int endInset = 8;

    // The area's own bar goes on counting, hidden; this one follows it both ways and shows only when
    // there is something to scroll.
    explicit OverlayScrollBar(QAbstractScrollArea& area);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void place();
    void restyle();

    QAbstractScrollArea& area_;
    std::optional<bool> styledDark_;
};

}  // namespace mirelo::ui
