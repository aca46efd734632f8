// Page boxes and rotation as the codec compares and reports them.
#pragma once

#include <qpdf/QPDFPageObjectHelper.hh>

#include <cstdint>
#include <optional>

namespace mirelo::pdf {

struct PageRect {
    double x = 0, y = 0, width = 0, height = 0;
};

enum class PageBox { media, crop, bleed, trim, art };

// The box with its standard fallbacks (crop to media, the others to crop), normalised so width and height are
// not negative; nothing when the box is not four numbers.
std::optional<PageRect> pageBox(QPDFPageObjectHelper& page, PageBox box);

// The inherited /Rotate in degrees as stored (0 when absent or not an integer).
std::int64_t storedRotation(QPDFPageObjectHelper& page);
// The rotation reduced to 0, 90, 180 or 270.
std::int64_t normalisedRotation(QPDFPageObjectHelper& page);

}  // namespace mirelo::pdf
