// The job row's five columns painted straight from its content, with the geometry the list hit-tests.
#include "mirelo/ui/main/JobRowPainter.h"

#include <algorithm>

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

#include "mirelo/ui/kit/ButtonLabel.h"
#include "mirelo/ui/kit/Containers.h"
#include "mirelo/ui/kit/Fonts.h"
#include "mirelo/ui/kit/Icons.h"
#include "mirelo/ui/kit/Theme.h"

namespace mirelo::ui {
namespace {

// These distances repeat the ones the JobRow widget gives its layouts. Both draw the same row, so
// a change here needs the same change there.
constexpr int verticalPadding = 15;
constexpr int pictureSide = 48;
constexpr int pictureGap = 14;
constexpr int nameRightPadding = 16;
constexpr int buttonSide = 32;
constexpr int buttonGap = 6;
constexpr int markerGap = 5;

QString qs(const std::string& text) { return QString::fromStdString(text); }

// Measuring and painting both take line heights from here. A different measure in one of them
// would shift the text against the computed geometry.
int lineHeight(int size) { return QFontMetrics(kitFont(size)).lineSpacing(); }

// The error under the status: at most two lines wrapped in the column, the second cut at its end.
QStringList errorLines(const std::string& error) {
    const QFont font = kitFont(10);
    const QFontMetrics metrics(font);
    QStringList lines;
    // Simplifying turns line breaks and runs of spaces into single spaces, so the message wraps
    // only by width, and no line starts with a space.
    QString rest = qs(error).simplified();
    while (!rest.isEmpty() && lines.size() < 2) {
        // The second line takes everything that is left and is elided to the column; the first
        // ends the loop at once when the whole text fits.
        if (lines.size() == 1 || metrics.horizontalAdvance(rest) <= jobColumns::status) {
            lines << (lines.size() == 1 ? metrics.elidedText(rest, Qt::ElideRight, jobColumns::status) : rest);
            break;
        }
        // The longest run of words that fits; a single word too long for the line is cut there.
        int cut = rest.size();
        while (cut > 0 && metrics.horizontalAdvance(rest.left(cut)) > jobColumns::status) {
            const int space = rest.lastIndexOf(QChar(u' '), cut - 1);
            // Steps back to the previous space, or by one character when there is none. With room
            // for six characters, "aaaa bbbb" goes from 9 to the space at 4, which leaves "aaaa"
            // on the first line and "bbbb" for the second.
            cut = space > 0 ? space : cut - 1;
        }
        // At least one character is taken, so the loop moves forward even when the column is
        // narrower than a single letter.
        if (cut <= 0) cut = 1;
        lines << rest.left(cut).trimmed();
        rest = rest.mid(cut).trimmed();
    }
    return lines;
}

// The gaps of 9 must match the steps between the name lines in paintJobRow(), or the stack will no
// longer be centred.
int nameStackHeight(const JobRowContent& content) {
    int height = lineHeight(12) + 9 + lineHeight(11);
    if (content.clipboardLine) height += 9 + lineHeight(11);
    return height;
}

// The saving line and its gap of 7 count only when there is a saving, so a lone size line is
// centred by itself.
int resultStackHeight(const JobRowContent& content) {
    return lineHeight(12) + (content.saving ? 7 + lineHeight(10) : 0);
}

int statusStackHeight(const JobRowContent& content) {
    int height = std::max(13, lineHeight(12));
    if (content.keptOriginal) height += 7 + lineHeight(10);
    if (content.error) height += 7 + static_cast<int>(errorLines(*content.error).size()) * lineHeight(10);
    return height;
}

// The tallest column sets the height of the band in which each column is then centred. The picture
// keeps it at 48 or more.
int contentHeight(const JobRowContent& content) {
    return std::max({pictureSide, nameStackHeight(content), resultStackHeight(content), statusStackHeight(content),
                     buttonSide});
}

// Unlike a lookup by adaptive colour, this answers with finished colours, so the accent needs no
// special care from the caller.
QColor toneColor(const Theme& theme, Tone tone) {
    switch (tone) {
        case Tone::primary: return theme.color(Theme::primary);
        case Tone::secondary: return theme.color(Theme::secondary);
        case Tone::success: return theme.color(Theme::success);
        case Tone::accent: return Theme::accent();
    }
    return theme.color(Theme::primary);
}

// Text too wide for its box is elided, never wrapped. The font and pen stay set on the painter
// afterwards, so code that draws text by itself must set its own.
void drawLine(QPainter& painter, const QRect& box, const QString& text, int size, const QColor& color,
              Qt::TextElideMode elide = Qt::ElideRight) {
    const QFont font = kitFont(size);
    painter.setFont(font);
    painter.setPen(color);
    painter.drawText(box, Qt::AlignLeft | Qt::AlignVCenter, QFontMetrics(font).elidedText(text, elide, box.width()));
}

// A null pointer and an empty pixmap both lead to the photo symbol. Saving and restoring the
// painter keeps the rounded clip from cutting the rest of the row.
void paintPicture(QPainter& painter, const Theme& theme, const QRect& box, const QPixmap* picture) {
    painter.save();
    QPainterPath clip;
    clip.addRoundedRect(QRectF(box), 9, 9);
    painter.setClipPath(clip);
    if (picture && !picture->isNull()) {
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        // Scaled to fill the square, what overflows cropped.
        const QSizeF size = picture->deviceIndependentSize();
        // The fit is worked out in device-independent units. A 200 by 100 pixmap with a ratio of 2
        // counts as 100 by 50 and is scaled to 96 by 48, centred over the square.
        const QSizeF filled = size.scaled(QSizeF(box.size()), Qt::KeepAspectRatioByExpanding);
        const QRectF target(box.x() + (box.width() - filled.width()) / 2, box.y() + (box.height() - filled.height()) / 2,
                            filled.width(), filled.height());
        // The source rectangle is given in the pixmap's real pixels, unlike the target. Using the
        // device-independent size here would draw only a part of a high-density picture.
        painter.drawPixmap(target, *picture, QRectF(QPointF(0, 0), picture->size()));
    } else {
        painter.fillRect(box, theme.color(Theme::field));
        // The desktop's second-level title font is 17 pixels.
        const int symbol = symbolSize(17);
        Icons::installed().paint(painter, "photo",
                                 QRectF(box.x() + (box.width() - symbol) / 2.0, box.y() + (box.height() - symbol) / 2.0,
                                        symbol, symbol),
                                 theme.color(Theme::secondary));
    }
    painter.restore();
}

// The step comes from the caller, as nothing here keeps time, and only the spinner uses it. The
// spinner moves and turns the painter, so the state is restored before the next column is drawn.
void paintMarker(QPainter& painter, const QRectF& box, StatusMarker kind, const QColor& color, int step) {
    painter.save();
    switch (kind) {
        case StatusMarker::smallDot:
            painter.setPen(Qt::NoPen);
            painter.setBrush(color);
            painter.drawEllipse(box.center(), 2.5, 2.5);
            break;
        case StatusMarker::spinner:
            // The desktop's smallest busy indicator: twelve spokes, the newest brightest.
            painter.translate(box.center());
            for (int spoke = 0; spoke < 12; ++spoke) {
                // The step should lie within 0 to 11. Adding 12 then keeps the age from going
                // negative: spoke 0 at step 11 gives 1. Age 0 is fully opaque and age 11 has an
                // opacity of about 0.15.
                const int age = (spoke - step + 12) % 12;
                painter.setPen(QPen(withOpacity(color, 1.0 - age / 13.0), 1.5, Qt::SolidLine, Qt::RoundCap));
                painter.drawLine(QPointF(0, -2.6), QPointF(0, -5.4));
                painter.rotate(30);
            }
            break;
        case StatusMarker::checkmark: Icons::installed().paint(painter, "checkmark", box, color); break;
        case StatusMarker::exclamation: Icons::installed().paint(painter, "exclamationmark.circle", box, color); break;
        case StatusMarker::dot: Icons::installed().paint(painter, "circle.fill", box.adjusted(1, 1, -1, -1), color); break;
    }
    painter.restore();
}

// The status text starts after this width, so it must agree with the box in which paintMarker()
// draws.
int markerWidth(StatusMarker kind) {
    return kind == StatusMarker::spinner ? 12 : (kind == StatusMarker::smallDot ? 6 : 13);
}

// A kit icon button: a card tile that turns to the selected colour under the pointer, dimmed and shrunk a
// little while pressed, with its outline.
void paintButton(QPainter& painter, const Theme& theme, const QRect& box, const std::string& icon, bool hovered,
                 bool pressed) {
    painter.save();
    painter.setOpacity(pressed ? 0.7 : 1.0);
    QRectF tile(box);
    if (pressed) {
        const QPointF centre = tile.center();
        // Moving the origin to the tile's centre makes it shrink in place; scaling alone would
        // also pull it towards the painter's origin. A 32 wide tile loses 0.32 on each side, while
        // the rectangle used for hit-testing stays whole.
        painter.translate(centre);
        painter.scale(0.98, 0.98);
        painter.translate(-centre);
    }
    paintOutlinedPanel(painter, tile, 10, theme.color(hovered ? Theme::selected : Theme::card),
                       theme.color(Theme::border, 0.6));
    // The label is given an icon and no text, and is painted after the panel so that it lies on
    // top.
    ButtonLabel label;
    label.icon = icon;
    label.font = kitFont(14, QFont::Medium);
    label.paint(painter, tile, theme.color(Theme::primary));
    painter.restore();
}

}  // namespace

// The extra pixel is the bottom line of the row, where the divider goes. A row no taller than its
// picture needs 15 + 48 + 15 + 1 = 79.
int jobRowHeight(const JobRowContent& content) { return verticalPadding * 2 + contentHeight(content) + 1; }

// Painting uses these same rectangles, so what is drawn and what is hit agree. The row must have
// the height jobRowHeight() gives for this content, as everything is measured from its top.
JobRowGeometry jobRowGeometry(const QRect& row, const JobRowContent& content) {
    JobRowGeometry geometry;
    const int top = row.top() + verticalPadding;
    const int band = contentHeight(content);
    const int left = row.left() + jobColumns::sidePadding;
    // Left plus width is the edge just past the row; QRect::right() would be one pixel less.
    const int right = row.left() + row.width() - jobColumns::sidePadding;
    // The fixed columns are placed from the right edge inwards, and the name gets what is left
    // before them.
    const int actionsLeft = right - jobColumns::actions;
    const int statusLeft = actionsLeft - jobColumns::status;
    const int nameRight = statusLeft - jobColumns::result - jobColumns::source - nameRightPadding;

    geometry.picture = QRect(left, top + (band - pictureSide) / 2, pictureSide, pictureSide);
    const int textLeft = left + pictureSide + pictureGap;
    const int nameTop = top + (band - nameStackHeight(content)) / 2;
    // The rectangle spans the whole text column, however short the name is. In a very narrow row
    // its width stops at zero instead of turning negative.
    geometry.name = QRect(textLeft, nameTop, std::max(0, nameRight - textLeft), lineHeight(12));

    if (content.error) {
        const int statusTop = top + (band - statusStackHeight(content)) / 2;
        // Follows the order of the status stack: first the status line and a gap, then the
        // kept-original note with its own gap, if present. It must agree with statusStackHeight().
        // Without an error the rectangle stays empty.
        int y = statusTop + std::max(13, lineHeight(12)) + 7;
        if (content.keptOriginal) y += lineHeight(10) + 7;
        geometry.error = QRect(statusLeft, y, jobColumns::status,
                               static_cast<int>(errorLines(*content.error).size()) * lineHeight(10));
    }

    const int buttonTop = top + (band - buttonSide) / 2;
    if (content.firstButton) {
        // The pair is centred in the column. In a column 72 wide, two buttons of 32 and a gap of 6
        // leave 2, so the first starts 1 pixel in and the second 39 pixels in.
        const int first = actionsLeft + (jobColumns::actions - 2 * buttonSide - buttonGap) / 2;
        geometry.buttons[0] = QRect(first, buttonTop, buttonSide, buttonSide);
        geometry.buttons[1] = QRect(first + buttonSide + buttonGap, buttonTop, buttonSide, buttonSide);
    } else {
        // A flexible space takes the first slot, so the second button keeps the right edge.
        geometry.buttons[1] = QRect(actionsLeft + jobColumns::actions - buttonSide, buttonTop, buttonSide, buttonSide);
    }
    return geometry;
}

void paintJobRow(QPainter& painter, const Theme& theme, const QRect& row, const JobRowContent& content,
                 const JobRowLook& look) {
    // Saved once here and restored at the end, since the steps below change font, pen and brush
    // freely.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const JobRowGeometry geometry = jobRowGeometry(row, content);
    const int top = row.top() + verticalPadding;
    // The same band as in jobRowGeometry(), worked out again to centre the columns for which the
    // geometry holds no rectangle.
    const int band = contentHeight(content);
    const QColor primary = theme.color(Theme::primary);
    const QColor secondary = theme.color(Theme::secondary);

    paintPicture(painter, theme, geometry.picture, look.picture);

    // The name: the stem cut at its end when narrow, the extension always whole.
    const QFont nameFont = kitFont(12);
    const QFontMetrics nameMetrics(nameFont);
    const QString extension = qs(content.extension);
    const int extensionWidth = nameMetrics.horizontalAdvance(extension);
    // The extension's width is set aside first and the stem gets the rest. If the extension alone
    // fills the column, the stem's room is zero.
    const int stemRoom = std::max(0, geometry.name.width() - extensionWidth);
    const QString stem = nameMetrics.elidedText(qs(content.stem), Qt::ElideRight, stemRoom);
    // Measured after eliding, so the extension starts right where the shortened stem ends.
    const int stemWidth = nameMetrics.horizontalAdvance(stem);
    painter.setFont(nameFont);
    painter.setPen(primary);
    // The box is one pixel wider than the measured text, which leaves some slack before the last
    // letter would be clipped.
    painter.drawText(QRect(geometry.name.left(), geometry.name.top(), stemWidth + 1, geometry.name.height()),
                     Qt::AlignLeft | Qt::AlignVCenter, stem);
    if (!extension.isEmpty())
        painter.drawText(QRect(geometry.name.left() + stemWidth, geometry.name.top(), extensionWidth + 1,
                               geometry.name.height()),
                         Qt::AlignLeft | Qt::AlignVCenter, extension);
    // QRect::bottom() is the last pixel inside the rectangle, so 1 is added to get below it, and
    // then the gap of 9.
    int y = geometry.name.bottom() + 1 + 9;
    drawLine(painter, QRect(geometry.name.left(), y, geometry.name.width(), lineHeight(11)), qs(content.dimensions), 11,
             secondary);
    if (content.clipboardLine) {
        y += lineHeight(11) + 9;
        drawLine(painter, QRect(geometry.name.left(), y, geometry.name.width(), lineHeight(11)),
                 qs(*content.clipboardLine), 11, secondary);
    }

    // These edges repeat the calculation in jobRowGeometry() and must change together with it, or
    // the texts will drift away from the buttons and the error area.
    const int right = row.left() + row.width() - jobColumns::sidePadding;
    const int actionsLeft = right - jobColumns::actions;
    const int statusLeft = actionsLeft - jobColumns::status;
    const int resultLeft = statusLeft - jobColumns::result;
    const int sourceLeft = resultLeft - jobColumns::source;

    drawLine(painter, QRect(sourceLeft, top + (band - lineHeight(12)) / 2, jobColumns::source, lineHeight(12)),
             qs(content.sourceSize), 12, primary);

    // Each column is centred by its own height, so y starts afresh here and again for the status
    // column.
    y = top + (band - resultStackHeight(content)) / 2;
    drawLine(painter, QRect(resultLeft, y, jobColumns::result, lineHeight(12)), qs(content.sizeLine), 12, primary);
    if (content.saving)
        drawLine(painter, QRect(resultLeft, y + lineHeight(12) + 7, jobColumns::result, lineHeight(10)),
                 qs(content.saving->text), 10, content.saving->reduced ? theme.color(Theme::success) : secondary);

    y = top + (band - statusStackHeight(content)) / 2;
    const int statusLine = std::max(13, lineHeight(12));
    const QColor statusColor = toneColor(theme, content.statusTone);
    const int marker = markerWidth(content.marker);
    paintMarker(painter, QRectF(statusLeft, y + (statusLine - 13) / 2.0, marker, 13), content.marker, statusColor,
                look.spinnerStep);
    // The text gets what the marker and its gap leave, so it begins further left after a small dot
    // than after a symbol.
    drawLine(painter, QRect(statusLeft + marker + markerGap, y, jobColumns::status - marker - markerGap, statusLine),
             qs(content.statusText), 12, statusColor);
    y += statusLine;
    if (content.keptOriginal) {
        y += 7;
        drawLine(painter, QRect(statusLeft, y, jobColumns::status, lineHeight(10)), qs(*content.keptOriginal), 10,
                 secondary);
        y += lineHeight(10);
    }
    if (content.error) {
        // The start comes from the geometry, so the painted lines fill exactly the area reported
        // for the error.
        int lineTop = geometry.error.top();
        for (const QString& line : errorLines(*content.error)) {
            drawLine(painter, QRect(statusLeft, lineTop, jobColumns::status, lineHeight(10)), line, 10,
                     theme.color(Theme::danger));
            lineTop += lineHeight(10);
        }
    }

    // The order matches the slots in geometry.buttons and the indices in look.buttons, so one
    // number names the same button in all three.
    const std::array<const RowButton*, 2> buttons{content.firstButton ? &*content.firstButton : nullptr,
                                                  &content.secondButton};
    for (int slot = 0; slot < 2; ++slot) {
        // An absent first button is skipped, and its rectangle is empty as well.
        if (!buttons[slot] || geometry.buttons[slot].isEmpty()) continue;
        // Hover and press are compared with the slot number, so a value other than 0 or 1
        // highlights neither button.
        paintButton(painter, theme, geometry.buttons[slot], buttons[slot]->icon, look.buttons.hovered == slot,
                    look.buttons.pressed == slot);
    }

    // The ring comes after the columns so that nothing covers it, and without a brush so that it
    // doesn't fill the row.
    if (look.focused) {
        painter.setPen(QPen(withOpacity(Theme::accent(), 0.9), 2));
        painter.setBrush(Qt::NoBrush);
        // The bottom is inset by one more than the other sides because the row's last pixel line
        // belongs to the divider.
        painter.drawRoundedRect(QRectF(row).adjusted(3, 3, -3, -4), 10, 10);
    }
    // Fills the one-pixel line that jobRowHeight() adds below the padding, so the divider takes no
    // space from the content.
    if (look.divider)
        painter.fillRect(QRect(row.left(), row.bottom(), row.width(), 1), theme.color(Theme::border, 0.5));
    painter.restore();
}

}  // namespace mirelo::ui
