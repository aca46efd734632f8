// The bytes processAll writes: JPEG quantisation, sampling and scans per level, the colour profile and EXIF
// per metadata setting, the WebP chunk layout, and HEIC outputs read back.
#include "PipelineFixtures.h"
#include "mirelo/codecs/ImageCodec.h"
#include "mirelo/codecs/SystemImageWriter.h"
#include "mirelo/imaging/Drawing.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>

namespace mirelo {
namespace {

using namespace pipelinetest;
using Status = OutputResult::Status;
using fixtures::Bytes;
using fixtures::RGBA;

// What the header segments of a JPEG say, read up to the first scan, and the scans counted after it.
struct JpegLayout {
    // One entry per frame header, holding its marker byte; 0xC2 is progressive.
    std::vector<std::uint8_t> frameMarkers;
    std::vector<std::pair<int, int>> sampling;  // (horizontal, vertical) per component
    // Sum of the entries of table 0; smaller divisors quantise more finely, so a lower sum means
    // higher quality.
    int luminanceQuantSum = 0;
    int scans = 0;
    bool exif = false;
    Bytes icc;
};

// Walks the file marker by marker. Broken input is reported as a test failure, and the function
// still returns what it has gathered so far.
JpegLayout jpegLayout(const Bytes& jpeg) {
    JpegLayout layout;
    // ADD_FAILURE does not leave the function; for a file under 4 bytes the loop condition below
    // is what prevents a read past the end.
    if (jpeg.size() < 4 || jpeg[0] != 0xFF || jpeg[1] != 0xD8) ADD_FAILURE() << "no SOI";
    std::size_t p = 2;
    while (p + 4 <= jpeg.size()) {
        if (jpeg[p] != 0xFF) {
            ++p;  // entropy-coded data between scans
            continue;
        }
        const std::uint8_t marker = jpeg[p + 1];
        if (marker == 0xD9) break;
        // None of these carries a length: FF 00 is a stuffed data byte, D0 to D7 are restart
        // markers, and a second FF is fill. Moving one byte lets that second FF start the next
        // marker.
        if (marker == 0x00 || marker == 0xFF || (marker >= 0xD0 && marker <= 0xD7)) {
            ++p;
            continue;
        }
        // Big-endian, and it counts its own two bytes: 00 43 is 67, which leaves 65 bytes of
        // payload, enough for one 8-bit quantisation table with its header byte.
        const std::size_t length = (std::size_t{jpeg[p + 2]} << 8) | jpeg[p + 3];
        if (length < 2 || p + 2 + length > jpeg.size()) {
            ADD_FAILURE() << "segment runs past the end at " << p;
            break;
        }
        const std::uint8_t* data = jpeg.data() + p + 4;
        const std::size_t size = length - 2;
        // C4, C8 and CC lie in the same range but do not start a frame: they are Huffman tables, a
        // reserved code and arithmetic conditioning.
        if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) {
            layout.frameMarkers.push_back(marker);
            // Byte 5 is the component count, followed by three bytes per component: id, packed
            // sampling, table number. A packed 0x22 becomes (2, 2).
            for (std::size_t c = 0; c < data[5]; ++c)
                layout.sampling.emplace_back(data[6 + 3 * c + 1] >> 4, data[6 + 3 * c + 1] & 0x0F);
        } else if (marker == 0xDB) {
            // One segment may hold several tables, so the step is taken at the end of the body,
            // where the entry width is known. A payload of 130 bytes is two 8-bit tables of 65.
            for (std::size_t q = 0; q < size;) {
                const bool wide = (data[q] >> 4) != 0;
                const int table = data[q] & 0x0F;
                for (int i = 0; i < 64; ++i) {
                    const int value = wide ? (data[q + 1 + 2 * i] << 8) | data[q + 2 + 2 * i] : data[q + 1 + i];
                    if (table == 0) layout.luminanceQuantSum += value;
                }
                q += 1 + (wide ? 128 : 64);
            }
        } else if (marker == 0xE1 && size >= 6 && std::memcmp(data, "Exif\0\0", 6) == 0) {
            layout.exif = true;
        } else if (marker == 0xE2 && size >= 14 && std::memcmp(data, "ICC_PROFILE\0", 12) == 0) {
            // Skips the 12-byte tag and the two bytes for part number and part count. Parts are
            // joined in file order, without looking at their numbers.
            layout.icc.insert(layout.icc.end(), data + 14, data + size);
        } else if (marker == 0xDA) {
            // The jump below passes only the scan header; the coded data after it is crossed byte
            // by byte until the next real marker.
            ++layout.scans;
        }
        p += 2 + length;
    }
    return layout;
}

struct Chunk {
    std::string code;
    Bytes payload;
};

// Lists the chunks in file order. On a malformed file it records a failure and returns the chunks
// read before the fault.
std::vector<Chunk> riffChunks(const Bytes& file) {
    std::vector<Chunk> chunks;
    if (file.size() < 12 || std::memcmp(file.data(), "RIFF", 4) != 0 || std::memcmp(file.data() + 8, "WEBP", 4) != 0) {
        ADD_FAILURE() << "not a RIFF WebP file";
        return chunks;
    }
    for (std::size_t p = 12; p + 8 <= file.size();) {
        // Little-endian. The top byte is widened before its shift, because shifting it by 24 as an
        // int could run into the sign bit.
        const std::size_t size = file[p + 4] | (file[p + 5] << 8) | (file[p + 6] << 16) | (std::size_t{file[p + 7]} << 24);
        if (p + 8 + size > file.size()) {
            ADD_FAILURE() << "chunk runs past the end";
            break;
        }
        chunks.push_back({std::string(file.begin() + p, file.begin() + p + 4),
                          Bytes(file.begin() + p + 8, file.begin() + p + 8 + size)});
        // Chunks are padded to an even length and the size field leaves the pad out: a payload of
        // 5 bytes advances 8 + 5 + 1 = 14.
        p += 8 + size + (size & 1);
    }
    return chunks;
}

// A noisy high-quality JPEG with EXIF: every level re-encodes it smaller, so the source is never kept.
Bytes noisyJPEGWithExif(int w, int h) {
    PropertyMap exifGroup{{"DateTimeOriginal", std::string("2024:05:01 10:00:00")}};
    PropertyMap metadata{{std::string(property::exifDictionary), exifGroup}};
    std::uint32_t seed = 12345;
    return fixtures::jpeg(
        w, h,
        [&seed](int x, int y) {
            // The seed is captured by reference, so it moves on with each pixel, and its unsigned
            // overflow wraps by definition. The noise is taken from the top byte, as the low bits
            // of such a generator repeat quickly.
            seed = seed * 1103515245u + 12345u;
            const auto noise = static_cast<std::uint8_t>(seed >> 24);
            // Red wraps around near the right edge: x = 63 with noise 255 gives 252 + 63 = 315,
            // stored as 59.
            return RGBA{static_cast<std::uint8_t>(x * 4 + noise / 4), noise, static_cast<std::uint8_t>(y * 5), 255};
        },
        false, exif::app1Payload(metadata), 100);
}

class OutputBytes : public ::testing::Test {
protected:
    // Reads the fixture's current options, so a test sets them before it calls this.
    std::vector<OutputResult> run(const Preset& preset) {
        return ImageProcessor::processAll(file, preset, options, std::nullopt, flag, naming());
    }
    testing::TempDir dir;
    // Has to stay below dir: members are initialised in declaration order, and this one writes
    // into the folder.
    std::filesystem::path file = dir.write("photo.jpg", noisyJPEGWithExif(64, 48));
    ProcessingOptions options;
    CancellationFlag flag;
};

TEST_F(OutputBytes, JpegLevelsQuantiseFinerSampleFullChromaFromDetailedAndAreProgressive) {
    const Bytes source = testing::readFile(file);
    for (const bool keepMetadata : {false, true}) {
        // Starts afresh for each metadata setting, so levels are compared within one setting, and
        // the maximum lets the first level pass. The check relies on allQualities running from
        // coarse to fine.
        int previousQuantSum = std::numeric_limits<int>::max();
        for (const Quality quality : allQualities) {
            SCOPED_TRACE(::testing::Message() << "level " << rawValue(quality) << ", metadata " << keepMetadata);
            Preset preset = presetWith({output(OutputFormat::jpeg, "_q")});
            preset.quality = quality;
            // The suffix is the same on every pass, so later outputs need to replace earlier ones.
            preset.overwrite = true;
            options.keepMetadata = keepMetadata;
            const auto results = run(preset);
            ASSERT_EQ(results[0].status, Status::completed) << results[0].error.value_or("");
            const Bytes written = testing::readFile(*results[0].output->url);
            ASSERT_NE(written, source);
            const JpegLayout layout = jpegLayout(written);
            // Comparing the whole list also proves that there is exactly one frame header.
            EXPECT_EQ(layout.frameMarkers, std::vector<std::uint8_t>{0xC2});
            EXPECT_GT(layout.scans, 2);
            ASSERT_EQ(layout.sampling.size(), 3u);
            // Parameters 55, 70, 80 subsample the chroma; 86 and 94 keep it whole.
            const bool fullChroma = quality >= Quality::detailed;
            // Luma at 2x2 against chroma at 1x1 stores one chroma sample for four pixels; 1x1
            // throughout stores one for each pixel.
            EXPECT_EQ(layout.sampling[0], fullChroma ? std::pair(1, 1) : std::pair(2, 2));
            EXPECT_EQ(layout.sampling[1], std::pair(1, 1));
            EXPECT_EQ(layout.sampling[2], std::pair(1, 1));
            EXPECT_LT(layout.luminanceQuantSum, previousQuantSum);
            previousQuantSum = layout.luminanceQuantSum;
            // The profile travels whatever the metadata setting; EXIF only when metadata is kept.
            ASSERT_GT(layout.icc.size(), 128u);
            // An ICC profile has a 128-byte header with this signature at offset 36, so the size
            // is asserted before the bytes are read.
            EXPECT_EQ(std::string(layout.icc.begin() + 36, layout.icc.begin() + 40), "acsp");
            EXPECT_EQ(layout.exif, keepMetadata);
        }
    }
    EXPECT_TRUE(leftoverTemporaries(dir.path()).empty());
}

TEST_F(OutputBytes, WebPChunksCarryTheProfileAlwaysAndExifOnlyWithMetadata) {
    for (const bool keepMetadata : {false, true}) {
        SCOPED_TRACE(keepMetadata);
        // Different suffixes keep the two outputs apart without overwriting.
        Preset preset = presetWith({output(OutputFormat::webp, keepMetadata ? "_kept" : "_plain")});
        options.keepMetadata = keepMetadata;
        const auto results = run(preset);
        ASSERT_EQ(results[0].status, Status::completed) << results[0].error.value_or("");
        const auto chunks = riffChunks(testing::readFile(*results[0].output->url));
        std::vector<std::string> codes;
        for (const Chunk& chunk : chunks) codes.push_back(chunk.code);
        // The order matters as well as the presence: the profile comes before the image data and
        // EXIF after it. The source is opaque, so no alpha chunk is expected.
        std::vector<std::string> expected{"VP8X", "ICCP", "VP8 "};
        if (keepMetadata) expected.push_back("EXIF");
        EXPECT_EQ(codes, expected);
        ASSERT_FALSE(chunks.empty());
        // The payload is a flag byte, three reserved bytes, then width and height less one in
        // three bytes each, 10 in all.
        ASSERT_GE(chunks[0].payload.size(), 10u);
        EXPECT_NE(chunks[0].payload[0] & 0x20, 0);  // ICC flag
        EXPECT_EQ((chunks[0].payload[0] & 0x08) != 0, keepMetadata);  // EXIF flag
        // Canvas size minus one, 24 bits each.
        EXPECT_EQ(chunks[0].payload[4] | (chunks[0].payload[5] << 8), 63);
        // 64 by 48 is stored as 63 and 47. The third byte of each value is not looked at.
        EXPECT_EQ(chunks[0].payload[7] | (chunks[0].payload[8] << 8), 47);
        // A wrong chunk list has already been reported above without stopping the test, so this
        // condition merely avoids an invalid read.
        if (chunks.size() > 1 && chunks[1].payload.size() > 40) {
            EXPECT_EQ(std::string(chunks[1].payload.begin() + 36, chunks[1].payload.begin() + 40), "acsp");
        }
        if (keepMetadata && chunks.size() == 4) {
            const Bytes& block = chunks[3].payload;
            ASSERT_GE(block.size(), 8u);
            // A TIFF block opens with its byte order: II for little-endian, MM for big-endian.
            const std::string order(block.begin(), block.begin() + 2);
            EXPECT_TRUE(order == "II" || order == "MM") << order;  // a bare TIFF block, no "Exif" header
        }
    }
}

TEST_F(OutputBytes, HeicOutputIsWrittenAndDecodesBackUpright) {
    if (!SystemImageWriter::canWrite(ImageFormat::heic)) GTEST_SKIP() << "no HEVC encoder";
    const auto turned = dir.write("turned.jpg", quadrantJPEG(40, 24, 6));
    for (const bool keepMetadata : {false, true}) {
        SCOPED_TRACE(keepMetadata);
        options.keepMetadata = keepMetadata;
        // Called directly because run always processes the fixture's own photo.jpg.
        const auto results = ImageProcessor::processAll(turned, presetWith({output(OutputFormat::heic, "_h")}), options,
                                                        std::nullopt, flag, naming());
        ASSERT_EQ(results[0].status, Status::completed) << results[0].error.value_or("");
        const ProcessedOutput& out = *results[0].output;
        EXPECT_EQ(out.format, ImageFormat::heic);
        EXPECT_EQ(out.url->extension(), ".heic");
        EXPECT_EQ(out.bytes, static_cast<std::int64_t>(std::filesystem::file_size(*out.url)));
        const DecodedImage back = ImageCodec::normalized(ImageCodec::decode(testing::readFile(*out.url)));
        EXPECT_EQ(back.format, ImageFormat::heic);
        // The source is stored as 40 by 24 and orientation 6 is a quarter turn, so the upright
        // image is 24 by 40.
        ASSERT_EQ(back.image.width(), 24);
        ASSERT_EQ(back.image.height(), 40);
        // Orientation 6 puts the stored bottom-left (blue) quadrant at the top left.
        const Bitmap rgba = converted(back.image, PixelLayout::rgba8Premultiplied, ColorSpace::sRGB());
        // Row 4, column 4, at four bytes per pixel: well inside the 12 by 20 top-left quadrant, so
        // blurring at its edges does not reach the sample.
        const std::uint8_t* p = rgba.row(4) + 4 * 4;
        // The limits are loose because the pixel has been through two lossy encodes; they still
        // tell blue from the other colours.
        EXPECT_LT(p[0], 60);
        EXPECT_LT(p[1], 60);
        EXPECT_GT(p[2], 190);
    }
    EXPECT_TRUE(leftoverTemporaries(dir.path()).empty());
}

}  // namespace
}  // namespace mirelo
