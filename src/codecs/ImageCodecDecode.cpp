// Format detection through the back-end table, and decoding into one frame.
#include "mirelo/codecs/ImageCodec.h"

#include "CodecTable.h"
#include "mirelo/imaging/ImageSource.h"
#include "mirelo/imaging/PNGChunks.h"

namespace mirelo {
namespace {

// Answers two questions in decode: whether more than one frame is accepted, and whether the file's
// bytes are kept beside the first frame.
bool keepsOriginal(ImageFormat format) {
    return format == ImageFormat::apng || format == ImageFormat::gif || format == ImageFormat::tiff ||
           format == ImageFormat::jxl;
}

}  // namespace

namespace PNGChunks {

bool hasAnimation(std::span<const std::uint8_t> data) { return png::hasAnimationChunk(data); }

}  // namespace PNGChunks

bool ImageCodec::completePNG(std::span<const std::uint8_t> data) { return png::isCompletePNG(data); }

std::optional<ImageFormat> ImageCodec::inputFormat(std::span<const std::uint8_t> data) {
    // The table's sniffers run before ImageSource is asked, so a format with its own sniffer is
    // named even if ImageSource does not know it.
    for (const codecs::CodecBackend& backend : codecs::backends())
        if (backend.sniff && backend.sniff(data)) return backend.format;
    auto source = ImageSource::create(data);
    if (!source) return std::nullopt;
    auto format = source->format();
    // ImageSource gives both kinds as PNG, so the animation chunk makes the difference. An unset
    // format compares unequal to png and is returned as it is.
    if (format == ImageFormat::png && PNGChunks::hasAnimation(data)) return ImageFormat::apng;
    return format;
}

DecodedImage ImageCodec::decode(std::span<const std::uint8_t> data) {
    // Needs both functions, so a PDF passes on to ImageSource. What a table decoder returns skips
    // the checks below.
    for (const codecs::CodecBackend& backend : codecs::backends())
        if (backend.sniff && backend.decode && backend.sniff(data)) return backend.decode(data);

    auto source = ImageSource::create(data);
    // Stricter than inputFormat, which can name the format of a file that is cut short.
    if (!source || !source->complete()) throw CodecError::invalidInput();
    auto format = source->format();
    if (!format) throw CodecError::invalidInput();
    if (*format == ImageFormat::png) {
        if (!completePNG(data)) throw CodecError::invalidInput();
        // Must happen before the frame test, because PNG is not in keepsOriginal and an animation
        // of several frames would be refused.
        if (PNGChunks::hasAnimation(data)) format = ImageFormat::apng;
    }
    const std::int64_t frames = source->count();
    // A TIFF of five pages passes with frames at 5, though only page 0 is decoded; two frames in a
    // HEIC are refused, and so is a count of 0.
    if (frames < 1 || (frames > 1 && !keepsOriginal(*format))) throw CodecError::unsupportedFrames();
    Bitmap image = source->image(0);
    PropertyMap properties = source->properties(0);
    std::optional<ByteString> original;
    // Copied because data is only borrowed, while the image may outlive the caller's buffer.
    if (keepsOriginal(*format)) original = ByteString(data.begin(), data.end());
    return DecodedImage{std::move(image), std::move(properties), *format, frames, std::move(original)};
}

}  // namespace mirelo
