// Opening a PDF from memory quietly: warnings recorded, never printed; damaged files repaired only when asked.
#pragma once

#include <qpdf/QPDF.hh>

#include <cstddef>
#include <cstdint>
#include <memory>

namespace mirelo::native::pdf {

// Opens `length` bytes at `data` (which must outlive the document) under `description`. Throws what qpdf
// throws. With attemptRecovery a damaged file is repaired as a viewer would; outputs are read strictly.
std::unique_ptr<QPDF> openQuietly(const char* description, const std::uint8_t* data, std::size_t length,
                                  bool attemptRecovery = false);

}  // namespace mirelo::native::pdf
