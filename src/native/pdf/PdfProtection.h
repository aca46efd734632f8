// Images reached from anything but page content (patterns, glyphs, masks, appearances, undrawn forms) are kept.
#pragma once

#include "PdfPlacements.h"

namespace mirelo::native::pdf {

// The images that must not be re-encoded, given the forms page content draws.
ObjectSet protectedImages(QPDF& pdf, const ObjectSet& formsDrawn);

}  // namespace mirelo::native::pdf
