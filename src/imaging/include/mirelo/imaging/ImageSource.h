// A readable image file in memory: its type by signature, frame count, per-frame pixels and properties.
#pragma once

#include "mirelo/core/Format.h"
#include "mirelo/imaging/Bitmap.h"
#include "mirelo/imaging/Properties.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>

namespace mirelo {

namespace imaging {
class SourceReader;
}

// Bounds a caller sets on every side and pixel count that a decodability check meets.
struct SizeLimits {
    std::int64_t maxSide = PixelLimits::maxSide;
    std::int64_t maxPixels = PixelLimits::maxPixels;
    constexpr bool allows(std::int64_t width, std::int64_t height) const {
        return width >= 1 && height >= 1 && width <= maxSide && height <= maxSide && width <= maxPixels / height;
    }
};

// Reads JPEG, PNG and APNG, GIF, WebP, HEIC/HEIF and TIFF. AVIF, JPEG XL and SVG have codecs of their own.
class ImageSource {
public:
    // Absent when no reader recognises the data's signature or its header cannot be read.
    static std::optional<ImageSource> create(std::span<const std::uint8_t> data);

    // The format whose signature the data begins with (jpeg, png, gif, webp, tiff or heic; an APNG is png),
    // absent for any other; only the first bytes are looked at.
    static std::optional<ImageFormat> formatBySignature(std::span<const std::uint8_t> data);

    // Whether a JPEG, PNG, GIF or WebP file decodes to its end with every side within `limits`, checked by the
    // readers' own decoders with no frame kept (rows go to one scratch row). A PNG's chunks must run to IEND
    // and its image rows decode; a JPEG must end without an error or a premature end (other libjpeg
    // warnings pass); a GIF needs one image or more, each whole, and its trailer; a WebP decodes its still
    // image or, in a complete container, every animation frame. False for every other format.
    static bool decodesWhole(std::span<const std::uint8_t> data, const SizeLimits& limits);

    ImageSource(ImageSource&&) noexcept;
    ImageSource& operator=(ImageSource&&) noexcept;
    ~ImageSource();

    // The uniform type identifier ("public.jpeg", "public.png", ...).
    std::string_view type() const;
    // The type mapped to a format (png stays png here; animation is the caller's test).
    std::optional<ImageFormat> format() const { return imageFormatFromUTI(type()); }
    // False when the file is cut short or its structure is broken before the first frame.
    bool complete() const;
    std::int64_t count() const;

    // A fully decoded frame (composited for animations); throws CodecError::invalidInput when it cannot be made.
    Bitmap image(std::int64_t index) const;
    // The frame's property dictionary; empty for an index out of range.
    PropertyMap properties(std::int64_t index) const;
    // Properties of the whole file (loop counts and the like).
    PropertyMap fileProperties() const;

private:
    explicit ImageSource(std::unique_ptr<imaging::SourceReader> reader);
    std::unique_ptr<imaging::SourceReader> reader_;
};

}  // namespace mirelo
