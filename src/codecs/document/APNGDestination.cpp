// The APNG writer: every frame a whole canvas written through the PNG writer's stream and the shared chunk writer.
#include "FrameDestination.h"

#include "FrameTiming.h"
#include "mirelo/codecs/PNGWriter.h"
#include "mirelo/imaging/PNGChunks.h"

namespace mirelo::documents {
namespace {

// Builds an APNG in memory, one frame at a time. The first frame fixes the canvas size and bit
// depth and brings out the signature, header, animation control and description chunks; each frame
// then adds its frame control and image data. Properties must be set before the first frame, since
// the play count goes out with it, and finalize closes the file once the promised number of frames
// has arrived.
class APNGDestination final : public FrameDestination {
public:
    explicit APNGDestination(std::size_t frameCount) : frameCount_(frameCount), writer_(out_) {}

    void setProperties(const PropertyMap& container) override {
        // A missing loop count becomes 0, which in APNG means endless play.
        playCount_ = loopCountIn(container, property::pngDictionary).value_or(0);
    }

    void addFrame(Bitmap frame, const PropertyMap& properties) override {
        // The frame count is written ahead of the frames, so extra ones are refused. The upper
        // bound is PNG's limit for a four-byte integer.
        if (written_ >= frameCount_ || frameCount_ > 0x7FFFFFFFu) throw CodecError::encodingFailed("apng");
        const bool first = written_ == 0;
        // The file has a single header, so later frames are encoded at this depth whatever their
        // own layout.
        if (first) depth_ = frame.layout() == PixelLayout::rgba16Premultiplied ? 16 : 8;
        pngwrite::EncodedPixels pixels = pngwrite::encodePixels(frame, depth_);
        if (first) {
            header_ = pixels.header;
            png::appendSignature(out_);
            png::appendChunk(out_, png::types::IHDR, png::serialize(header_));
            png::appendChunk(out_, png::types::acTL,
                             png::serialize(png::AnimationControl{std::uint32_t(frameCount_), std::uint32_t(playCount_)}));
            pngwrite::appendDescriptionChunks(out_, frame.colorSpace(), header_, properties);
        }
        // Frames that do not fit the first frame's canvas cannot be placed in it.
        if (pixels.header.width > header_.width || pixels.header.height > header_.height)
            throw CodecError::encodingFailed("apng");
        const DelayFraction delay = apngDelay(frameDelay(properties, property::pngDictionary, property::gifDictionary));
        png::FrameControl control;
        control.width = pixels.header.width;
        control.height = pixels.header.height;
        control.delayNumerator = delay.numerator;
        control.delayDenominator = delay.denominator;
        // Each frame replaces the whole canvas, so no disposal or blending is needed.
        control.disposeOp = png::DisposeOp::none;
        control.blendOp = png::BlendOp::source;
        writer_.frameControl(control);
        // The flag sets the first frame apart: APNG keeps its data in IDAT and that of later
        // frames in fdAT.
        writer_.imageData(pixels.stream, first);
        ++written_;
    }

    ByteString finalize() override {
        // Too few frames would contradict the count already written in acTL.
        if (written_ == 0 || written_ != frameCount_) throw CodecError::encodingFailed("apng");
        png::appendChunk(out_, png::types::IEND, {});
        // Moves the buffer out, so the object is spent afterwards.
        return std::move(out_);
    }

private:
    std::size_t frameCount_;
    // Declared before writer_, which is constructed on it.
    png::Bytes out_;
    png::AnimationWriter writer_;
    png::ImageHeader header_;
    std::int64_t playCount_ = 0;
    int depth_ = 8;
    std::size_t written_ = 0;
};

}  // namespace

std::unique_ptr<FrameDestination> makeAPNGDestination(std::size_t frameCount) {
    return std::make_unique<APNGDestination>(frameCount);
}

}  // namespace mirelo::documents
