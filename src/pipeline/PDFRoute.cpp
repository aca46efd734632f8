// Calls into the PDF codec, or the refusals that stand in for it until it is built.
#include "PDFRoute.h"

#if __has_include("mirelo/codecs/PDFCodec.h")
#include "mirelo/codecs/PDFCodec.h"
// Forwards the pipeline's PDF calls to the codec, or throws from each of them when the codec's
// header is absent. The choice falls at compile time through this macro, so callers need no
// condition of their own. Both branches must define the same functions with the signatures in
// PDFRoute.h.
#define MIRELO_PIPELINE_PDF 1
#endif

namespace mirelo::pipeline::pdf {

#ifdef MIRELO_PIPELINE_PDF

std::string digest(std::span<const std::uint8_t> data) { return PDFCodec::digest(data); }

PageSize firstPageSize(std::span<const std::uint8_t> data) {
    const PDFInfo info = PDFCodec::inspect(data);
    return {info.width, info.height};
}

std::vector<std::uint8_t> compress(std::span<const std::uint8_t> data, Quality quality, bool keepMetadata,
                                   const CancellationFlag& cancellation) {
    return PDFCodec::compress(data, quality, keepMetadata, cancellation);
}

void validate(std::span<const std::uint8_t> data) { PDFCodec::validate(data); }

void throwSourceChanged() { throw PDFCompressionError::sourceChanged(); }

#else

[[noreturn]] static void unavailable() { throw CodecError::unsupportedFormat("pdf"); }

std::string digest(std::span<const std::uint8_t>) { unavailable(); }
PageSize firstPageSize(std::span<const std::uint8_t>) { unavailable(); }
std::vector<std::uint8_t> compress(std::span<const std::uint8_t>, Quality, bool, const CancellationFlag&) { unavailable(); }
void validate(std::span<const std::uint8_t>) { unavailable(); }
// The header declares this noreturn, so it has to throw in this branch too.
void throwSourceChanged() { unavailable(); }

#endif

}  // namespace mirelo::pipeline::pdf
