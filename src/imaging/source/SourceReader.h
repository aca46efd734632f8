// The interface each format's reader gives ImageSource, and the readers' constructors.
#pragma once

#include "mirelo/imaging/Bitmap.h"
#include "mirelo/imaging/ImageSource.h"
#include "mirelo/imaging/Properties.h"

#include <memory>
#include <span>
#include <string_view>

namespace mirelo::imaging {

class SourceReader {
public:
    virtual ~SourceReader() = default;
    virtual std::string_view type() const = 0;
    virtual bool complete() const = 0;
    virtual std::int64_t frameCount() const = 0;
    // Throws CodecError::invalidInput when the frame cannot be decoded completely.
    virtual Bitmap frame(std::int64_t index) const = 0;
    virtual PropertyMap frameProperties(std::int64_t index) const = 0;
    virtual PropertyMap fileProperties() const { return {}; }
};

// Each returns null when the data is not its format or its header is unreadable. The bytes are copied.
std::unique_ptr<SourceReader> openJPEG(std::span<const std::uint8_t> data);
std::unique_ptr<SourceReader> openPNG(std::span<const std::uint8_t> data);
std::unique_ptr<SourceReader> openGIF(std::span<const std::uint8_t> data);
std::unique_ptr<SourceReader> openWebP(std::span<const std::uint8_t> data);
std::unique_ptr<SourceReader> openHEIF(std::span<const std::uint8_t> data);
std::unique_ptr<SourceReader> openTIFF(std::span<const std::uint8_t> data);

// Each format's part of ImageSource::decodesWhole, beside its reader's decoder.
bool jpegDecodesWhole(std::span<const std::uint8_t> data, const SizeLimits& limits);
bool pngDecodesWhole(std::span<const std::uint8_t> data, const SizeLimits& limits);
bool gifDecodesWhole(std::span<const std::uint8_t> data, const SizeLimits& limits);
bool webpDecodesWhole(std::span<const std::uint8_t> data, const SizeLimits& limits);

// Signatures, shared by ImageSource and the readers.
bool looksLikeJPEG(std::span<const std::uint8_t> data);
bool looksLikePNG(std::span<const std::uint8_t> data);
bool looksLikeGIF(std::span<const std::uint8_t> data);
bool looksLikeWebP(std::span<const std::uint8_t> data);
bool looksLikeHEIF(std::span<const std::uint8_t> data);
bool looksLikeTIFF(std::span<const std::uint8_t> data);

// Shared property helpers.
void setPixelSize(PropertyMap& properties, std::int64_t width, std::int64_t height);

}  // namespace mirelo::imaging
