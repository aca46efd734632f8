// The frame-by-frame path of the document codec, with the container and frame property rules.
#include "mirelo/codecs/DocumentFrames.h"

#include "FrameDestination.h"
#include "FrameTiming.h"
#include "mirelo/codecs/PNGCodec.h"
#include "mirelo/imaging/ImageProcessor.h"
#include "mirelo/imaging/ImageSource.h"
#include "mirelo/imaging/OutputProperties.h"
#include "mirelo/imaging/PNGChunks.h"

#include <optional>

namespace mirelo::documents {
namespace {

// Re-encodes a source one frame at a time: read, resize, derive the output properties, and hand
// the result to the writer for the target format. Container properties go to the writer before the
// first frame, and the finished file is optimised afterwards when it is an APNG or GIF. Timing
// groups travel separately from other metadata, so loops and delays survive even when metadata is
// dropped.
void copyTimingGroups(const PropertyMap& from, PropertyMap& to) {
    for (std::string_view group : {property::gifDictionary, property::pngDictionary})
        if (const auto entry = from.find(group); entry != from.end()) to.insert_or_assign(std::string(group), entry->second);
}

PropertyMap containerProperties(const PropertyMap& source, ImageFormat target, bool keepMetadata) {
    PropertyMap container = keepMetadata ? source : PropertyMap{};
    copyTimingGroups(source, container);
    // APNG reads its loop count from the PNG group, so a GIF's count is carried over there. This
    // replaces a PNG group copied just before, and a GIF without a count gets 0.
    if (target == ImageFormat::apng && source.contains(property::gifDictionary)) {
        PropertyMap png;
        png[std::string(property::apngLoopCount)] = loopCountIn(source, property::gifDictionary).value_or(0);
        container[std::string(property::pngDictionary)] = std::move(png);
    }
    return container;
}

PropertyMap frameProperties(const DecodedImage& resized, const PropertyMap& own, ImageFormat target,
                            bool keepMetadata) {
    PropertyMap properties = outputProperties(resized, keepMetadata);
    if (target == ImageFormat::tiff) {
        PropertyMap tiff = subDictionary(properties, property::tiffDictionary);
        // Set inside the existing group, so its other tags are kept.
        tiff[std::string(property::tiffCompression)] = std::int64_t{5};  // LZW
        properties[std::string(property::tiffDictionary)] = std::move(tiff);
    }
    // Runs after outputProperties so that the frame's own timing replaces whatever groups that
    // produced.
    copyTimingGroups(own, properties);
    if (target == ImageFormat::apng && own.contains(property::gifDictionary)) {
        // One delay fills both PNG fields: a GIF frame of 0.1 seconds gets 0.1 in each, and a
        // frame without a delay gets the default.
        const double delay = delayIn(own, property::gifDictionary).value_or(defaultFrameDelay);
        PropertyMap png;
        png[std::string(property::apngDelayTime)] = delay;
        png[std::string(property::apngUnclampedDelayTime)] = delay;
        properties[std::string(property::pngDictionary)] = std::move(png);
    }
    return properties;
}

// The frames to read: the image source on the bytes, or, for a still source that only its own codec reads
// (AVIF, JPEG XL, SVG), the decoded frame that came with it.
class Frames {
public:
    Frames(const DecodedImage& image, std::span<const std::uint8_t> data)
        : image_(image), source_(ImageSource::create(data)) {
        // Without an image source only the single decoded frame is at hand, so a larger frame
        // count cannot be served.
        if (!source_ && image.frameCount != 1) throw CodecError::invalidInput();
    }
    std::int64_t count() const { return source_ ? source_->count() : 1; }
    PropertyMap fileProperties() const { return source_ ? source_->fileProperties() : PropertyMap{}; }
    Bitmap image(std::int64_t i) const { return source_ ? source_->image(i) : image_.image; }
    PropertyMap properties(std::int64_t i) const { return source_ ? source_->properties(i) : image_.properties; }

private:
    // Held by reference, so the decoded image must outlive this object.
    const DecodedImage& image_;
    std::optional<ImageSource> source_;
};

}  // namespace

ByteString reencodeFrames(const FrameJob& job) {
    const Frames frames(job.image, job.data);
    const std::int64_t n = frames.count();
    // Bytes that hold fewer frames than were decoded from the source are cut short: writing what is left
    // would drop frames and still report success.
    if (n < 1 || n < job.image.frameCount) throw CodecError::invalidInput();
    auto destination = makeDestination(job.format, static_cast<std::size_t>(n));
    if (!destination) throw CodecError::unsupportedFormat(std::string(rawValue(job.format)));
    destination->setProperties(containerProperties(frames.fileProperties(), job.format, job.keepMetadata));

    for (std::int64_t i = 0; i < n; ++i) {
        // Checked once per frame, before its pixels are read.
        job.cancellation.check();
        PropertyMap own = frames.properties(i);
        // Takes a copy of own, because the original timing is needed again after the resize. A
        // frame count of 1 makes the resizer see a plain still.
        DecodedImage frame{frames.image(i), own, job.image.format, 1, std::nullopt};
        auto resized = ImageProcessor::resize(std::move(frame), job.resize, job.fit, job.allowUpscale);
        const PropertyMap properties = frameProperties(resized.image, own, job.format, job.keepMetadata);
        destination->addFrame(std::move(resized.image.image), properties);
    }
    ByteString result = destination->finalize();

    if (job.format == ImageFormat::apng) {
        // Without the animation chunk the file would pass as an ordinary still PNG.
        if (!png::hasAnimationChunk(result)) throw CodecError::unsupportedFrames();
        // The freshly written file is passed as the original PNG, so the optimiser works from the
        // resized frames and not from the source bytes.
        result = PNGCodec::encodePNG(job.image, job.quality, job.keepMetadata, result);
    } else if (job.format == ImageFormat::gif) {
        result = optimizeGIF(result, job.quality, job.keepMetadata);
    }
    // The source is returned when re-encoding gained nothing: 104 kB made from 100 kB gives back
    // the 100 kB, and so does a tie. That holds only for the same format, unresized and with
    // metadata kept, since the source bytes still carry their old size and metadata.
    if (job.image.format == job.format && job.resize.mode == ResizeMode::original && job.keepMetadata &&
        result.size() >= job.data.size())
        return ByteString(job.data.begin(), job.data.end());
    return result;
}

}  // namespace mirelo::documents
