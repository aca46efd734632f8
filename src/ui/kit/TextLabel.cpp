// Recolouring a label whenever the theme around it changes, and cutting wrapped text to its line limit.
#include "mirelo/ui/kit/TextLabel.h"

#include <cmath>

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>

namespace mirelo::ui {
namespace {

// The text broken at `width`, at most `lines` lines, the last one ending in an ellipsis when text remains.
QString wrapped(const QString& text, const QFont& font, int width, int lines, Qt::TextElideMode elide) {
    // With no width to break at, the text comes back whole, as one line.
    if (width <= 0) return text;
    QTextLayout layout(text, font);
    layout.beginLayout();
    QStringList kept;
    const QFontMetrics metrics(font);
    while (true) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) break;
        line.setLineWidth(width);
        const QString part = text.mid(line.textStart(), line.textLength());
        // The last permitted line takes all the remaining text, not just what fits, so that the
        // elision can see whether anything is left over. With a limit of 2, the first line breaks
        // normally and the second is elided from its start to the end of the text. A limit of 0
        // never gets here and wraps without end.
        if (lines > 0 && kept.size() == lines - 1) {
            const QString rest = text.mid(line.textStart());
            kept << metrics.elidedText(rest.simplified(), elide, width);
            break;
        }
        // Drops the space left at the break, which would shift a centred or right-aligned line.
        kept << part.trimmed();
    }
    layout.endLayout();
    return kept.join(QLatin1Char('\n'));
}

}  // namespace

TextLabel::TextLabel(const QString& text, const QFont& font, AdaptiveColor color, QWidget* parent)
    : QLabel(text, parent), color_(color) {
    setFont(font);
    setTextFormat(Qt::PlainText);
    recolor();
}

void TextLabel::setColor(AdaptiveColor color, double opacity) {
    color_ = color;
    opacity_ = opacity;
    accent_ = false;
    recolor();
}

// The stored colour and opacity stay but are ignored until setColor turns the accent off again.
void TextLabel::setAccentColor() {
    accent_ = true;
    recolor();
}

// Zero or more hands measuring and painting to this class, while a negative limit leaves them to
// QLabel, apart from single-line elision.
void TextLabel::setMaximumLines(int lines) {
    maximumLines_ = lines;
    setWordWrap(true);
    updateGeometry();
}

// Setting the palette sends a PaletteChange, which leads back here through changeEvent. The flag
// stops that recursion, and the comparison below avoids setting a palette that already has the
// right colour.
void TextLabel::recolor() {
    if (recoloring_) return;
    recoloring_ = true;
    // The window colour says which appearance this label sits in; only the text colour is ours.
    const QColor wanted = accent_ ? Theme::accent() : Theme::of(*this).color(color_, opacity_);
    if (palette().color(QPalette::WindowText) != wanted) {
        QPalette own = palette();
        // Setting a role without a group covers active, inactive and disabled alike.
        own.setColor(QPalette::WindowText, wanted);
        own.setColor(QPalette::Text, wanted);
        setPalette(own);
    }
    recoloring_ = false;
}

void TextLabel::changeEvent(QEvent* event) {
    if (event->type() == QEvent::PaletteChange) recolor();
    QLabel::changeEvent(event);
}

void TextLabel::setElideMode(Qt::TextElideMode mode) {
    elide_ = mode;
    updateGeometry();
    update();
}

QString TextLabel::clipped(int width) const {
    return wrapped(text(), font(), width, maximumLines_, elide_.value_or(Qt::ElideRight));
}

QSize TextLabel::sizeHint() const {
    if (maximumLines_ < 0) return QLabel::sizeHint();
    // Rounded up, because a width short by a fraction of a pixel would wrap or cut text that
    // should fit.
    const int natural = static_cast<int>(std::ceil(QFontMetricsF(font()).horizontalAdvance(text())));
    // An explicit maximum width wins over 600. With no maximum set, text 900 wide asks for 600 and
    // the height it wraps to there, while text 200 wide asks for just 200.
    const int widest = maximumWidth() < QWIDGETSIZE_MAX ? maximumWidth() : 600;
    return {std::min(natural, widest), heightForWidth(widest)};
}

QSize TextLabel::minimumSizeHint() const {
    // Text that can be elided may shrink to no width at all, so only the height is kept as a
    // minimum.
    if (maximumLines_ < 0 && elide_) return {0, QLabel::minimumSizeHint().height()};
    if (maximumLines_ < 0) return QLabel::minimumSizeHint();
    return {0, QFontMetrics(font()).height()};
}

bool TextLabel::hasHeightForWidth() const { return maximumLines_ >= 0 || QLabel::hasHeightForWidth(); }

// Counts the lines of the same clipped text that paintEvent draws, so the height and the painting
// agree: three lines with a spacing of 16 give 48.
int TextLabel::heightForWidth(int width) const {
    if (maximumLines_ < 0) return QLabel::heightForWidth(width);
    const QString shown = clipped(width);
    const int lines = static_cast<int>(shown.count(QLatin1Char('\n'))) + 1;
    return lines * QFontMetrics(font()).lineSpacing();
}

void TextLabel::paintEvent(QPaintEvent* event) {
    // With neither a line limit nor an elide mode, QLabel paints as usual. With an elide mode
    // alone, the text is one vertically centred line; with a limit, the lines are stacked from the
    // top.
    if (maximumLines_ < 0 && !elide_) {
        QLabel::paintEvent(event);
        return;
    }
    QPainter painter(this);
    painter.setFont(font());
    painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText));
    const QFontMetrics metrics(font());
    if (maximumLines_ < 0) {
        painter.drawText(rect(), (alignment() & Qt::AlignHorizontal_Mask) | Qt::AlignVCenter,
                         metrics.elidedText(text(), *elide_, width()));
        return;
    }
    const QStringList lines = clipped(width()).split(QLatin1Char('\n'));
    int y = 0;
    // A cut line fills the width anyway; it starts at the leading edge whatever the alignment.
    const bool cut = lines.size() == 1 && lines.front() != text();
    const Qt::Alignment horizontal = cut ? Qt::AlignLeft : alignment() & Qt::AlignHorizontal_Mask;
    for (const auto& line : lines) {
        painter.drawText(QRect(0, y, width(), metrics.lineSpacing()), horizontal | Qt::AlignVCenter, line);
        // The same step that heightForWidth multiplies by, so the last line ends at the height it
        // reported.
        y += metrics.lineSpacing();
    }
}

}  // namespace mirelo::ui
