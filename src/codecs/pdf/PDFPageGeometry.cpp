// Reading page boxes and rotation through qpdf, touching only objects of the expected type.
#include "PDFPageGeometry.h"

#include <algorithm>
#include <cmath>

namespace mirelo::pdf {
namespace {

// Reads page boxes and rotation from qpdf objects, checking each object's type before taking its
// value. Boxes of every kind pass through asRect, which turns two opposite corners into an origin
// and a size. Rotation is available as stored or reduced to a quarter turn.
std::optional<PageRect> asRect(QPDFObjectHandle box) {
    if (!box.isArray() || box.getArrayNItems() != 4) return std::nullopt;
    double values[4];
    for (int index = 0; index < 4; ++index) {
        QPDFObjectHandle item = box.getArrayItem(index);
        if (!item.isNumber()) return std::nullopt;
        values[index] = item.getNumericValue();
    }
    // The corners may come in any order: 612 792 0 0 gives origin 0, 0 and size 612 × 792.
    const double left = std::min(values[0], values[2]);
    const double bottom = std::min(values[1], values[3]);
    return PageRect{left, bottom, std::max(values[0], values[2]) - left, std::max(values[1], values[3]) - bottom};
}

}  // namespace

std::optional<PageRect> pageBox(QPDFPageObjectHelper& page, PageBox box) {
    switch (box) {
    // The false arguments ask qpdf not to copy shared or fallback boxes into the page, so reading
    // leaves the document unchanged.
    case PageBox::media: return asRect(page.getMediaBox(false));
    case PageBox::crop: return asRect(page.getCropBox(false, false));
    case PageBox::bleed: return asRect(page.getBleedBox(false, false));
    case PageBox::trim: return asRect(page.getTrimBox(false, false));
    case PageBox::art: return asRect(page.getArtBox(false, false));
    }
    return std::nullopt;
}

std::int64_t storedRotation(QPDFPageObjectHelper& page) {
    QPDFObjectHandle rotate = page.getAttribute("/Rotate", false);
    return rotate.isInteger() ? rotate.getIntValue() : 0;
}

std::int64_t normalisedRotation(QPDFPageObjectHelper& page) {
    // Adding 360 lifts negative angles: -90 becomes 270. The division drops any remainder, so 100
    // becomes 90.
    const std::int64_t quarterTurns = (storedRotation(page) % 360 + 360) % 360 / 90;
    return quarterTurns * 90;
}

}  // namespace mirelo::pdf
