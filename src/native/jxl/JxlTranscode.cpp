// Re-encoding JPEG XL as JPEG XL at a level, optionally placed onto a resized canvas.
#include "JxlColorProfile.h"
#include "JxlContainer.h"
#include "JxlHandles.h"
#include "JxlLevels.h"
#include "JxlOutput.h"
#include "JxlResample.h"
#include "mirl_jxl.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace mirelo::native::jxl {
namespace {

// Decodes a JPEG XL to float samples and hands each frame to a libjxl encoder, resampled first
// when the canvas changes. The C entry point checks the arguments and builds a request; transcode
// scans the container, runs a Transcoder and appends the kept metadata boxes. Decoder events drive
// the Transcoder: basic info fixes the layout and sample formats that the later steps rely on, the
// colour profile follows, and each frame then passes through header, buffer and full image.
// Encoder input is closed once the decoder reports success. In some cases the source bytes are
// returned instead of a new encoding.
struct TranscodeRequest {
    std::span<const std::uint8_t> data;
    LevelSettings level;
    bool keepMetadata = false;
    std::uint32_t targetWidth = 0;
    std::uint32_t targetHeight = 0;
    PlacementRect placement;

    // Two zeros mean the source size; a mix of zero and non-zero would make both tests false, and
    // the C entry point rejects it.
    bool keepsSize() const { return targetWidth == 0 && targetHeight == 0; }
    bool hasTarget() const { return targetWidth != 0 && targetHeight != 0; }
};

// unchangedSource tells transcode to return the input bytes; onBasicInfo also returns encoded to
// mean that the loop may go on.
enum class Outcome { encoded, unchangedSource, failed };

constexpr int subscribedEvents = JXL_DEC_BASIC_INFO | JXL_DEC_COLOR_ENCODING | JXL_DEC_FRAME | JXL_DEC_FULL_IMAGE;

// Extra channels besides one alpha, more than 16 bits, float samples or a preview cannot be carried over.
bool canReencode(const JxlBasicInfo& info, bool keepMetadata, bool hasJpegReconstruction) {
    // libjxl counts alpha as an extra channel, so a file with alpha may have one and a file
    // without it none.
    const std::uint32_t allowedExtra = info.alpha_bits != 0 ? 1 : 0;
    // JPEG reconstruction data blocks the re-encode just when metadata is kept, because newly
    // encoded pixels can no longer rebuild the JPEG.
    return info.num_extra_channels <= allowedExtra && info.bits_per_sample <= 16 &&
           info.exponent_bits_per_sample == 0 && info.alpha_exponent_bits == 0 && !info.have_preview &&
           !(keepMetadata && hasJpegReconstruction);
}

class Transcoder {
public:
    // Keeps references to both arguments, so they must outlive the object.
    Transcoder(const TranscodeRequest& request, const ContainerScan& scan) : request_(request), scan_(scan) {}

    Outcome run(std::vector<std::uint8_t>& output) {
        decoder_ = makeDecoder();
        encoder_ = makeEncoder();
        if (!decoder_ || !encoder_) return Outcome::failed;
        if (!configure()) return Outcome::failed;
        for (;;) {
            switch (JxlDecoderProcessInput(decoder_.get())) {
            case JXL_DEC_SUCCESS:
                // The output vector is filled here, at the very end, so it stays untouched on
                // earlier failures.
                return finish(output) ? Outcome::encoded : Outcome::failed;
            case JXL_DEC_ERROR:
            case JXL_DEC_NEED_MORE_INPUT:
                return Outcome::failed;
            case JXL_DEC_BASIC_INFO: {
                const Outcome outcome = onBasicInfo();
                if (outcome != Outcome::encoded) return outcome;
                break;
            }
            case JXL_DEC_COLOR_ENCODING:
                if (!onColorEncoding()) return Outcome::failed;
                break;
            case JXL_DEC_FRAME:
                if (!onFrame()) return Outcome::failed;
                break;
            case JXL_DEC_NEED_IMAGE_OUT_BUFFER:
                if (!onNeedBuffer()) return Outcome::failed;
                break;
            case JXL_DEC_FULL_IMAGE:
                if (!onFullImage()) return Outcome::failed;
                break;
            default:
                break;
            }
        }
    }

private:
    // Sets what does not depend on the image. Distance and losslessness wait for onBasicInfo,
    // after the encoder has its own basic info.
    bool configure() {
        JxlDecoder* dec = decoder_.get();
        if (JxlDecoderSetKeepOrientation(dec, JXL_TRUE) != JXL_DEC_SUCCESS ||
            // libjxl 0.7 cannot write premultiplied alpha, so every frame travels straight.
            JxlDecoderSetUnpremultiplyAlpha(dec, JXL_TRUE) != JXL_DEC_SUCCESS ||
            JxlDecoderSubscribeEvents(dec, subscribedEvents) != JXL_DEC_SUCCESS ||
            JxlDecoderSetInput(dec, request_.data.data(), request_.data.size()) != JXL_DEC_SUCCESS)
            return false;
        JxlDecoderCloseInput(dec);
        // Container output is needed because transcode appends metadata boxes to the finished
        // file, and a bare codestream cannot carry boxes.
        if (JxlEncoderUseContainer(encoder_.get(), JXL_TRUE) != JXL_ENC_SUCCESS) return false;
        settings_ = JxlEncoderFrameSettingsCreate(encoder_.get(), nullptr);
        return settings_ != nullptr &&
               JxlEncoderFrameSettingsSetOption(settings_, JXL_ENC_FRAME_SETTING_EFFORT, request_.level.effort) ==
                   JXL_ENC_SUCCESS &&
               JxlEncoderFrameSettingsSetOption(settings_, JXL_ENC_FRAME_SETTING_KEEP_INVISIBLE, 1) == JXL_ENC_SUCCESS;
    }

    Outcome onBasicInfo() {
        if (JxlDecoderGetBasicInfo(decoder_.get(), &source_) != JXL_DEC_SUCCESS) return Outcome::failed;
        // The source can stand in for the result when neither a new size nor the removal of
        // metadata was asked for; otherwise returning it would break the request, so this fails.
        if (!canReencode(source_, request_.keepMetadata, scan_.hasJpegReconstruction))
            return request_.keepMetadata && request_.keepsSize() ? Outcome::unchangedSource : Outcome::failed;
        if (!withinFrameLimit(source_.xsize, source_.ysize)) return Outcome::failed;

        layout_.sourceWidth = source_.xsize;
        layout_.sourceHeight = source_.ysize;
        layout_.colorChannels = source_.num_color_channels;
        layout_.sourceHasAlpha = source_.alpha_bits != 0;
        layout_.sourceChannels = source_.num_color_channels + (layout_.sourceHasAlpha ? 1 : 0);
        // The decoder was told to unpremultiply, so samples arrive straight even when the source
        // header says premultiplied.
        layout_.alphaPremultiplied = false;
        layout_.placement = request_.placement;
        // An alignment of 0 means rows without padding, which resampleFrame relies on when it
        // computes row offsets.
        decoderFormat_ = {layout_.sourceChannels, JXL_TYPE_FLOAT, JXL_NATIVE_ENDIAN, 0};

        // Fields not overridden below carry over from the source. That includes the orientation,
        // which matches because the decoder leaves the pixels unrotated.
        JxlBasicInfo target = source_;
        target.alpha_premultiplied = JXL_FALSE;
        if (request_.hasTarget()) {
            target.xsize = request_.targetWidth;
            target.ysize = request_.targetHeight;
            // An offset forces resampling even when the canvas has the source's size.
            resamples_ = target.xsize != source_.xsize || target.ysize != source_.ysize || request_.placement.x != 0 ||
                         request_.placement.y != 0;
            // A resized output declares its own size, not the source's display size.
            if (resamples_) {
                target.intrinsic_xsize = target.xsize;
                target.intrinsic_ysize = target.ysize;
            }
            // Letterbox margins need transparency an opaque source does not have.
            if (std::max(request_.placement.x, request_.placement.y) > 0 && !layout_.sourceHasAlpha) {
                // A 100 by 50 source centred on a 100 by 100 canvas has y = 25, so the rows above
                // and below it stay at alpha 0. Negative offsets alone crop and leave no such
                // margin.
                layout_.addedAlpha = true;
                target.num_extra_channels = 1;
                // The added alpha is just 0 or 1, which 8 bits hold exactly at any colour depth.
                target.alpha_bits = 8;
            }
        }
        layout_.targetWidth = target.xsize;
        layout_.targetHeight = target.ysize;
        // Without the original profile libjxl converts colour to XYB, which rules out lossless
        // coding; the level table sets both flags together.
        target.uses_original_profile = request_.level.usesOriginalProfile ? JXL_TRUE : JXL_FALSE;
        const bool targetHasAlpha = target.alpha_bits != 0;
        // The channel count must agree with what resampleFrame writes: an opaque RGB source with
        // added alpha goes from 3 to 4.
        encoderFormat_ = {target.num_color_channels + (targetHasAlpha ? 1 : 0), JXL_TYPE_FLOAT, JXL_NATIVE_ENDIAN, 0};

        // The encoder must have its basic info before the colour profile and the first frame are
        // given to it.
        if (JxlEncoderSetBasicInfo(encoder_.get(), &target) != JXL_ENC_SUCCESS ||
            JxlEncoderSetFrameDistance(settings_, request_.level.distance) != JXL_ENC_SUCCESS ||
            JxlEncoderSetFrameLossless(settings_, request_.level.lossless ? JXL_TRUE : JXL_FALSE) != JXL_ENC_SUCCESS)
            return Outcome::failed;
        if (targetHasAlpha && !applyLosslessAlpha(settings_)) return Outcome::failed;
        return Outcome::encoded;
    }

    bool onColorEncoding() {
        const auto profile = dataColorProfile(decoder_.get());
        // An empty profile fails the transcode, so the encoder is never left without a stated
        // colour space.
        return !profile.empty() &&
               JxlEncoderSetICCProfile(encoder_.get(), profile.data(), profile.size()) == JXL_ENC_SUCCESS;
    }

    // Header and name are kept in members until onFullImage, when the samples are ready and the
    // encoder can take all of them together.
    bool onFrame() {
        if (JxlDecoderGetFrameHeader(decoder_.get(), &frameHeader_) != JXL_DEC_SUCCESS) return false;
        // The extra byte holds the terminating null that libjxl writes, so a 5-byte name needs a
        // 6-byte buffer.
        frameName_.assign(frameHeader_.name_length + 1, '\0');
        return frameHeader_.name_length == 0 ||
               JxlDecoderGetFrameName(decoder_.get(), frameName_.data(), frameName_.size()) == JXL_DEC_SUCCESS;
    }

    bool onNeedBuffer() {
        size_t bytes = 0;
        if (JxlDecoderImageOutBufferSize(decoder_.get(), &decoderFormat_, &bytes) != JXL_DEC_SUCCESS) return false;
        // Computed in 64 bits and checked against libjxl's own figure: 10 by 10 pixels with 4
        // channels take 1,600 bytes, or 400 floats.
        if (bytes != std::uint64_t{layout_.sourceWidth} * layout_.sourceHeight * layout_.sourceChannels * sizeof(float))
            return false;
        // The decoder writes into this vector until the full-image event, so it must not be
        // resized before then.
        frame_.assign(bytes / sizeof(float), 0.0f);
        return JxlDecoderSetImageOutBuffer(decoder_.get(), &decoderFormat_, frame_.data(), bytes) == JXL_DEC_SUCCESS;
    }

    bool onFullImage() {
        JxlFrameHeader header;
        // Duration, timecode and name carry over while blending and cropping keep their defaults,
        // which fits because the decoder by default delivers frames already merged onto the full
        // canvas.
        JxlEncoderInitFrameHeader(&header);
        header.duration = frameHeader_.duration;
        header.timecode = frameHeader_.timecode;
        if (JxlEncoderSetFrameHeader(settings_, &header) != JXL_ENC_SUCCESS) return false;
        if (frameHeader_.name_length != 0 && JxlEncoderSetFrameName(settings_, frameName_.c_str()) != JXL_ENC_SUCCESS)
            return false;
        if (resamples_) {
            // libjxl copies the samples it is given, so this temporary may go away and frame_ may
            // be reused for the next frame.
            const auto placed = resampleFrame(frame_, layout_);
            if (JxlEncoderAddImageFrame(settings_, &encoderFormat_, placed.data(), placed.size() * sizeof(float)) !=
                JXL_ENC_SUCCESS)
                return false;
        } else if (JxlEncoderAddImageFrame(settings_, &encoderFormat_, frame_.data(), frame_.size() * sizeof(float)) !=
                   JXL_ENC_SUCCESS) {
            return false;
        }
        ++framesAdded_;
        return true;
    }

    bool finish(std::vector<std::uint8_t>& output) {
        // An input that decoded without yielding a frame is a failure, not an empty file.
        if (framesAdded_ == 0) return false;
        // Until the input is closed the encoder cannot know that the last frame was the last, and
        // draining would not give a complete file.
        JxlEncoderCloseInput(encoder_.get());
        return drainEncoder(encoder_.get(), output);
    }

    const TranscodeRequest& request_;
    const ContainerScan& scan_;
    DecoderPtr decoder_;
    EncoderPtr encoder_;
    JxlEncoderFrameSettings* settings_ = nullptr;  // owned by the encoder
    JxlBasicInfo source_{};
    ResampleLayout layout_;
    bool resamples_ = false;
    JxlPixelFormat decoderFormat_{};
    JxlPixelFormat encoderFormat_{};
    JxlFrameHeader frameHeader_{};
    std::string frameName_;
    std::vector<float> frame_;
    std::uint64_t framesAdded_ = 0;
};

// The finished file, or nullopt on failure.
std::optional<std::vector<std::uint8_t>> transcode(const TranscodeRequest& request) {
    ContainerScan scan;
    // A bare codestream has no boxes to walk, so its scan keeps the default values.
    if (JxlSignatureCheck(request.data.data(), request.data.size()) == JXL_SIG_CONTAINER) {
        auto walked = scanContainer(request.data);
        if (!walked) return std::nullopt;
        scan = std::move(*walked);
    }
    std::vector<std::uint8_t> output;
    Transcoder transcoder(request, scan);
    switch (transcoder.run(output)) {
    case Outcome::failed:
        return std::nullopt;
    case Outcome::unchangedSource:
        return std::vector<std::uint8_t>(request.data.begin(), request.data.end());
    case Outcome::encoded:
        break;
    }
    // The size comparison below applies just when metadata is kept; without it the new encoding is
    // returned whatever its size.
    if (!request.keepMetadata) return output;
    // The boxes go in before the comparison so that it weighs the complete file against the
    // source.
    output.insert(output.end(), scan.metadataBoxes.begin(), scan.metadataBoxes.end());
    // A re-encode that keeps size and metadata never grows a file.
    if (request.keepsSize() && output.size() >= request.data.size())
        return std::vector<std::uint8_t>(request.data.begin(), request.data.end());
    return output;
}

}  // namespace
}  // namespace mirelo::native::jxl

// On success out receives a heap copy that the caller releases with mirl_jxl_free; on every error
// it stays null with a size of 0.
extern "C" int32_t mirl_jxl_transcode_fit(const uint8_t* data, size_t size, int32_t level, bool keep_metadata,
                                          uint32_t target_width, uint32_t target_height, double x, double y,
                                          double width, double height, uint8_t** out, size_t* out_size) {
    using namespace mirelo::native::jxl;
    if (out == nullptr || out_size == nullptr) return MIRL_JXL_INVALID_ARGUMENT;
    *out = nullptr;
    *out_size = 0;
    const auto settings = settingsForLevel(level);
    if (!settings || data == nullptr) return MIRL_JXL_INVALID_ARGUMENT;
    // A target with one zero side has no meaning, and the canvas is bounded like any frame.
    if ((target_width == 0) != (target_height == 0)) return MIRL_JXL_INVALID_ARGUMENT;
    // The sides are widened to 64 bits, so their product cannot wrap; 0 by 0 passes and means the
    // source size.
    if (!withinFrameLimit(target_width, target_height)) return MIRL_JXL_INVALID_ARGUMENT;
    try {
        // The request holds a view of the caller's bytes, not a copy, so data must stay valid
        // until the call returns.
        const TranscodeRequest request{{data, size}, *settings, keep_metadata, target_width, target_height,
                                       {x, y, width, height}};
        const auto result = transcode(request);
        // Failures reported by transcode share this code, whether they came from the decoder or
        // the encoder.
        if (!result) return MIRL_JXL_INVALID_FILE;
        HeapBuffer buffer = copyToHeap(*result);
        if (!buffer) return MIRL_JXL_FAILED;
        *out_size = result->size();
        *out = buffer.release();
        return MIRL_JXL_OK;
    } catch (...) {
        // A failed allocation inside a vector ends up here, since exceptions must not cross the C
        // boundary.
        return MIRL_JXL_FAILED;
    }
}
