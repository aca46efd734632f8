// The stream pass: each stream keeps its own encoding unless Flate at level 9 makes it smaller.
#pragma once

#include "PdfRun.h"

#include <qpdf/QPDF.hh>

namespace mirelo::native::pdf {

// Decodes every stream the writer could decode, deflates it, and either stores that smaller encoding or keeps the
// stream's own (a PNG-predicted image, say, which plain Flate would make many times larger). Either way the writer
// leaves the stream as it is found afterwards, so each stream is compressed once.
void keepSmallerEncodings(QPDF& pdf, RunState& run);

}  // namespace mirelo::native::pdf
