// JPEG XL decoding and JPEG XL-to-JPEG XL transcoding over the flat libjxl functions.
#include "mirelo/codecs/JXLCodec.h"

#include "JXLNative.h"

#include <limits>
#include <utility>

namespace mirelo {
namespace {

// A missing, unreadable or non-RGB profile falls back to sRGB, because the pixels it describes are
// always RGBA.
ColorSpace decodedSpace(const std::uint8_t* icc, std::uint64_t size) {
    if (icc != nullptr && size > 0)
        if (auto space = ColorSpace::fromICC({icc, static_cast<std::size_t>(size)});
            space && space->model() == ColorSpace::Model::rgb)
            return *space;
    return ColorSpace::sRGB();
}

// The preview's straight RGBA as the premultiplied bitmap every codec works on.
ByteString premultiplied(const std::uint8_t* straight, std::size_t byteCount) {
    ByteString out(straight, straight + byteCount);
    // Reads whole groups of four, so byteCount must be a multiple of 4.
    for (std::size_t i = 0; i < byteCount; i += 4) {
        const std::uint32_t a = out[i + 3];
        if (a == 255) continue;
        // Rounds to nearest: 200 at alpha 128 becomes (25600 + 127) / 255 = 100. Alpha itself is
        // left as it was.
        for (int c = 0; c < 3; ++c) out[i + c] = static_cast<std::uint8_t>((out[i + c] * a + 127) / 255);
    }
    return out;
}

// A width of 0 means that no resizing is asked for; encode then skips its size check and passes
// the zeros on to the native call.
struct TranscodeTarget {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    Rect placement;
};

// Refuses what 32 bits cannot hold instead of narrowing it: 4294967296 would become 0, which reads
// as no resizing.
std::uint32_t side(std::int64_t value) {
    if (value < 0 || value > std::numeric_limits<std::uint32_t>::max()) throw CodecError::encodingFailed("JPEG XL");
    return static_cast<std::uint32_t>(value);
}

// Works out the canvas in displayed orientation, since that is what the geometry callback is
// given. Any mode but original costs a full decode, and input that fails it surfaces here as
// decode's error rather than as an encoding failure.
TranscodeTarget targetFor(std::span<const std::uint8_t> data, const ResizeSpec& resize, const JXLGeometry& geometry) {
    if (resize.mode == ResizeMode::original) return {};
    const DecodedImage image = JXLCodec::decode(data);
    const std::int64_t orientation = image.orientation();
    // Orientations 5 to 8 exchange the axes, so stored width is displayed height.
    const bool turned = orientation >= 5 && orientation <= 8;
    const std::int64_t displayedWidth = turned ? image.image.height() : image.image.width();
    const std::int64_t displayedHeight = turned ? image.image.width() : image.image.height();
    const JXLCanvas canvas = geometry(displayedWidth, displayedHeight);
    // A canvas equal to the displayed image and filled by it needs no resizing, so it is treated
    // like the original mode. Both tests are needed: a canvas of the same size may still place the
    // image in only part of it.
    if (canvas.width == displayedWidth && canvas.height == displayedHeight &&
        canvas.drawRect == Rect{0, 0, static_cast<double>(displayedWidth), static_cast<double>(displayedHeight)})
        return {};
    // The native side works in stored orientation.
    if (!turned) return {side(canvas.width), side(canvas.height), canvas.drawRect};
    // Transposes canvas and placement together. A stored 4000 × 3000 image with orientation 6 is
    // displayed as 3000 × 4000; a 1500 × 2200 canvas with the image at (0, 100) sized 1500 × 2000
    // becomes 2200 × 1500 with it at (100, 0) sized 2000 × 1500.
    const Rect r = canvas.drawRect;
    return {side(canvas.height), side(canvas.width), Rect{r.y, r.x, r.height, r.width}};
}

}  // namespace

DecodedImage JXLCodec::decode(std::span<const std::uint8_t> data) {
    std::uint32_t width = 0, height = 0, frames = 0;
    std::int32_t orientation = 1;
    std::uint8_t* icc = nullptr;
    std::uint8_t* decoded = nullptr;
    std::size_t iccSize = 0, pixelBytes = 0;
    const std::int32_t status = mirl_jxl_preview(data.data(), data.size(), &width, &height, &frames, &orientation,
                                                 &icc, &iccSize, &decoded, &pixelBytes);
    // Both buffers get an owner before the status is looked at, so each exit below frees them,
    // exceptions included.
    const jxl::NativeBuffer pixels(decoded), profile(icc);
    // Gives the size check the chance to report its own error; if it returns, the status test
    // below still rejects the image.
    if (status == MIRL_JXL_TOO_LARGE) checkImageSize(width, height, MIRL_JXL_MAX_PIXELS, MIRL_JXL_MAX_PIXELS);
    // Widening to size_t before multiplying keeps the byte count from overflowing in 32 bits. A
    // buffer shorter than the rows is refused because premultiplied reads all of them.
    if (status != MIRL_JXL_OK || !pixels || width == 0 || height == 0 ||
        pixelBytes < std::size_t{width} * 4 * height)
        throw CodecError::invalidInput();
    // Failures while building the bitmap come from the input too, so callers see them as invalid
    // input.
    try {
        const std::size_t rowBytes = std::size_t{width} * 4;
        Bitmap bitmap(width, height, PixelLayout::rgba8Premultiplied, decodedSpace(icc, iccSize), rowBytes,
                      premultiplied(pixels.get(), rowBytes * height));
        PropertyMap properties;
        properties[std::string(property::orientation)] = static_cast<std::int64_t>(static_cast<std::uint32_t>(orientation));
        // The source bytes are copied in, so the result does not depend on the caller's span
        // staying alive.
        return DecodedImage{std::move(bitmap), std::move(properties), ImageFormat::jxl,
                            static_cast<std::int64_t>(frames), ByteString(data.begin(), data.end())};
    } catch (const CodecError&) {
        throw CodecError::invalidInput();
    }
}

// Fails under the same status and size rules as decode, but receives no pixels and so has nothing
// to free.
void JXLCodec::checkDecodes(std::span<const std::uint8_t> data) {
    std::uint32_t width = 0, height = 0;
    const std::int32_t status = mirl_jxl_check(data.data(), data.size(), &width, &height);
    if (status == MIRL_JXL_TOO_LARGE) checkImageSize(width, height, MIRL_JXL_MAX_PIXELS, MIRL_JXL_MAX_PIXELS);
    if (status != MIRL_JXL_OK || width == 0 || height == 0) throw CodecError::invalidInput();
}

ByteString JXLCodec::encode(std::span<const std::uint8_t> data, Quality quality, bool keepMetadata,
                            const ResizeSpec& resize, const JXLGeometry& geometry) {
    const TranscodeTarget target = targetFor(data, resize, geometry);
    // Checks the requested canvas before the native call starts any work on it.
    if (target.width != 0) checkImageSize(target.width, target.height, MIRL_JXL_MAX_PIXELS, MIRL_JXL_MAX_PIXELS);
    std::uint8_t* encoded = nullptr;
    std::size_t size = 0;
    const std::int32_t status = mirl_jxl_transcode_fit(
        data.data(), data.size(), static_cast<std::int32_t>(rawValue(quality)), keepMetadata, target.width,
        target.height, target.placement.x, target.placement.y, target.placement.width, target.placement.height,
        &encoded, &size);
    // Owned before the test, so a buffer returned along with a failure is freed as well.
    const jxl::NativeBuffer out(encoded);
    if (status != MIRL_JXL_OK || !out || size == 0) throw CodecError::encodingFailed("JPEG XL");
    return ByteString(out.get(), out.get() + size);
}

}  // namespace mirelo
