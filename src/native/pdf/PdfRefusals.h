// The documents the optimiser never rewrites, checked cheapest first before any image is touched.
#pragma once

#include "PdfRun.h"

#include <qpdf/QPDF.hh>

namespace mirelo::native::pdf {

// Throws Failure with the first refusal that applies: encrypted, portfolio or XFA, PDF/X by its information
// dictionary, a signature, a PDF/A or PDF/X claim in metadata, no pages.
void refuseUnwritable(QPDF& pdf, RunState& run);

}  // namespace mirelo::native::pdf
