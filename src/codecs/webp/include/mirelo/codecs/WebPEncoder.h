// Lossy WebP files from RGBA pixels: alpha division, the native encode, and the container with ICCP, EXIF and XMP.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "mirelo/core/Format.h"

namespace mirelo {

// Caller-owned straight-alpha RGBA pixels, rows `stride` bytes apart, top first.
struct RgbaPixels {
    const std::uint8_t* data = nullptr;
    std::int64_t width = 0;
    std::int64_t height = 0;
    std::size_t stride = 0;
};

class WebPEncoder {
public:
    // A whole WebP file: the level's lossy bitstream with `icc` as "ICCP" (when not empty), when given
    // `exif` as "EXIF", and a non-empty `xmp` packet as "XMP ". Throws CodecError::encodingFailed ("libwebp",
    // "WebP mux", "WebP ICCP chunk", "WebP EXIF chunk", "WebP XMP  chunk", "WebP assemble").
    static std::vector<std::uint8_t> encode(const RgbaPixels& pixels, Quality quality,
                                            std::span<const std::uint8_t> icc,
                                            std::optional<std::span<const std::uint8_t>> exif,
                                            std::span<const std::uint8_t> xmp = {});

    // The bare bitstream of the native encoder; throws "libwebp".
    static std::vector<std::uint8_t> bitstream(const RgbaPixels& pixels, Quality quality);

    // Wraps a bitstream into the container; an empty icc adds no "ICCP", an absent or empty exif no "EXIF",
    // an empty xmp no "XMP ".
    static std::vector<std::uint8_t> assemble(std::span<const std::uint8_t> bitstream,
                                              std::span<const std::uint8_t> icc,
                                              std::optional<std::span<const std::uint8_t>> exif,
                                              std::span<const std::uint8_t> xmp = {});

    // The "EXIF" chunk starts at the TIFF byte-order mark: a JPEG APP1 "Exif\0\0" header is dropped,
    // since EXIF readers of WebP files do not expect it.
    static std::span<const std::uint8_t> exifChunkPayload(std::span<const std::uint8_t> exif);

    // Turns premultiplied RGBA into straight alpha in place; alpha 0 and 255 pixels are left as they are.
    static void unpremultiply(std::uint8_t* rgba, std::int64_t width, std::int64_t height, std::size_t stride);
};

}  // namespace mirelo
