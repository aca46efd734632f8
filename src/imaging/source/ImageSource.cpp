// ImageSource: picks the reader by signature and forwards to it.
#include "mirelo/imaging/ImageSource.h"

#include "source/SourceReader.h"

#include <cstring>

namespace mirelo {

namespace imaging {

namespace {
// The length test comes before memcmp, so empty or short data gives false and is never read past
// its end. The count n is passed explicitly because some signatures contain NUL bytes, which would
// end a C string early.
bool startsWith(std::span<const std::uint8_t> data, const char* magic, std::size_t n, std::size_t at = 0) {
    return data.size() >= at + n && std::memcmp(data.data() + at, magic, n) == 0;
}
}  // namespace

bool looksLikeJPEG(std::span<const std::uint8_t> d) { return startsWith(d, "\xFF\xD8\xFF", 3); }
bool looksLikePNG(std::span<const std::uint8_t> d) { return startsWith(d, "\x89PNG\r\n\x1A\n", 8); }
bool looksLikeGIF(std::span<const std::uint8_t> d) { return startsWith(d, "GIF87a", 6) || startsWith(d, "GIF89a", 6); }
// Bytes 4 to 7 hold the RIFF size and are skipped. RIFF alone is not enough, since WAV and AVI
// files begin with it too, so at least 12 bytes are needed for a match.
bool looksLikeWebP(std::span<const std::uint8_t> d) { return startsWith(d, "RIFF", 4) && startsWith(d, "WEBP", 4, 8); }
// II marks little-endian and MM big-endian data; the number beside it is 42 ('*') for classic TIFF
// and 43 ('+') for BigTIFF, so its NUL changes sides with the byte order.
bool looksLikeTIFF(std::span<const std::uint8_t> d) {
    return startsWith(d, "II*\0", 4) || startsWith(d, "MM\0*", 4) || startsWith(d, "II+\0", 4) || startsWith(d, "MM\0+", 4);
}

// The file starts with a box whose four size bytes are skipped. Only the major brand at offset 8
// is compared, not the compatible brands after it.
bool looksLikeHEIF(std::span<const std::uint8_t> d) {
    if (!startsWith(d, "ftyp", 4, 4)) return false;
    static constexpr const char* brands[] = {"heic", "heix", "hevc", "hevx", "heim", "heis", "hevm", "hevs", "mif1", "msf1"};
    for (const char* brand : brands)
        if (startsWith(d, brand, 4, 8)) return true;
    return false;
}

void setPixelSize(PropertyMap& properties, std::int64_t width, std::int64_t height) {
    properties[std::string(property::pixelWidth)] = width;
    properties[std::string(property::pixelHeight)] = height;
}

}  // namespace imaging

// Looks at leading bytes only, so a match does not mean the file can be read: the opener may still
// refuse it.
std::optional<ImageFormat> ImageSource::formatBySignature(std::span<const std::uint8_t> data) {
    using namespace imaging;
    if (looksLikeJPEG(data)) return ImageFormat::jpeg;
    if (looksLikePNG(data)) return ImageFormat::png;
    if (looksLikeGIF(data)) return ImageFormat::gif;
    if (looksLikeWebP(data)) return ImageFormat::webp;
    if (looksLikeTIFF(data)) return ImageFormat::tiff;
    if (looksLikeHEIF(data)) return ImageFormat::heic;
    return std::nullopt;
}

// Returns nothing both for an unknown signature and for an opener that gives back null, so a
// constructed ImageSource holds a reader.
std::optional<ImageSource> ImageSource::create(std::span<const std::uint8_t> data) {
    using namespace imaging;
    const std::optional<ImageFormat> format = formatBySignature(data);
    if (!format) return std::nullopt;
    std::unique_ptr<SourceReader> reader;
    switch (*format) {
        case ImageFormat::jpeg: reader = openJPEG(data); break;
        case ImageFormat::png: reader = openPNG(data); break;
        case ImageFormat::gif: reader = openGIF(data); break;
        case ImageFormat::webp: reader = openWebP(data); break;
        case ImageFormat::tiff: reader = openTIFF(data); break;
        case ImageFormat::heic: reader = openHEIF(data); break;
        default: break;
    }
    if (!reader) return std::nullopt;
    return ImageSource(std::move(reader));
}

// TIFF and HEIF fall to the default and give false, although create has openers for them.
bool ImageSource::decodesWhole(std::span<const std::uint8_t> data, const SizeLimits& limits) {
    using namespace imaging;
    const std::optional<ImageFormat> format = formatBySignature(data);
    if (!format) return false;
    switch (*format) {
        case ImageFormat::jpeg: return jpegDecodesWhole(data, limits);
        case ImageFormat::png: return pngDecodesWhole(data, limits);
        case ImageFormat::gif: return gifDecodesWhole(data, limits);
        case ImageFormat::webp: return webpDecodesWhole(data, limits);
        default: return false;
    }
}

// The other methods use reader_ without a null check. A moved-from source has a null reader_ and
// may only be assigned to or destroyed.
ImageSource::ImageSource(std::unique_ptr<imaging::SourceReader> reader) : reader_(std::move(reader)) {}
ImageSource::ImageSource(ImageSource&&) noexcept = default;
ImageSource& ImageSource::operator=(ImageSource&&) noexcept = default;
ImageSource::~ImageSource() = default;

std::string_view ImageSource::type() const { return reader_->type(); }
bool ImageSource::complete() const { return reader_->complete(); }
std::int64_t ImageSource::count() const { return reader_->frameCount(); }

// A bad index throws here, while properties answers it with an empty map. Readers rely on this
// range check and need not repeat it.
Bitmap ImageSource::image(std::int64_t index) const {
    if (index < 0 || index >= reader_->frameCount()) throw CodecError::invalidInput();
    return reader_->frame(index);
}

PropertyMap ImageSource::properties(std::int64_t index) const {
    if (index < 0 || index >= reader_->frameCount()) return {};
    return reader_->frameProperties(index);
}

PropertyMap ImageSource::fileProperties() const { return reader_->fileProperties(); }

}  // namespace mirelo
