// Opening PDFs for the codec's questions: structure through qpdf, text and pictures through poppler, both quiet.
#pragma once

#include <poppler-document.h>
#include <qpdf/QPDF.hh>

#include <cstdint>
#include <memory>
#include <span>

namespace mirelo::pdf {

// The structure of a PDF, read from `data` (which must outlive it) through the native layer's quiet opener.
// Throws what qpdf throws. `lenient` repairs damaged files as a viewer would; our own outputs are read strictly.
std::unique_ptr<QPDF> openStructure(std::span<const std::uint8_t> data, bool lenient);

// poppler misreads password-locked files and can crash on them: callers hand it only documents that qpdf has
// opened and found unencrypted. Null when poppler cannot load the data.
std::unique_ptr<poppler::document> openRendering(std::span<const std::uint8_t> data);

}  // namespace mirelo::pdf
