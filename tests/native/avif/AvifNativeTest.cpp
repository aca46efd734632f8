// The flat AVIF functions: round trips per level, chroma layout, metadata, refusals and hostile input.
#include "AvifEncode.h"
#include "AvifLimits.h"
#include "AvifSettings.h"
#include "AvifThreads.h"
#include "AvifYuvBands.h"
#include "ImageDistance.h"
#include "mirl_avif.h"

#include <avif/avif.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// Buffers handed out by the flat functions must go back through mirl_avif_free, not delete.
// unique_ptr skips the deleter for null, so a call that delivered nothing needs no special case.
struct Freer {
    void operator()(void* p) const { mirl_avif_free(p); }
};
using Owned = std::unique_ptr<std::uint8_t, Freer>;

// A smooth gradient with a horizontal alpha ramp: easy for AV1, still exercises every channel.
Bytes gradientRGBA(std::uint32_t width, std::uint32_t height, bool withAlpha) {
    // Widening before the multiplication keeps the byte count from wrapping at 32 bits.
    Bytes pixels(std::size_t{width} * height * 4);
    for (std::uint32_t y = 0; y < height; ++y)
        for (std::uint32_t x = 0; x < width; ++x) {
            std::uint8_t* p = &pixels[(std::size_t{y} * width + x) * 4];
            // Dividing by width - 1 makes the last column reach exactly 255. Both sides must
            // therefore be at least 2, or this divides by zero.
            p[0] = static_cast<std::uint8_t>(x * 255 / (width - 1));
            p[1] = static_cast<std::uint8_t>(y * 255 / (height - 1));
            // Blue is a sawtooth from 128 to 191 that drops back when x + y reaches a multiple of
            // 64, as it does once in a 48 × 32 image.
            p[2] = static_cast<std::uint8_t>(128 + (x + y) % 64);
            // The ramp runs from 64 to 255, so no pixel is fully transparent and its colour still
            // counts.
            p[3] = withAlpha ? static_cast<std::uint8_t>(64 + x * 191 / (width - 1)) : 255;
        }
    return pixels;
}

// An empty vector is passed on with size 0, which stands for metadata that is not given.
struct Metadata {
    Bytes icc, exif, xmp;
};

// Encodes tightly packed rows through the flat function and copies the file into a vector. Failure
// comes back as an empty vector, so callers check for that before they use the bytes.
Bytes encode(const Bytes& pixels, std::uint32_t width, std::uint32_t height, int level, const Metadata& meta = {}) {
    std::uint8_t* file = nullptr;
    std::size_t size = 0;
    const std::int32_t status = mirl_avif_encode_rgba(
        pixels.data(), width, height, std::size_t{width} * 4, level, meta.icc.data(), meta.icc.size(), meta.exif.data(),
        meta.exif.size(), meta.xmp.data(), meta.xmp.size(), &file, &size);
    // Ownership is taken before the status is looked at, so the early return cannot leak a buffer.
    Owned out(file);
    if (status != MIRL_AVIF_OK || !out) return {};
    return Bytes(out.get(), out.get() + size);
}

struct Decoded {
    std::uint32_t width = 0, height = 0;
    std::size_t rowBytes = 0;
    Bytes pixels, icc;
};

// Decodes through the flat function and copies the results out, so the returned value does not
// depend on the library's buffers. A refusal is nullopt, and a file without a profile leaves icc
// empty.
std::optional<Decoded> decode(const Bytes& file) {
    Decoded d;
    std::uint8_t* icc = nullptr;
    std::uint8_t* decoded = nullptr;
    std::size_t iccSize = 0, size = 0;
    const std::int32_t status = mirl_avif_decode_rgba(file.data(), file.size(), &d.width, &d.height, &d.rowBytes,
                                                      &icc, &iccSize, &decoded, &size);
    // Both buffers get an owner before the first return; the raw icc pointer stays usable below
    // because its owner lives until the end of the function.
    Owned pixels(decoded), iccOwner(icc);
    if (status != MIRL_AVIF_OK || !pixels) return std::nullopt;
    // The reported size must equal the rows it describes, since the copy below relies on rowBytes
    // × height.
    EXPECT_EQ(size, d.rowBytes * d.height);
    d.pixels.assign(pixels.get(), pixels.get() + d.rowBytes * d.height);
    if (icc) d.icc.assign(icc, icc + iccSize);
    return d;
}

// The chroma subsampling flags of the av1C box: (x, y).
std::optional<std::pair<int, int>> chromaSubsampling(const Bytes& file) {
    const char tag[] = "av1C";
    // Searching tag to tag + 4 leaves out the string's terminating zero. The first av1C box found
    // is the one reported.
    auto it = std::search(file.begin(), file.end(), tag, tag + 4);
    // Four tag bytes and four configuration bytes must be there, which keeps the read at offset 6
    // inside the file.
    if (it == file.end() || file.end() - it < 8) return std::nullopt;
    // The third configuration byte holds the horizontal flag in bit 3 and the vertical one in bit
    // 2. With both set, as in 0x0C, the result is (1, 1), meaning 4:2:0; with both clear it is (0,
    // 0), meaning 4:4:4.
    const std::uint8_t flags = *(it + 4 + 2);
    return std::pair{(flags >> 3) & 1, (flags >> 2) & 1};
}

struct DecoderDeleter {
    void operator()(avifDecoder* d) const { avifDecoderDestroy(d); }
};

// What libavif itself reads back: EXIF and XMP sizes.
std::pair<std::size_t, std::size_t> metadataSizes(const Bytes& file) {
    std::unique_ptr<avifDecoder, DecoderDeleter> decoder(avifDecoderCreate());
    EXPECT_EQ(avifDecoderSetIOMemory(decoder.get(), file.data(), file.size()), AVIF_RESULT_OK);
    EXPECT_EQ(avifDecoderParse(decoder.get()), AVIF_RESULT_OK);
    return {decoder->image->exif.size, decoder->image->xmp.size};
}

// libaom's own decode of the same file, for comparison with the decoder the flat function picks.
Bytes aomDecodedRGBA(const Bytes& file) {
    std::unique_ptr<avifDecoder, DecoderDeleter> decoder(avifDecoderCreate());
    // The codec has to be chosen before parsing and decoding, or libavif would pick one itself and
    // the comparison would lose its fixed reference.
    decoder->codecChoice = AVIF_CODEC_CHOICE_AOM;
    if (avifDecoderSetIOMemory(decoder.get(), file.data(), file.size()) != AVIF_RESULT_OK ||
        avifDecoderParse(decoder.get()) != AVIF_RESULT_OK || avifDecoderNextImage(decoder.get()) != AVIF_RESULT_OK)
        return {};
    avifRGBImage rgb;
    // The defaults take the size from the decoded image; depth and format are then set to the
    // 8-bit RGBA that the flat decoder delivers, before the pixels are allocated to match.
    avifRGBImageSetDefaults(&rgb, decoder->image);
    rgb.depth = 8;
    rgb.format = AVIF_RGB_FORMAT_RGBA;
    avifRGBImageAllocatePixels(&rgb);
    Bytes pixels;
    // A failed conversion leaves the vector empty, which cannot equal a real decode. The pixel
    // buffer is freed on either outcome.
    if (avifImageYUVToRGB(decoder->image, &rgb) == AVIF_RESULT_OK) pixels.assign(rgb.pixels, rgb.pixels + std::size_t{rgb.rowBytes} * rgb.height);
    avifRGBImageFreePixels(&rgb);
    return pixels;
}

// A gradient with a hashed texture over it, so that every superblock row carries work for the threads.
Bytes texturedRGBA(std::uint32_t width, std::uint32_t height) {
    Bytes pixels = gradientRGBA(width, height, true);
    // Colour bytes are halved and a hash of their position is added, with the sum wrapping to
    // eight bits. Every fourth byte is alpha and keeps its smooth ramp. The texture depends on
    // nothing but the index, so repeated calls give identical input.
    for (std::size_t i = 0; i < pixels.size(); ++i)
        if (i % 4 != 3) pixels[i] = static_cast<std::uint8_t>(pixels[i] / 2 + ((i * 2654435761u) >> 27));
    return pixels;
}

// ---------------------------------------------------------------------------------------------

struct LevelCase {
    // A subsampling value of 1 means that chroma is halved along that axis. maxColourError bounds
    // the mean absolute difference of each colour channel, in steps of 0 to 255.
    int level;
    int subsamplingX, subsamplingY;
    double maxColourError;
};

class AvifLevelTest : public ::testing::TestWithParam<LevelCase> {};

// Takes one image through encode, the compatibility probe, the container's chroma flags and
// decode. The checks that later steps build on are fatal: an empty file or a missing layout ends
// the case there.
TEST_P(AvifLevelTest, RoundTripsWithinToleranceInTheLevelsChromaLayout) {
    const LevelCase c = GetParam();
    const Bytes source = gradientRGBA(48, 32, true);
    const Bytes file = encode(source, 48, 32, c.level);
    ASSERT_FALSE(file.empty());
    EXPECT_EQ(mirl_avif_is_compatible(file.data(), file.size()), 1);

    const auto layout = chromaSubsampling(file);
    ASSERT_TRUE(layout);
    EXPECT_EQ(layout->first, c.subsamplingX);
    EXPECT_EQ(layout->second, c.subsamplingY);

    const auto decoded = decode(file);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->width, 48u);
    EXPECT_EQ(decoded->height, 32u);
    // The comparison below walks both buffers as packed 4-byte pixels, so padded rows would shift
    // every row after the first.
    ASSERT_EQ(decoded->rowBytes, 48u * 4);
    for (int channel = 0; channel < 3; ++channel)
        EXPECT_LT(mirelo::testing::meanAbsoluteDifference(source, 4, decoded->pixels, 4, channel, 1), c.maxColourError) << "channel " << channel;
    // Alpha is coded losslessly at every level.
    EXPECT_EQ(mirelo::testing::meanAbsoluteDifference(source, 4, decoded->pixels, 4, 3, 1), 0.0);
}

// Levels 1 to 3 store chroma at half size on both axes and levels 4 and 5 at full size; the
// permitted error shrinks from 12 to 3 as the level rises.
INSTANTIATE_TEST_SUITE_P(Levels, AvifLevelTest,
                         ::testing::Values(LevelCase{1, 1, 1, 12.0}, LevelCase{2, 1, 1, 8.0}, LevelCase{3, 1, 1, 6.0},
                                           LevelCase{4, 0, 0, 4.0}, LevelCase{5, 0, 0, 3.0}));

// More encoder threads than today's four, and the faster decoder, must change no byte and no pixel.
TEST(AvifNative, SameBytesFromTwoThreadsOnAndTheSamePixelsFromEitherDecoder) {
    const std::uint32_t w = 320, h = 256;
    const Bytes source = texturedRGBA(w, h);
    // One level for each chroma layout: 2 is subsampled, 4 is not.
    for (const int level : {2, 4}) {
        SCOPED_TRACE(level);
        // Calls the internal encoder, because the flat function has no thread parameter. A failure
        // shows as a null buffer and becomes an empty vector.
        const auto encoded = [&](int threads) {
            std::uint8_t* file = nullptr;
            std::size_t size = 0;
            mirelo::native::avif::encodeRgba(source.data(), w, h, std::size_t{w} * 4, level, nullptr, 0, nullptr, 0,
                                             nullptr, 0, &file, &size, threads);
            Owned out(file);
            return out ? Bytes(out.get(), out.get() + size) : Bytes{};
        };
        const Bytes two = encoded(2);
        // Two empty results would compare equal, so the baseline must exist before the others are
        // held against it. It uses two threads; a single-threaded encode is not compared here.
        ASSERT_FALSE(two.empty());
        EXPECT_EQ(encoded(4), two);
        EXPECT_EQ(encoded(7), two);
        EXPECT_EQ(encode(source, w, h, level), two);  // the flat function, sized to the machine
        const auto decoded = decode(two);
        ASSERT_TRUE(decoded);
        // AV1 decoding is exact by specification, so two conforming decoders must agree on every
        // pixel and no tolerance is needed.
        EXPECT_EQ(decoded->pixels, aomDecodedRGBA(two));
    }
}

// The conversion in bands must give the planes of libavif's one pass, on odd sizes and both subsamplings.
TEST(AvifNative, BandsConvertToTheSamePlanesAsOnePass) {
    // With 4:2:0 these odd sides give chroma planes of 151 × 166, so the last column and row have
    // no partner. Neither 2 nor 5 divides the 331 rows evenly.
    const std::uint32_t w = 301, h = 331;
    const Bytes source = texturedRGBA(w, h);
    for (const avifPixelFormat format : {AVIF_PIXEL_FORMAT_YUV420, AVIF_PIXEL_FORMAT_YUV444}) {
        SCOPED_TRACE(format);
        // Zero threads selects libavif's own conversion as the reference; other values select the
        // banded one. Everything else is set up identically, so a difference can only come from
        // the banding.
        const auto converted = [&](int threads) {
            std::unique_ptr<avifImage, void (*)(avifImage*)> image(avifImageCreate(w, h, 8, format),
                                                                    avifImageDestroy);
            image->yuvRange = AVIF_RANGE_LIMITED;
            image->matrixCoefficients = AVIF_MATRIX_COEFFICIENTS_BT709;
            avifRGBImage rgb;
            avifRGBImageSetDefaults(&rgb, image.get());
            rgb.format = AVIF_RGB_FORMAT_RGBA;
            rgb.chromaDownsampling = AVIF_CHROMA_DOWNSAMPLING_BEST_QUALITY;
            // The field is not const because the struct also serves as output; converting to YUV
            // only reads the pixels.
            rgb.pixels = const_cast<std::uint8_t*>(source.data());
            rgb.rowBytes = w * 4;
            const bool ok = threads == 0 ? avifImageRGBToYUV(image.get(), &rgb) == AVIF_RESULT_OK
                                         : mirelo::native::avif::rgbToYuvInBands(image.get(), rgb, threads);
            EXPECT_TRUE(ok);
            Bytes planes;
            avifPixelFormatInfo info;
            avifGetPixelFormatInfo(format, &info);
            for (int c = 0; c < 3; ++c) {
                // Chroma sizes round up: (331 + 1) >> 1 is 166. For 4:4:4 the shift is 0 and the
                // full 331 remain.
                const std::uint32_t rows = c == 0 ? h : (h + info.chromaShiftY) >> info.chromaShiftY;
                const std::uint32_t columns = c == 0 ? w : (w + info.chromaShiftX) >> info.chromaShiftX;
                for (std::uint32_t y = 0; y < rows; ++y) {
                    // Rows are copied without their padding, whose bytes carry no meaning and
                    // could differ between two equal images.
                    const std::uint8_t* row = image->yuvPlanes[c] + std::size_t{y} * image->yuvRowBytes[c];
                    planes.insert(planes.end(), row, row + columns);
                }
            }
            for (std::uint32_t y = 0; y < h; ++y) {
                const std::uint8_t* row = image->alphaPlane + std::size_t{y} * image->alphaRowBytes;
                planes.insert(planes.end(), row, row + w);
            }
            return planes;
        };
        const Bytes onePass = converted(0);
        // In 4:2:0 a chroma row is made from two luma rows, so a band that began between them
        // would give different planes here.
        EXPECT_EQ(converted(2), onePass);
        EXPECT_EQ(converted(5), onePass);
    }
}

TEST(AvifNative, LevelsMapToQuantizersOfTheLinearScale) {
    // libavif 0.11 takes quantizers: q = 25/40/55/72/90 on 0-100 become 47/38/28/18/6 on 0-63.
    const int expected[] = {47, 38, 28, 18, 6};
    // Speed falls as the level rises, so higher levels spend more encoding time as well as using a
    // finer quantizer. The quantizers above follow (100 - q) × 63 / 100, rounded: q = 40 gives
    // 37.8, hence 38.
    const int speeds[] = {8, 7, 6, 5, 4};
    for (int level = 1; level <= 5; ++level) {
        const auto settings = mirelo::native::avif::settingsForLevel(level);
        // Fatal, because the optional is dereferenced next.
        ASSERT_TRUE(settings);
        EXPECT_EQ(settings->quantizer, expected[level - 1]) << "level " << level;
        EXPECT_EQ(settings->speed, speeds[level - 1]) << "level " << level;
    }
    EXPECT_FALSE(mirelo::native::avif::settingsForLevel(0));
    EXPECT_FALSE(mirelo::native::avif::settingsForLevel(6));
}

TEST(AvifNative, OpaqueImageDecodesWithFullAlphaAndNoProfile) {
    const Bytes source = gradientRGBA(16, 16, false);
    const auto decoded = decode(encode(source, 16, 16, 3));
    ASSERT_TRUE(decoded);
    EXPECT_TRUE(decoded->icc.empty());
    // The first wrong alpha ends the test, which avoids up to 256 messages for one cause.
    for (std::size_t i = 3; i < decoded->pixels.size(); i += 4) ASSERT_EQ(decoded->pixels[i], 255);
}

TEST(AvifNative, ProfileTravelsAndMetadataOnlyWhenGiven) {
    const Bytes source = gradientRGBA(16, 16, true);
    Metadata meta;
    // Filler bytes, not a real profile: the equality below shows that the encoder and decoder
    // carry them through unchanged.
    meta.icc.assign(200, 0x5a);
    // An EXIF APP1 payload: "Exif\0\0", then a little-endian TIFF header with an empty IFD.
    meta.exif = {'E', 'x', 'i', 'f', 0, 0, 'I', 'I', 42, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    const std::string xmp = "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"/>";
    meta.xmp.assign(xmp.begin(), xmp.end());

    const Bytes withMeta = encode(source, 16, 16, 2, meta);
    ASSERT_FALSE(withMeta.empty());
    const auto decoded = decode(withMeta);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->icc, meta.icc);
    const auto [exifSize, xmpSize] = metadataSizes(withMeta);
    // EXIF only has to be present, while XMP must come back at its exact size.
    EXPECT_GT(exifSize, 0u);
    EXPECT_EQ(xmpSize, meta.xmp.size());

    // Encodes again with the profile alone, to show that a profile does not bring EXIF or XMP into
    // the file.
    Metadata profileOnly;
    profileOnly.icc = meta.icc;
    const Bytes without = encode(source, 16, 16, 2, profileOnly);
    EXPECT_EQ(decode(without)->icc, meta.icc);
    EXPECT_EQ(metadataSizes(without), (std::pair<std::size_t, std::size_t>{0, 0}));
}

TEST(AvifNative, EncoderRefusesBadArguments) {
    const Bytes px = gradientRGBA(8, 8, true);
    const std::uint8_t one = 1;
    struct Case {
        const char* name;
        const std::uint8_t* pixels;
        std::uint32_t width, height;
        std::size_t stride;
        int level;
        const std::uint8_t* exif;
        std::size_t exifSize;
    };
    // Each row spoils one aspect of a valid 8 × 8 call with stride 32 and level 3. For the size
    // limits, 16384 × 4097 is 67,125,248 pixels, just over the 67,108,864 of 32768 × 2048. The
    // source holds only 64 pixels, so such calls have to be refused before any are read.
    const Case cases[] = {
        {"level 0", px.data(), 8, 8, 32, 0, nullptr, 0},
        {"level 6", px.data(), 8, 8, 32, 6, nullptr, 0},
        {"short stride", px.data(), 8, 8, 31, 3, nullptr, 0},
        {"null pixels", nullptr, 8, 8, 32, 3, nullptr, 0},
        {"zero width", px.data(), 0, 8, 32, 3, nullptr, 0},
        {"side beyond 32768", px.data(), 32769, 1, 32769 * 4, 3, nullptr, 0},
        {"too many pixels", px.data(), 16384, 4097, 16384 * 4, 3, nullptr, 0},
        {"null exif with size", px.data(), 8, 8, 32, 3, nullptr, 4},
        {"stride beyond what libavif takes", px.data(), 8, 8, std::size_t{UINT32_MAX} + 1, 3, nullptr, 0},
    };
    std::uint8_t* out = nullptr;
    std::size_t size = 77;
    for (const Case& c : cases) {
        // Both outputs start with marker values, so the checks below prove that a refusal actively
        // resets them.
        out = reinterpret_cast<std::uint8_t*>(1);
        size = 77;
        EXPECT_EQ(mirl_avif_encode_rgba(c.pixels, c.width, c.height, c.stride, c.level, nullptr, 0, c.exif,
                                        c.exifSize, nullptr, 0, &out, &size),
                  MIRL_AVIF_INVALID_ARGUMENT)
            << c.name;
        EXPECT_EQ(out, nullptr) << c.name;
        EXPECT_EQ(size, 0u) << c.name;
    }
    // A pointer with size 0 is passed as the profile here, and the two calls leave out one output
    // each: first the file pointer, then the size.
    EXPECT_EQ(mirl_avif_encode_rgba(px.data(), 8, 8, 32, 3, &one, 0, nullptr, 0, nullptr, 0, nullptr, &size),
              MIRL_AVIF_INVALID_ARGUMENT);
    EXPECT_EQ(mirl_avif_encode_rgba(px.data(), 8, 8, 32, 3, &one, 0, nullptr, 0, nullptr, 0, &out, nullptr),
              MIRL_AVIF_INVALID_ARGUMENT);
}

TEST(AvifNative, PixelLimitsMatchTheDocumentedBounds) {
    using mirelo::native::avif::withinPixelLimits;
    // This is exactly 2^26 pixels with the longest side permitted, so both limits include their
    // own value. 32769 × 1 fails by its side alone, and 16384 × 4097 by its area alone.
    EXPECT_TRUE(withinPixelLimits(32768, 2048));
    EXPECT_TRUE(withinPixelLimits(1, 1));
    EXPECT_FALSE(withinPixelLimits(32769, 1));
    EXPECT_FALSE(withinPixelLimits(16384, 4097));
    EXPECT_FALSE(withinPixelLimits(0, 10));
}

TEST(AvifNative, CompatibilityProbe) {
    const Bytes avif = encode(gradientRGBA(8, 8, false), 8, 8, 1);
    const Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
    // HEIC uses the same kind of container and the same ftyp box as AVIF, so the answer has to
    // come from the brands inside it. The box is complete: its stated length of 24 covers all the
    // bytes.
    const Bytes heic = {0, 0, 0, 24, 'f', 't', 'y', 'p', 'h', 'e', 'i', 'c', 0, 0, 0, 0,
                        'm', 'i', 'f', '1', 'h', 'e', 'i', 'c'};
    EXPECT_EQ(mirl_avif_is_compatible(avif.data(), avif.size()), 1);
    EXPECT_EQ(mirl_avif_is_compatible(png.data(), png.size()), 0);
    EXPECT_EQ(mirl_avif_is_compatible(heic.data(), heic.size()), 0);
    // A length of zero or a null pointer is answered with 0, not treated as an error.
    EXPECT_EQ(mirl_avif_is_compatible(avif.data(), 0), 0);
    EXPECT_EQ(mirl_avif_is_compatible(nullptr, 100), 0);
}

struct EncoderDeleter {
    void operator()(avifEncoder* e) const { avifEncoderDestroy(e); }
};
struct ImageDeleter {
    void operator()(avifImage* i) const { avifImageDestroy(i); }
};

// Builds a small animated AVIF with libavif directly, as input that is valid but is not a still
// image.
Bytes twoFrameSequence() {
    std::unique_ptr<avifImage, ImageDeleter> image(avifImageCreate(8, 8, 8, AVIF_PIXEL_FORMAT_YUV420));
    avifImageAllocatePlanes(image.get(), AVIF_PLANES_YUV);
    // The buffers are filled with mid-grey over their whole row width. At 4:2:0 the luma plane has
    // 8 rows and each chroma plane 4.
    for (int plane = 0; plane < 3; ++plane)
        std::memset(image->yuvPlanes[plane], 128, image->yuvRowBytes[plane] * (plane ? 4 : 8));
    std::unique_ptr<avifEncoder, EncoderDeleter> encoder(avifEncoderCreate());
    encoder->speed = 10;
    // Adding two images without the single-image flag is what makes this a sequence. The 1 is the
    // duration of each frame in timescale units.
    EXPECT_EQ(avifEncoderAddImage(encoder.get(), image.get(), 1, AVIF_ADD_IMAGE_FLAG_NONE), AVIF_RESULT_OK);
    EXPECT_EQ(avifEncoderAddImage(encoder.get(), image.get(), 1, AVIF_ADD_IMAGE_FLAG_NONE), AVIF_RESULT_OK);
    avifRWData out = AVIF_DATA_EMPTY;
    EXPECT_EQ(avifEncoderFinish(encoder.get(), &out), AVIF_RESULT_OK);
    // The bytes are copied before libavif's own buffer is released.
    Bytes bytes(out.data, out.data + out.size);
    avifRWDataFree(&out);
    return bytes;
}

TEST(AvifNative, DecoderRefusesSequencesAndBadArguments) {
    const Bytes sequence = twoFrameSequence();
    ASSERT_FALSE(sequence.empty());
    EXPECT_FALSE(decode(sequence));

    const Bytes still = encode(gradientRGBA(8, 8, false), 8, 8, 1);
    std::uint32_t w = 9, h = 9;
    std::size_t rb = 9, iccSize = 9, size = 9;
    std::uint8_t* icc = nullptr;
    std::uint8_t* pixels = reinterpret_cast<std::uint8_t*>(1);
    EXPECT_EQ(mirl_avif_decode_rgba(still.data(), still.size(), nullptr, &h, &rb, &icc, &iccSize, &pixels, &size),
              MIRL_AVIF_INVALID_ARGUMENT);
    EXPECT_EQ(w, 9u);  // refused before anything is written
    EXPECT_EQ(mirl_avif_decode_rgba(still.data(), still.size(), &w, &h, &rb, &icc, &iccSize, &pixels, nullptr),
              MIRL_AVIF_INVALID_ARGUMENT);
    // With every output pointer present, an empty input is still refused, and the outputs are left
    // cleared: pixels is null and size is 0.
    EXPECT_EQ(mirl_avif_decode_rgba(still.data(), 0, &w, &h, &rb, &icc, &iccSize, &pixels, &size),
              MIRL_AVIF_INVALID_ARGUMENT);
    EXPECT_EQ(pixels, nullptr);
    EXPECT_EQ(size, 0u);
    // Well-formed arguments with an unsupported file give a different status from bad arguments,
    // so a caller can tell the two apart. The width ends at 0, not at the sequence's size.
    EXPECT_EQ(mirl_avif_decode_rgba(sequence.data(), sequence.size(), &w, &h, &rb, &icc, &iccSize, &pixels, &size),
              MIRL_AVIF_INVALID_FILE);
    EXPECT_EQ(w, 0u);

    std::uint8_t *exif = nullptr, *xmp = nullptr;
    std::size_t exifSize = 0, xmpSize = 0;
    std::int32_t orientation = 0;
    EXPECT_EQ(mirl_avif_read_metadata(still.data(), still.size(), &exif, &exifSize, &xmp, nullptr, &orientation),
              MIRL_AVIF_INVALID_ARGUMENT);
    EXPECT_EQ(mirl_avif_read_metadata(nullptr, 4, &exif, &exifSize, &xmp, &xmpSize, &orientation),
              MIRL_AVIF_INVALID_ARGUMENT);
    // A file without metadata is a success with null pointers, and its orientation is 1, meaning
    // upright.
    ASSERT_EQ(mirl_avif_read_metadata(still.data(), still.size(), &exif, &exifSize, &xmp, &xmpSize, &orientation),
              MIRL_AVIF_OK);
    EXPECT_EQ(exif, nullptr);
    EXPECT_EQ(xmp, nullptr);
    EXPECT_EQ(orientation, 1);
}

TEST(AvifNative, HostileInputNeverCrashes) {
    const Bytes good = encode(gradientRGBA(32, 32, true), 32, 32, 3);
    ASSERT_FALSE(good.empty());
    // The first six inputs, these three and the truncations below, must all be refused. The check
    // on n < 6 depends on their number and on their coming first.
    std::vector<Bytes> inputs = {{0}, Bytes(64, 0xff), Bytes(good.begin(), good.begin() + 12)};
    for (std::size_t cut : {good.size() / 4, good.size() / 2, good.size() - 1})
        inputs.emplace_back(good.begin(), good.begin() + cut);
    // Damages one byte in seven, each in its own copy. XOR with 0xa5 flips four bits, so the byte
    // is certain to change. Some copies may still decode, so they are not required to fail.
    for (std::size_t i = 0; i < good.size(); i += 7) {
        Bytes flipped = good;
        flipped[i] ^= 0xa5;
        inputs.push_back(std::move(flipped));
    }
    for (std::size_t n = 0; n < inputs.size(); ++n) {
        // The container reader holds to the same input: a result, or a refusal with nothing handed over.
        std::uint8_t *exif = nullptr, *xmp = nullptr;
        std::size_t exifSize = 0, xmpSize = 0;
        std::int32_t orientation = 0;
        const bool read = mirl_avif_read_metadata(inputs[n].data(), inputs[n].size(), &exif, &exifSize, &xmp,
                                                  &xmpSize, &orientation) == MIRL_AVIF_OK;
        // A successful read must report one of the eight EXIF orientations; a refusal must leave
        // both pointers null.
        EXPECT_TRUE(read ? orientation >= 1 && orientation <= 8 : exif == nullptr && xmp == nullptr) << "input " << n;
        // Freed on either outcome, so the function also receives null here.
        mirl_avif_free(exif);
        mirl_avif_free(xmp);
        const auto decoded = decode(inputs[n]);
        if (n < 6) {
            EXPECT_FALSE(decoded) << "input " << n;
        }
        // The copy inside decode has already read rowBytes × height bytes, so a buffer shorter
        // than its description would be overrun there, where a memory checker can see it.
        if (decoded) {
            // Whatever survives must describe a buffer that is really there.
            EXPECT_GE(decoded->rowBytes, decoded->width * 4);
            EXPECT_EQ(decoded->pixels.size(), std::size_t{decoded->rowBytes} * decoded->height);
        }
    }
}

}  // namespace
