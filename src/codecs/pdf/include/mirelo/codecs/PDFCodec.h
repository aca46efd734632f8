// The PDF side of the codecs: detection, digest, first-page facts, optimisation and output validation.
#pragma once

#include "mirelo/codecs/PDFCompressionError.h"
#include "mirelo/core/Bytes.h"
#include "mirelo/core/Cancellation.h"
#include "mirelo/core/Format.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace mirelo {

// A first-page thumbnail: straight-alpha RGBA8, rows of width × 4 bytes, top row first.
struct PDFThumbnail {
    std::int64_t width = 0;
    std::int64_t height = 0;
    Bytes rgba;
};

struct PDFInfo {
    std::int64_t pageCount = 0;
    // Displayed size of the first page in points, rounded up, sides swapped for a quarter-turn rotation.
    std::int64_t width = 0;
    std::int64_t height = 0;
    // Fitted into a 96 × 96 box; absent when the page could not be rendered.
    std::optional<PDFThumbnail> thumbnail;
};

class PDFCodec {
public:
    PDFCodec() = delete;

    // True exactly when the data begins with "%PDF-".
    static bool isPDF(std::span<const std::uint8_t> data);
    // SHA-256 of the data as 64 lower-case hexadecimal digits.
    static std::string digest(std::span<const std::uint8_t> data);
    // Throws PDFCompressionError invalid or encrypted.
    static PDFInfo inspect(std::span<const std::uint8_t> data);
    // The optimised PDF, or the source itself when the output is larger (with keepMetadata: not smaller). Throws
    // PDFCompressionError or CancellationError.
    static Bytes compress(std::span<const std::uint8_t> data, Quality quality, bool keepMetadata,
                          const CancellationFlag& cancellation);
    // Returns when the output is a sound PDF that matches its source (when one is given and opens) page for page;
    // throws PDFCompressionError::validation otherwise.
    static void validate(std::span<const std::uint8_t> data,
                         std::optional<std::span<const std::uint8_t>> source = std::nullopt);
};

}  // namespace mirelo
