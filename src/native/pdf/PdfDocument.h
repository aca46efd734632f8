// Opening a PDF from memory quietly: warnings recorded, never printed, and damaged files not repaired.
#pragma once

#include <qpdf/QPDF.hh>

#include <cstddef>
#include <cstdint>
#include <memory>

namespace mirelo::native::pdf {

// Opens `length` bytes at `data` (which must outlive the document) under `description`.
std::unique_ptr<QPDF> openQuietly(const char* description, const std::uint8_t* data, std::size_t length);

}  // namespace mirelo::native::pdf
