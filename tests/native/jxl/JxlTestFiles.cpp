// Test fixtures for the JPEG XL functions.
#include "JxlTestFiles.h"

#include <jxl/decode.h>
#include <jxl/encode.h>
#include <lcms2.h>

#include <algorithm>
#include <cstring>
#include <memory>

namespace mirelo::testing::jxl {

// Makes the pixels, JPEG XL files and colour profile the tests feed in, and takes files apart for
// checking. patternRGBA8 supplies repeatable samples, which go either through encodeRGBA to the
// library's flat encoder or through rawEncode to libjxl itself, for settings such as float samples
// or a depth channel. rawDecode and parseBoxes read files back, while makeBox and
// headerOnlyCodestream write bytes by hand. The encoders and readers report failure as an empty or
// absent result, so a test must check for that before indexing.
Bytes patternRGBA8(std::uint32_t width, std::uint32_t height, bool withAlpha, std::uint32_t seed) {
    Bytes pixels(std::size_t{width} * height * 4);
    for (std::uint32_t y = 0; y < height; ++y)
        for (std::uint32_t x = 0; x < width; ++x) {
            std::uint8_t* p = &pixels[(std::size_t{y} * width + x) * 4];
            // Red climbs from 0 to 255 across the width, shifted by the seed and wrapped: the last
            // column with seed 3 gives 258, stored as 2. The max keeps a width of 1 from dividing
            // by zero.
            p[0] = static_cast<std::uint8_t>((x * 255 / std::max(1u, width - 1) + seed) & 0xff);
            p[1] = static_cast<std::uint8_t>(y * 255 / std::max(1u, height - 1));
            // A sawtooth that wraps at 256: x 30, y 10 and seed 0 give 340, stored as 84.
            p[2] = static_cast<std::uint8_t>((x * 7 + y * 13 + seed * 31) & 0xff);
            // Alpha rises from clear at the left to opaque at the right; the colours are straight,
            // not multiplied by it.
            p[3] = withAlpha ? static_cast<std::uint8_t>(x * 255 / std::max(1u, width - 1)) : 255;
        }
    return pixels;
}

// Adding 127 before dividing rounds to the nearest value: 3 at alpha 128 is 384 / 255, about 1.5,
// and becomes 2. Opaque pixels stay unchanged. The length must be a multiple of four.
Bytes premultiplied(const Bytes& straight) {
    Bytes out = straight;
    for (std::size_t i = 0; i < out.size(); i += 4)
        for (int c = 0; c < 3; ++c) out[i + c] = static_cast<std::uint8_t>((straight[i + c] * straight[i + 3] + 127) / 255);
    return out;
}

Bytes encodeRGBA(const EncodeArgs& args) {
    std::vector<MirlJXLFrame> frames;
    // The frames only point into args, which must outlive the call. Frames beyond the end of
    // durations get 0, so {50} with three frames gives 50, 0, 0.
    for (std::size_t i = 0; i < args.frames.size(); ++i)
        frames.push_back({args.frames[i].data(), args.frames[i].size(),
                          i < args.durations.size() ? args.durations[i] : 0});
    std::uint8_t* file = nullptr;
    std::size_t size = 0;
    const std::int32_t status =
        mirl_jxl_encode_rgba(frames.data(), frames.size(), args.width, args.height, args.bits, args.alpha, args.loops,
                             args.level, args.icc.data(), args.icc.size(), args.exif.data(), args.exif.size(),
                             args.xmp.data(), args.xmp.size(), &file, &size);
    Owned out(file);
    if (status != MIRL_JXL_OK || !out.data) return {};
    return Bytes(out.data, out.data + size);
}

namespace {
struct EncoderDeleter {
    void operator()(JxlEncoder* e) const { JxlEncoderDestroy(e); }
};
struct DecoderDeleter {
    void operator()(JxlDecoder* d) const { JxlDecoderDestroy(d); }
};
}  // namespace

// Drives libjxl in its required order: basic info, colour encoding, frames, close, then output.
// Pixels are passed as floats whatever depth the header declares.
Bytes rawEncode(const RawSource& s) {
    std::unique_ptr<JxlEncoder, EncoderDeleter> enc(JxlEncoderCreate(nullptr));
    JxlEncoderUseContainer(enc.get(), s.container ? JXL_TRUE : JXL_FALSE);
    if (s.frameIndexBox) JxlEncoderUseBoxes(enc.get());
    JxlBasicInfo info;
    JxlEncoderInitBasicInfo(&info);
    info.xsize = s.width;
    info.ysize = s.height;
    // Float samples are declared as 32 bits with 8 exponent bits; zero exponent bits mean
    // integers.
    info.bits_per_sample = s.floatSamples ? 32 : s.bits;
    info.exponent_bits_per_sample = s.floatSamples ? 8 : 0;
    // Lossless coding needs the original profile, since libjxl otherwise converts colour to XYB,
    // which is not exact.
    info.uses_original_profile = s.lossless ? JXL_TRUE : JXL_FALSE;
    info.orientation = static_cast<JxlOrientation>(s.orientation);
    // libjxl counts alpha as an extra channel. It comes first, so depth has index 1 with alpha and
    // 0 without; the two depth calls below rely on that.
    info.num_extra_channels = (s.alpha ? 1 : 0) + (s.extraDepthChannel ? 1 : 0);
    info.alpha_bits = s.alpha ? info.bits_per_sample : 0;
    info.alpha_exponent_bits = s.alpha ? info.exponent_bits_per_sample : 0;
    if (s.frames.size() > 1) {
        info.have_animation = JXL_TRUE;
        info.animation.tps_numerator = s.tpsNumerator;
        info.animation.tps_denominator = 1;
        info.animation.num_loops = s.loops;
    }
    if (JxlEncoderSetBasicInfo(enc.get(), &info) != JXL_ENC_SUCCESS) return {};
    if (s.extraDepthChannel) {
        JxlExtraChannelInfo depth;
        JxlEncoderInitExtraChannelInfo(JXL_CHANNEL_DEPTH, &depth);
        depth.bits_per_sample = info.bits_per_sample;
        depth.exponent_bits_per_sample = info.exponent_bits_per_sample;
        if (JxlEncoderSetExtraChannelInfo(enc.get(), s.alpha ? 1 : 0, &depth) != JXL_ENC_SUCCESS) return {};
    }
    JxlColorEncoding srgb;
    JxlColorEncodingSetToSRGB(&srgb, JXL_FALSE);
    JxlEncoderSetColorEncoding(enc.get(), &srgb);
    // The settings belong to the encoder and are released with it.
    JxlEncoderFrameSettings* settings = JxlEncoderFrameSettingsCreate(enc.get(), nullptr);
    JxlEncoderFrameSettingsSetOption(settings, JXL_ENC_FRAME_SETTING_EFFORT, 1);
    if (s.lossless) JxlEncoderSetFrameLossless(settings, JXL_TRUE);
    const std::uint32_t channels = s.alpha ? 4 : 3;
    for (std::size_t f = 0; f < s.frames.size(); ++f) {
        JxlFrameHeader header;
        JxlEncoderInitFrameHeader(&header);
        header.duration = s.frames[f].duration;
        if (JxlEncoderSetFrameHeader(settings, &header) != JXL_ENC_SUCCESS) return {};
        if (!s.frames[f].name.empty()) JxlEncoderSetFrameName(settings, s.frames[f].name.c_str());
        // Frame 0 has seed 0, so a test can rebuild the first frame with patternRGBA8; later
        // frames step the seed by 40.
        const Bytes pattern = patternRGBA8(s.width, s.height, s.alpha, static_cast<std::uint32_t>(f * 40));
        std::vector<float> samples;
        // Scales bytes to the range 0 to 1 and drops the fourth sample when there is no alpha.
        for (std::size_t i = 0; i < pattern.size(); i += 4)
            for (std::uint32_t c = 0; c < channels; ++c) samples.push_back(pattern[i + c] / 255.0f);
        const JxlPixelFormat format{channels, JXL_TYPE_FLOAT, JXL_NATIVE_ENDIAN, 0};
        if (JxlEncoderAddImageFrame(settings, &format, samples.data(), samples.size() * sizeof(float)) !=
            JXL_ENC_SUCCESS)
            return {};
        // The interleaved buffer holds only colour and alpha, so depth is handed over as its own
        // plane, a flat 0.5.
        if (s.extraDepthChannel) {
            std::vector<float> depth(std::size_t{s.width} * s.height, 0.5f);
            const JxlPixelFormat one{1, JXL_TYPE_FLOAT, JXL_NATIVE_ENDIAN, 0};
            if (JxlEncoderSetExtraChannelBuffer(settings, &one, depth.data(), depth.size() * sizeof(float),
                                                s.alpha ? 1 : 0) != JXL_ENC_SUCCESS)
                return {};
        }
    }
    // Tells libjxl that nothing more follows, so it can finish the file.
    JxlEncoderCloseInput(enc.get());
    Bytes out(1 << 16);
    std::uint8_t* next = out.data();
    size_t avail = out.size();
    JxlEncoderStatus status;
    while ((status = JxlEncoderProcessOutput(enc.get(), &next, &avail)) == JXL_ENC_NEED_MORE_OUTPUT) {
        // Growing the vector may move it, so the write position is kept as an offset and the
        // pointer rebuilt from it.
        const size_t used = next - out.data();
        out.resize(out.size() * 2);
        next = out.data() + used;
        avail = out.size() - used;
    }
    if (status != JXL_ENC_SUCCESS) return {};
    out.resize(next - out.data());
    return out;
}

// Answers libjxl's events until the file ends, on one thread because no runner is set. It keeps
// the header, profile and details of every frame, but only the first frame's pixels.
std::optional<RawDecoded> rawDecode(const Bytes& file) {
    std::unique_ptr<JxlDecoder, DecoderDeleter> dec(JxlDecoderCreate(nullptr));
    // Leaves pixels and dimensions as stored, without applying the orientation.
    JxlDecoderSetKeepOrientation(dec.get(), JXL_TRUE);
    JxlDecoderSubscribeEvents(dec.get(), JXL_DEC_BASIC_INFO | JXL_DEC_COLOR_ENCODING | JXL_DEC_FRAME | JXL_DEC_FULL_IMAGE);
    JxlDecoderSetInput(dec.get(), file.data(), file.size());
    JxlDecoderCloseInput(dec.get());
    RawDecoded out;
    JxlPixelFormat format{4, JXL_TYPE_UINT8, JXL_NATIVE_ENDIAN, 0};
    Bytes buffer;
    for (;;) {
        switch (JxlDecoderProcessInput(dec.get())) {
        case JXL_DEC_SUCCESS:
            return out;
        case JXL_DEC_BASIC_INFO:
            JxlDecoderGetBasicInfo(dec.get(), &out.info);
            // RGB gives 3 channels, or 4 with alpha; a depth channel is not counted. This event
            // comes before any buffer request, so the format is right by then.
            out.channels = out.info.num_color_channels + (out.info.alpha_bits ? 1 : 0);
            format.num_channels = out.channels;
            break;
        case JXL_DEC_COLOR_ENCODING: {
            size_t size = 0;
            if (JxlDecoderGetICCProfileSize(dec.get(), nullptr, JXL_COLOR_PROFILE_TARGET_ORIGINAL, &size) ==
                JXL_DEC_SUCCESS) {
                out.icc.resize(size);
                JxlDecoderGetColorAsICCProfile(dec.get(), nullptr, JXL_COLOR_PROFILE_TARGET_ORIGINAL, out.icc.data(),
                                               size);
            }
            break;
        }
        case JXL_DEC_FRAME: {
            RawFrameInfo frame;
            JxlDecoderGetFrameHeader(dec.get(), &frame.header);
            // name_length leaves out the terminating null, hence the extra byte.
            std::string name(frame.header.name_length + 1, '\0');
            JxlDecoderGetFrameName(dec.get(), name.data(), name.size());
            frame.name = name.c_str();
            out.frames.push_back(frame);
            break;
        }
        case JXL_DEC_NEED_IMAGE_OUT_BUFFER: {
            size_t size = 0;
            JxlDecoderImageOutBufferSize(dec.get(), &format, &size);
            // libjxl writes into this buffer until the full-image event, so it must not be resized
            // before then.
            buffer.assign(size, 0);
            JxlDecoderSetImageOutBuffer(dec.get(), &format, buffer.data(), size);
            break;
        }
        case JXL_DEC_FULL_IMAGE:
            // The frame event has already added its entry, so a size of 1 means the first frame
            // has just been completed.
            if (out.frames.size() == 1) out.firstFrame = buffer;
            break;
        case JXL_DEC_ERROR:
        case JXL_DEC_NEED_MORE_INPUT:
            return std::nullopt;
        default:
            break;
        }
    }
}

// Splits a file into its top-level boxes, header bytes included. One malformed box or a few
// leftover bytes makes the whole result empty.
std::vector<Box> parseBoxes(const Bytes& file) {
    std::vector<Box> boxes;
    std::size_t offset = 0;
    while (file.size() - offset >= 8) {
        std::uint64_t size = 0;
        for (int i = 0; i < 4; ++i) size = (size << 8) | file[offset + i];
        std::size_t header = 8;
        // A size of 1 means the real length follows the type as 64 bits, making the header 16
        // bytes long.
        if (size == 1) {
            size = 0;
            for (int i = 8; i < 16; ++i) size = (size << 8) | file[offset + i];
            header = 16;
        } else if (size == 0) {
            // A size of 0 means the box runs to the end of the file.
            size = file.size() - offset;
        }
        // Requiring at least the header's size also makes sure the loop moves forward.
        if (size < header || size > file.size() - offset) return {};
        boxes.push_back({std::string(file.begin() + offset + 4, file.begin() + offset + 8),
                         Bytes(file.begin() + offset, file.begin() + offset + size)});
        offset += size;
    }
    if (offset != file.size()) return {};
    return boxes;
}

// Writes a 32-bit big-endian size that counts the 8 header bytes: a payload of 4 gives 0, 0, 0,
// 12. The type needs at least four characters.
Bytes makeBox(const std::string& type, const Bytes& payload) {
    const std::uint32_t size = static_cast<std::uint32_t>(payload.size() + 8);
    Bytes box(size);
    for (int i = 0; i < 4; ++i) box[i] = static_cast<std::uint8_t>(size >> (24 - 8 * i));
    std::copy_n(type.begin(), 4, box.begin() + 4);
    std::copy(payload.begin(), payload.end(), box.begin() + 8);
    return box;
}

namespace {
// The codestream's bit order: least significant bit first.
class BitWriter {
public:
    // bit_ counts all bits so far, which tells both when to start a new byte and where the next
    // bit goes. Writing 0 in one bit and then 2 in two bits gives the byte 4.
    void write(std::uint64_t value, int count) {
        for (int i = 0; i < count; ++i, ++bit_) {
            if (bit_ % 8 == 0) bytes_.push_back(0);
            if ((value >> i) & 1) bytes_.back() |= static_cast<std::uint8_t>(1u << (bit_ % 8));
        }
    }
    // U32(1 + u(9), 1 + u(13), 1 + u(18), 1 + u(30)) of the size header.
    void writeSide(std::uint32_t side) {
        // Stores side - 1 in the first width that holds it: 8192 becomes 8191 and fits 13 bits,
        // while 8193 becomes 8192 and takes 18. The side must lie between 1 and 2^30, or nothing
        // is written.
        const std::uint32_t v = side - 1;
        const int widths[] = {9, 13, 18, 30};
        for (int selector = 0; selector < 4; ++selector)
            if (v < (1ull << widths[selector])) {
                write(selector, 2);
                write(v, widths[selector]);
                return;
            }
    }
    Bytes take() { return std::move(bytes_); }

private:
    Bytes bytes_;
    std::size_t bit_ = 0;
};
}  // namespace

// Writes the signature, the size with height before width, and default metadata, then stops. A
// reader learns the dimensions but finds no image data.
Bytes headerOnlyCodestream(std::uint32_t width, std::uint32_t height) {
    BitWriter bits;
    bits.write(0xff, 8);
    bits.write(0x0a, 8);
    bits.write(0, 1);  // not small
    bits.writeSide(height);
    bits.write(0, 3);  // no ratio: width follows
    bits.writeSide(width);
    bits.write(1, 1);  // all_default image metadata
    return bits.take();
}

Bytes wideGamutProfile() {
    const cmsCIExyY white{0.3127, 0.3290, 1.0};
    const cmsCIExyYTRIPLE primaries{{0.680, 0.320, 1.0}, {0.265, 0.690, 1.0}, {0.150, 0.060, 1.0}};
    cmsToneCurve* curve = cmsBuildGamma(nullptr, 2.2);
    // All three channels share one curve, so it is freed only once, after the profile is closed.
    cmsToneCurve* curves[3] = {curve, curve, curve};
    cmsHPROFILE profile = cmsCreateRGBProfile(&white, &primaries, curves);
    cmsUInt32Number size = 0;
    // The first call, without a buffer, only reports the size; the second fills the buffer.
    cmsSaveProfileToMem(profile, nullptr, &size);
    Bytes bytes(size);
    cmsSaveProfileToMem(profile, bytes.data(), &size);
    cmsCloseProfile(profile);
    cmsFreeToneCurve(curve);
    return bytes;
}

}  // namespace mirelo::testing::jxl
