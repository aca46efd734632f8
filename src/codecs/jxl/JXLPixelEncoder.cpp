// JPEG XL written from decoded pixels: frames resized, drawn premultiplied, and handed to libjxl at once.
#include "mirelo/codecs/JXLPixelEncoder.h"

#include "JXLFrameTiming.h"
#include "JXLMetadata.h"
#include "JXLNative.h"
#include "mirelo/imaging/Drawing.h"
#include "mirelo/imaging/ImageSource.h"
#include "mirelo/imaging/Orientation.h"
#include "mirelo/imaging/OutputProperties.h"

#include <cstring>
#include <optional>
#include <vector>

namespace mirelo {
namespace {

struct Canvas {
    std::int64_t width = 0;
    std::int64_t height = 0;
    std::uint32_t bitsPerSample = 8;
    ColorSpace space = ColorSpace::sRGB();
    PropertyMap referenceProperties;
};

PixelLayout frameLayout(const Canvas& canvas) {
    return canvas.bitsPerSample == 16 ? PixelLayout::rgba16Premultiplied : PixelLayout::rgba8Premultiplied;
}

// Whether the frame's own rows already are the samples the encoder reads: the canvas's space, tightly
// packed, premultiplied in the canvas's depth. RGBX rows qualify when the encoder drops the fourth sample,
// as it does for a file without alpha.
bool usableAsItIs(const Bitmap& frame, const Canvas& canvas, PixelLayout layout, bool withoutAlpha) {
    const bool sameLayout = frame.layout() == layout || (withoutAlpha && frame.layout() == PixelLayout::rgbx8 &&
                                                         layout == PixelLayout::rgba8Premultiplied);
    return sameLayout && frame.colorSpace().model() == ColorSpace::Model::rgb && frame.colorSpace() == canvas.space &&
           frame.bytesPerRow() == static_cast<std::size_t>(canvas.width) * bytesPerPixel(layout);
}

// The frame drawn as tightly packed premultiplied RGBA in the canvas's depth and space.
ByteString convertedFrame(const Bitmap& resized, const Canvas& canvas) {
    const PixelLayout layout = frameLayout(canvas);
    Bitmap drawn = [&] {
        try {
            return converted(resized, layout, canvas.space);
        } catch (const CodecError&) {
            throw CodecError::encodingFailed("JPEG XL pixels");
        }
    }();
    const std::size_t rowBytes = static_cast<std::size_t>(canvas.width) * bytesPerPixel(layout);
    if (drawn.bytesPerRow() == rowBytes) return drawn.releasePixels();
    ByteString out(rowBytes * static_cast<std::size_t>(canvas.height));
    for (std::int64_t y = 0; y < canvas.height; ++y)
        std::memcpy(out.data() + static_cast<std::size_t>(y) * rowBytes, drawn.row(y), rowBytes);
    return out;
}

// The same, taking the frame's own pixels when they already are that.
ByteString framePixels(Bitmap&& resized, const Canvas& canvas, bool withoutAlpha) {
    if (usableAsItIs(resized, canvas, frameLayout(canvas), withoutAlpha)) return resized.releasePixels();
    return convertedFrame(resized, canvas);
}

}  // namespace

ByteString JXLPixelEncoder::encode(const DecodedImage& image, std::span<const std::uint8_t> data, Quality quality,
                                   bool keepMetadata, const ResizeSpec& resize, ResizeFit /*fit*/,
                                   const JXLFrameResizer& resizeFrame, const CancellationFlag& cancellation) {
    const bool multiFrame = image.frameCount >= 2;
    std::optional<ImageSource> source;
    std::int64_t frameCount = 1;
    if (multiFrame) {
        source = ImageSource::create(data);
        if (!source) throw CodecError::invalidInput();
        frameCount = source->count();
    }

    // The resize rule keeps a single upright frame as it is, so its pixels are read where they are: no copy
    // for the resizer, and none for the encoder when they already are its samples.
    const bool readInPlace =
        !multiFrame && resize.mode == ResizeMode::original && !isTransformingOrientation(image.orientation());
    std::span<const std::uint8_t> inPlace;

    // Alpha only when some pixel of some frame is not opaque, transparent letterbox margins included.
    bool alpha = false;
    Canvas canvas;
    std::vector<ByteString> frames;
    std::vector<std::uint32_t> durations;
    for (std::int64_t i = 0; i < frameCount; ++i) {
        cancellation.check();
        std::optional<DecodedImage> owned;
        if (multiFrame) {
            owned = DecodedImage{source->image(i), source->properties(i), image.format, 1, std::nullopt};
        }
        const DecodedImage& frame = multiFrame ? *owned : image;
        std::optional<Bitmap> ownResized;
        if (!readInPlace) ownResized = resizeFrame(frame);
        const Bitmap& resized = readInPlace ? frame.image : *ownResized;
        alpha = alpha || hasNonOpaquePixel(resized);
        if (i == 0) {
            canvas.width = resized.width();
            canvas.height = resized.height();
            canvas.bitsPerSample = resized.bitsPerComponent() > 8 ? 16 : 8;
            if (resized.colorSpace().model() == ColorSpace::Model::rgb) canvas.space = resized.colorSpace();
            canvas.referenceProperties = frame.properties;
            // The EXIF pixel size the source carried describes the source, not this canvas.
            if (canvas.referenceProperties.contains(property::exifDictionary))
                setExifPixelSize(canvas.referenceProperties, canvas.width, canvas.height);
            checkImageSize(canvas.width, canvas.height, MIRL_JXL_MAX_PIXELS, MIRL_JXL_MAX_PIXELS);
        }
        if (resized.width() != canvas.width || resized.height() != canvas.height) throw CodecError::invalidSize();
        // A single frame without alpha stays so: its RGBX rows can be passed on.
        const bool withoutAlpha = frameCount == 1 && !alpha;
        if (readInPlace && usableAsItIs(resized, canvas, frameLayout(canvas), withoutAlpha)) {
            inPlace = {resized.row(0), resized.bytesPerRow() * static_cast<std::size_t>(resized.height())};
            frames.emplace_back();
        } else {
            frames.push_back(ownResized ? framePixels(std::move(*ownResized), canvas, withoutAlpha)
                                        : convertedFrame(resized, canvas));
        }
        durations.push_back(multiFrame ? jxl::delayMilliseconds(jxl::frameDelaySeconds(frame.properties)) : 0);
    }
    if (frames.empty()) throw CodecError::invalidInput();

    const std::uint32_t loops = jxl::loopCount(image.format, source ? source->fileProperties() : PropertyMap{});
    const ByteString icc = canvas.space.iccData().value_or(ByteString{});
    std::optional<ByteString> exif, xmp;
    if (keepMetadata) {
        exif = jxl::serializedEXIF(canvas.referenceProperties);
        xmp = jxl::serializedXMP(canvas.referenceProperties, canvas.width, canvas.height);
    }

    std::vector<MirlJXLFrame> records;
    records.reserve(frames.size());
    for (std::size_t i = 0; i < frames.size(); ++i) {
        const std::span<const std::uint8_t> pixels = i == 0 && !inPlace.empty() ? inPlace : std::span(frames[i]);
        records.push_back({pixels.data(), pixels.size(), durations[i]});
    }
    // Each frame's pixels go as soon as libjxl holds its own copy, so that they are not kept through the
    // encoding proper, which needs the most memory.
    const MirlJXLFrameHandedOver release = [](void* context, std::size_t index) {
        ByteString().swap((*static_cast<std::vector<ByteString>*>(context))[index]);
    };
    std::uint8_t* encoded = nullptr;
    std::size_t size = 0;
    const std::int32_t status = mirl_jxl_encode_rgba_handing_over(
        records.data(), records.size(), static_cast<std::uint32_t>(canvas.width),
        static_cast<std::uint32_t>(canvas.height), canvas.bitsPerSample, alpha, loops,
        static_cast<std::int32_t>(rawValue(quality)), icc.data(), icc.size(), exif ? exif->data() : nullptr,
        exif ? exif->size() : 0, xmp ? xmp->data() : nullptr, xmp ? xmp->size() : 0, release, &frames, &encoded, &size);
    const jxl::NativeBuffer out(encoded);
    if (status != MIRL_JXL_OK || !out || size < 1) throw CodecError::encodingFailed("JPEG XL");
    return ByteString(out.get(), out.get() + size);
}

}  // namespace mirelo
