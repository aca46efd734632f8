// Decoding the first frame of a JPEG XL as 8-bit RGBA and counting its frames.
#include "JxlColorProfile.h"
#include "JxlHandles.h"
#include "JxlThreads.h"
#include "mirl_jxl.h"

#include <vector>

namespace mirelo::native::jxl {
namespace {

// Runs libjxl's decoder event loop to deliver either the first frame as RGBA with its colour
// profile, or just the answer whether the data decodes. Both C entry points share decodePreview,
// which writes size, frame count and orientation through its references as events arrive and keeps
// pixels and profile in Preview. Later frames are counted but skipped, so the loop still runs to
// the end of the data. On failure the entry points read the size left by the basic info event to
// choose the error code.
struct Preview {
    bool keepPixels = true;  // false: the first frame is decoded in full and its pixels dropped as they come
    bool firstFrameOut = false;
    std::vector<std::uint8_t> pixels;
    std::vector<std::uint8_t> icc;
};

// libjxl needs a destination before it decodes a frame; this one discards the samples, so a check
// allocates no RGBA buffer.
void dropPixels(void*, size_t, size_t, size_t, const void*) {}

constexpr int subscribedEvents = JXL_DEC_BASIC_INFO | JXL_DEC_COLOR_ENCODING | JXL_DEC_FRAME | JXL_DEC_FULL_IMAGE;

// Counts frames by incrementing frameCount, so callers must pass it as zero: the test for the
// first frame relies on it.
bool decodePreview(const std::uint8_t* data, std::uint64_t size, std::uint32_t& width, std::uint32_t& height,
                   std::uint32_t& frameCount, std::int32_t& orientation, Preview& preview) {
    DecoderPtr decoder = makeDecoder();
    if (!decoder) return false;
    RunnerPtr runner;  // after the decoder, so destroyed before it
    if (!useThreads(decoder.get(), runner)) return false;
    JxlDecoder* dec = decoder.get();
    // Pixels and dimensions stay as stored, unrotated, and the orientation is reported beside them
    // for the caller to apply.
    if (JxlDecoderSetKeepOrientation(dec, JXL_TRUE) != JXL_DEC_SUCCESS) return false;
    // Callers read these pixels as straight alpha, including sources stored premultiplied (as ours are).
    if (JxlDecoderSetUnpremultiplyAlpha(dec, JXL_TRUE) != JXL_DEC_SUCCESS) return false;
    if (JxlDecoderSubscribeEvents(dec, subscribedEvents) != JXL_DEC_SUCCESS) return false;
    if (JxlDecoderSetInput(dec, data, static_cast<size_t>(size)) != JXL_DEC_SUCCESS) return false;
    // The whole input is already set, so closing it tells libjxl that nothing follows and a
    // truncated file ends the loop.
    JxlDecoderCloseInput(dec);

    const JxlPixelFormat format{4, JXL_TYPE_UINT8, JXL_NATIVE_ENDIAN, 0};
    for (;;) {
        switch (JxlDecoderProcessInput(dec)) {
        case JXL_DEC_SUCCESS:
            // Data that ends without a first frame having been given a destination counts as a
            // failure.
            return preview.firstFrameOut;
        case JXL_DEC_ERROR:
        case JXL_DEC_NEED_MORE_INPUT:
            return false;
        case JXL_DEC_BASIC_INFO: {
            JxlBasicInfo info;
            if (JxlDecoderGetBasicInfo(dec, &info) != JXL_DEC_SUCCESS) return false;
            width = info.xsize;
            height = info.ysize;
            // Width and height must be written before this test, because the entry points repeat
            // it on them to tell an oversized frame from an invalid file.
            if (!withinFrameLimit(info.xsize, info.ysize)) return false;
            orientation = static_cast<std::int32_t>(info.orientation);
            break;
        }
        case JXL_DEC_COLOR_ENCODING:
            if (preview.keepPixels) preview.icc = dataColorProfile(dec);
            break;
        case JXL_DEC_FRAME:
            ++frameCount;
            break;
        case JXL_DEC_NEED_IMAGE_OUT_BUFFER:
            // The frame event comes before this one, so the count is 1 for the first frame and at
            // least 2 for those to skip.
            if (frameCount < 2) {
                size_t bufferSize = 0;
                if (JxlDecoderImageOutBufferSize(dec, &format, &bufferSize) != JXL_DEC_SUCCESS) return false;
                // The size is compared in 64 bits so the product cannot wrap: a 100 by 50 frame
                // must ask for 20,000 bytes.
                if (bufferSize != std::uint64_t{width} * height * 4) return false;
                if (!preview.keepPixels) {
                    if (JxlDecoderSetImageOutCallback(dec, &format, dropPixels, nullptr) != JXL_DEC_SUCCESS)
                        return false;
                    // Set when the destination is attached, before samples arrive; it takes effect
                    // once the loop reaches JXL_DEC_SUCCESS, so a later decoding error still
                    // fails.
                    preview.firstFrameOut = true;
                    break;
                }
                preview.pixels.assign(bufferSize, 0);
                if (JxlDecoderSetImageOutBuffer(dec, &format, preview.pixels.data(), bufferSize) != JXL_DEC_SUCCESS)
                    return false;
                preview.firstFrameOut = true;
            } else if (JxlDecoderSkipCurrentFrame(dec) != JXL_DEC_SUCCESS) {
                return false;
            }
            break;
        default:
            break;
        }
    }
}

}  // namespace
}  // namespace mirelo::native::jxl

extern "C" int32_t mirl_jxl_preview(const uint8_t* data, size_t size, uint32_t* width, uint32_t* height,
                                    uint32_t* frame_count, int32_t* orientation, uint8_t** icc, size_t* icc_size,
                                    uint8_t** out, size_t* out_size) {
    using namespace mirelo::native::jxl;
    if (width == nullptr || height == nullptr || frame_count == nullptr || orientation == nullptr || icc == nullptr ||
        icc_size == nullptr || out == nullptr || out_size == nullptr)
        return MIRL_JXL_INVALID_ARGUMENT;
    *width = 0;
    *height = 0;
    *frame_count = 0;
    *icc = nullptr;
    *icc_size = 0;
    *out = nullptr;
    *out_size = 0;
    if (data == nullptr) return MIRL_JXL_INVALID_ARGUMENT;
    try {
        Preview preview;
        // If the header was never read, both sides are still 0, which passes the limit and yields
        // the invalid-file code.
        if (!decodePreview(data, size, *width, *height, *frame_count, *orientation, preview))
            return withinFrameLimit(*width, *height) ? MIRL_JXL_INVALID_FILE : MIRL_JXL_TOO_LARGE;
        HeapBuffer pixels = copyToHeap(preview.pixels);
        if (!pixels) return MIRL_JXL_FAILED;
        if (!preview.icc.empty()) {
            HeapBuffer profile = copyToHeap(preview.icc);
            // A profile that cannot be copied is left out and the preview still succeeds, with a
            // null icc.
            if (profile) {
                *icc_size = preview.icc.size();
                *icc = profile.release();
            }
        }
        *out_size = preview.pixels.size();
        *out = pixels.release();
        return MIRL_JXL_OK;
    } catch (...) {
        // Exceptions must not cross the C boundary; icc is null here or owns a released copy, and
        // freeing null does nothing.
        mirl_jxl_free(*icc);
        *icc = nullptr;
        *icc_size = 0;
        *width = 0;
        *height = 0;
        return MIRL_JXL_FAILED;
    }
}

extern "C" int32_t mirl_jxl_check(const uint8_t* data, size_t size, uint32_t* width, uint32_t* height) {
    using namespace mirelo::native::jxl;
    if (width == nullptr || height == nullptr) return MIRL_JXL_INVALID_ARGUMENT;
    *width = 0;
    *height = 0;
    if (data == nullptr) return MIRL_JXL_INVALID_ARGUMENT;
    try {
        Preview preview;
        // The first frame is still decoded in full, so damage in its data is found, not just a bad
        // header.
        preview.keepPixels = false;
        std::uint32_t frames = 0;
        std::int32_t orientation = 1;
        if (decodePreview(data, size, *width, *height, frames, orientation, preview)) return MIRL_JXL_OK;
        return withinFrameLimit(*width, *height) ? MIRL_JXL_INVALID_FILE : MIRL_JXL_TOO_LARGE;
    } catch (...) {
        *width = 0;
        *height = 0;
        return MIRL_JXL_FAILED;
    }
}
