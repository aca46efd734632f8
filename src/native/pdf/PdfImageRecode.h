// The image pass: decode each eligible, drawn image and keep the callback's JPEG when it is smaller.
#pragma once

#include "PdfPlacements.h"

namespace mirelo::native::pdf {

void reencodeImages(QPDF& pdf, const UsageMap& usage, const ObjectSet& protectedSet, mirl_pdf_image_fn callback,
                    RunState& run);

}  // namespace mirelo::native::pdf
