// Painting the accent symbol and the divider line.
#include "WatchParts.h"

#include <QPainter>

#include "mirelo/ui/kit/Icons.h"
#include "mirelo/ui/kit/Theme.h"

namespace mirelo::ui::watch {

// Two widgets that draw themselves at every paint event and ask the theme for the colour there, so
// neither keeps a copy of it.
SymbolView::SymbolView(std::string icon, int size, QWidget* parent)
    : QWidget(parent), icon_(std::move(icon)), size_(size) {
    setMinimumSize(size, size);
}

void SymbolView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // Half the spare room goes on each side: a 40 by 30 widget with size_ 20 puts the box at (10,
    // 5).
    const QRectF box(width() / 2.0 - size_ / 2.0, height() / 2.0 - size_ / 2.0, size_, size_);
    Icons::installed().paint(painter, icon_, box, Theme::accent());
}

DividerLine::DividerLine(QWidget* parent) : QWidget(parent) { setFixedHeight(1); }

void DividerLine::paintEvent(QPaintEvent*) { QPainter(this).fillRect(rect(), Theme::of(*this).color(Theme::border)); }

}  // namespace mirelo::ui::watch
