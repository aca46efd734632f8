// Painting one job row from its decided content: picture, name, sizes, status, result and its two buttons,
// and where each of them sits, so a list can hit-test the buttons without a widget per row.
#pragma once

#include <array>
#include <optional>

#include <QPixmap>
#include <QRect>

#include "mirelo/ui/main/JobRowContent.h"

class QPainter;

namespace mirelo::ui {

class Theme;

// Column widths shared with the job list's column titles, and the row's padding.
namespace jobColumns {
inline constexpr int sidePadding = 16;
inline constexpr int source = 96;
inline constexpr int result = 120;
inline constexpr int status = 140;
inline constexpr int actions = 72;
}  // namespace jobColumns

struct JobRowGeometry {
    QRect picture;
    QRect name;   // the name line, which carries the path as its tooltip
    QRect error;  // the error lines, empty without an error
    // The first slot's button (reveal or retry) and the second's (remove or cancel); absent slots are empty.
    std::array<QRect, 2> buttons;
};

// What the pointer does to a row's buttons.
struct RowButtonState {
    int hovered = -1;  // slot index, or -1
    int pressed = -1;
};

// The height of a row with this content, the 1-pixel divider below it included.
int jobRowHeight(const JobRowContent& content);
JobRowGeometry jobRowGeometry(const QRect& row, const JobRowContent& content);

struct JobRowLook {
    const QPixmap* picture = nullptr;  // absent: the photo symbol on the field colour
    RowButtonState buttons;
    int spinnerStep = 0;  // 0–11, the turning marker's frame
    bool divider = true;  // false for the last row
    bool focused = false; // the keyboard's current row in a focused list
};

void paintJobRow(QPainter& painter, const Theme& theme, const QRect& row, const JobRowContent& content,
                 const JobRowLook& look);

}  // namespace mirelo::ui
