// Encoding premultiplied RGBA frames (8 or 16 bits) as a JPEG XL still image or animation.
#include "JxlEncodeRgba.h"
#include "JxlHandles.h"
#include "JxlLevels.h"
#include "JxlOutput.h"
#include "JxlSamples.h"
#include "JxlThreads.h"
#include "mirl_jxl.h"

#include <optional>
#include <vector>

namespace mirelo::native::jxl {
namespace {

// Encodes RGBA frames, with optional ICC, Exif and XMP data, into a JPEG XL container. The
// arguments are checked and packed into this request, which the encoding steps read but do not
// change. Headers go to the encoder first, then frames, then metadata boxes; output is drained
// only after the frames, and the boxes if there are some, have been closed. A step that fails
// returns false or nullopt, which reaches the caller as a single failure status.
struct EncodeRequest {
    std::span<const MirlJXLFrame> frames;
    std::uint32_t width;
    std::uint32_t height;
    std::uint32_t bitsPerSample;
    bool hasAlpha;
    std::uint32_t loopCount;
    LevelSettings level;
    std::span<const std::uint8_t> icc;
    std::span<const std::uint8_t> exif;
    std::span<const std::uint8_t> xmp;
    std::size_t threads;
    MirlJXLFrameHandedOver handedOver;
    void* context;

    // A single frame makes a still image, whose duration and loop count are ignored.
    bool animated() const { return frames.size() >= 2; }
    std::size_t bytesPerSample() const { return bitsPerSample / 8; }
    // Input always has four samples per pixel, even when hasAlpha is false. Starting from a 64-bit
    // width keeps the product from being computed in 32 bits: 1000 x 500 at 16 bits gives
    // 4,000,000 bytes.
    std::uint64_t frameLength() const { return std::uint64_t{width} * height * 4 * bytesPerSample(); }
};

// Ends with the colour description because libjxl accepts it only once the basic info is set.
bool setHeaders(JxlEncoder* encoder, const EncodeRequest& request) {
    if (JxlEncoderUseContainer(encoder, JXL_TRUE) != JXL_ENC_SUCCESS) return false;
    // Boxes have to be enabled before output starts. Once enabled they must also be closed, which
    // addBoxes does under the same condition.
    if ((!request.exif.empty() || !request.xmp.empty()) && JxlEncoderUseBoxes(encoder) != JXL_ENC_SUCCESS)
        return false;

    JxlBasicInfo info;
    JxlEncoderInitBasicInfo(&info);
    info.xsize = request.width;
    info.ysize = request.height;
    info.bits_per_sample = request.bitsPerSample;
    // False lets libjxl convert the colours to its internal XYB space; true keeps them in the
    // profile given below, as lossless coding requires.
    info.uses_original_profile = request.level.usesOriginalProfile ? JXL_TRUE : JXL_FALSE;
    if (request.hasAlpha) {
        // libjxl counts alpha as an extra channel beside the three colour channels.
        info.num_extra_channels = 1;
        info.alpha_bits = request.bitsPerSample;
        // Straight alpha: see prepareSamples.
        info.alpha_premultiplied = JXL_FALSE;
    }
    if (request.animated()) {
        info.have_animation = JXL_TRUE;
        // 1000 ticks per second make a frame duration a number of milliseconds.
        info.animation.tps_numerator = 1000;
        info.animation.tps_denominator = 1;
        // libjxl takes 0 as looping forever.
        info.animation.num_loops = request.loopCount;
    }
    if (JxlEncoderSetBasicInfo(encoder, &info) != JXL_ENC_SUCCESS) return false;

    if (!request.icc.empty())
        return JxlEncoderSetICCProfile(encoder, request.icc.data(), request.icc.size()) == JXL_ENC_SUCCESS;
    // Without a profile the pixels are declared to be sRGB; JXL_FALSE selects colour rather than
    // grey.
    JxlColorEncoding srgb;
    JxlColorEncodingSetToSRGB(&srgb, JXL_FALSE);
    return JxlEncoderSetColorEncoding(encoder, &srgb) == JXL_ENC_SUCCESS;
}

bool addFrames(JxlEncoder* encoder, const EncodeRequest& request) {
    // This must match what prepareSamples writes: three or four samples per pixel, with rows
    // packed without padding (the final 0). The byte order matters only for 16-bit samples.
    const JxlPixelFormat format{request.hasAlpha ? 4u : 3u,
                                request.bitsPerSample == 16 ? JXL_TYPE_UINT16 : JXL_TYPE_UINT8, JXL_LITTLE_ENDIAN, 0};
    const std::size_t pixelCount = std::size_t{request.width} * request.height;
    // One buffer serves all frames, which works because JxlEncoderAddImageFrame copies the pixels
    // before returning.
    std::vector<std::uint8_t> samples;
    for (std::size_t index = 0; index < request.frames.size(); ++index) {
        const MirlJXLFrame& frame = request.frames[index];
        // Frames are checked one at a time, so a bad one is reported as MIRL_JXL_FAILED rather
        // than as an invalid argument, possibly after earlier frames were handed over.
        if (frame.pixels == nullptr || frame.length != request.frameLength()) return false;
        // The encoder owns the settings object, so it is not freed here. Each frame gets a fresh
        // one and needs the level applied again.
        JxlEncoderFrameSettings* settings = JxlEncoderFrameSettingsCreate(encoder, nullptr);
        if (settings == nullptr || !applyLevel(settings, request.level)) return false;
        if (request.hasAlpha && !applyLosslessAlpha(settings)) return false;
        if (request.animated()) {
            JxlFrameHeader header;
            JxlEncoderInitFrameHeader(&header);
            // A duration of 0 is replaced by 100 ticks, a tenth of a second.
            header.duration = frame.duration == 0 ? 100 : frame.duration;
            if (JxlEncoderSetFrameHeader(settings, &header) != JXL_ENC_SUCCESS) return false;
        }
        prepareSamples(frame.pixels, pixelCount, request.bitsPerSample, request.hasAlpha, samples);
        if (JxlEncoderAddImageFrame(settings, &format, samples.data(), samples.size()) != JXL_ENC_SUCCESS) return false;
        // From here on this frame's pixels are not read again by the loop. The call comes in frame
        // order, starting at index 0, and does not promise success: a later frame or the final
        // drain can still fail.
        if (request.handedOver != nullptr) request.handedOver(request.context, index);
    }
    // Tells libjxl that the last frame has been added; without it the encoder would keep expecting
    // more input and could not finish the stream.
    JxlEncoderCloseFrames(encoder);
    return true;
}

bool addBoxes(JxlEncoder* encoder, const EncodeRequest& request) {
    if (!request.exif.empty()) {
        // The payload opens with the TIFF header's offset within it: 0.
        std::vector<std::uint8_t> payload(4, 0);
        // The TIFF data therefore starts at byte 4 of the payload, right after the offset field.
        payload.insert(payload.end(), request.exif.begin(), request.exif.end());
        // JXL_FALSE stores the box as it is, without Brotli compression.
        if (JxlEncoderAddBox(encoder, "Exif", payload.data(), payload.size(), JXL_FALSE) != JXL_ENC_SUCCESS)
            return false;
    }
    // Box types are exactly four characters, hence the space at the end of the name.
    if (!request.xmp.empty() &&
        JxlEncoderAddBox(encoder, "xml ", request.xmp.data(), request.xmp.size(), JXL_FALSE) != JXL_ENC_SUCCESS)
        return false;
    if (!request.exif.empty() || !request.xmp.empty()) JxlEncoderCloseBoxes(encoder);
    return true;
}

std::optional<std::vector<std::uint8_t>> encode(const EncodeRequest& request) {
    EncoderPtr encoder = makeEncoder();
    if (!encoder) return std::nullopt;
    RunnerPtr runner;  // declared after the encoder, so destroyed before it: nothing runs on it then
    if (!useThreads(encoder.get(), request.threads, runner)) return std::nullopt;
    // Short-circuiting keeps the order headers, frames, boxes and stops at the first failure.
    if (!setHeaders(encoder.get(), request) || !addFrames(encoder.get(), request) ||
        !addBoxes(encoder.get(), request))
        return std::nullopt;
    std::vector<std::uint8_t> output;
    if (!drainEncoder(encoder.get(), output)) return std::nullopt;
    return output;
}

// A null pointer is accepted only with size 0, which gives an empty span that the later steps
// skip.
bool validMetadata(const std::uint8_t* pointer, std::uint64_t size) { return pointer != nullptr || size == 0; }

}  // namespace

int32_t encodeRgba(const MirlJXLFrame* frames, size_t frame_count, uint32_t width, uint32_t height,
                   uint32_t bits_per_sample, bool has_alpha, uint32_t loop_count, int32_t level, const uint8_t* icc,
                   size_t icc_size, const uint8_t* exif, size_t exif_size, const uint8_t* xmp, size_t xmp_size,
                   uint8_t** out, size_t* out_size, std::size_t threads, MirlJXLFrameHandedOver handedOver,
                   void* context) {
    // With nowhere to report a result, neither output is touched. Past this point both are
    // cleared, so a failure leaves null and 0.
    if (out == nullptr || out_size == nullptr) return MIRL_JXL_INVALID_ARGUMENT;
    *out = nullptr;
    *out_size = 0;
    const auto settings = settingsForLevel(level);
    if (width == 0 || height == 0 || frame_count == 0 || frames == nullptr || !withinFrameLimit(width, height) ||
        (bits_per_sample != 8 && bits_per_sample != 16) || !settings || !validMetadata(icc, icc_size) ||
        !validMetadata(exif, exif_size) || !validMetadata(xmp, xmp_size))
        return MIRL_JXL_INVALID_ARGUMENT;
    try {
        const EncodeRequest request{{frames, frame_count},
                                    width,
                                    height,
                                    bits_per_sample,
                                    has_alpha,
                                    loop_count,
                                    *settings,
                                    {icc, icc_size},
                                    {exif, exif_size},
                                    {xmp, xmp_size},
                                    threads,
                                    handedOver,
                                    context};
        const auto result = encode(request);
        if (!result || result->empty()) return MIRL_JXL_FAILED;
        // The buffer owns the copy until release() passes it to the caller, so the outputs are set
        // only once nothing can fail any more.
        HeapBuffer buffer = copyToHeap(*result);
        if (!buffer) return MIRL_JXL_FAILED;
        *out_size = result->size();
        *out = buffer.release();
        return MIRL_JXL_OK;
    } catch (...) {
        return MIRL_JXL_FAILED;
    }
}

}  // namespace mirelo::native::jxl

extern "C" int32_t mirl_jxl_encode_rgba(const MirlJXLFrame* frames, size_t frame_count, uint32_t width,
                                        uint32_t height, uint32_t bits_per_sample, bool has_alpha, uint32_t loop_count,
                                        int32_t level, const uint8_t* icc, size_t icc_size, const uint8_t* exif,
                                        size_t exif_size, const uint8_t* xmp, size_t xmp_size, uint8_t** out,
                                        size_t* out_size) {
    return mirelo::native::jxl::encodeRgba(frames, frame_count, width, height, bits_per_sample, has_alpha, loop_count,
                                           level, icc, icc_size, exif, exif_size, xmp, xmp_size, out, out_size, 0);
}

extern "C" int32_t mirl_jxl_encode_rgba_handing_over(const MirlJXLFrame* frames, size_t frame_count, uint32_t width,
                                                     uint32_t height, uint32_t bits_per_sample, bool has_alpha,
                                                     uint32_t loop_count, int32_t level, const uint8_t* icc,
                                                     size_t icc_size, const uint8_t* exif, size_t exif_size,
                                                     const uint8_t* xmp, size_t xmp_size,
                                                     MirlJXLFrameHandedOver handed_over, void* context, uint8_t** out,
                                                     size_t* out_size) {
    // The callback and its context come last here, behind the outputs and the thread argument,
    // unlike in the C signature.
    return mirelo::native::jxl::encodeRgba(frames, frame_count, width, height, bits_per_sample, has_alpha, loop_count,
                                           level, icc, icc_size, exif, exif_size, xmp, xmp_size, out, out_size, 0,
                                           handed_over, context);
}
