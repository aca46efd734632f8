// The WebP file writer: container chunks, the EXIF payload's start, alpha division and its errors.
#include <gtest/gtest.h>
#include <webp/decode.h>
#include <webp/demux.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "mirelo/codecs/WebPEncoder.h"

namespace mirelo {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The tests check the WebP files that WebPEncoder writes, down to the order and content of their
// chunks. chunksOf is a small RIFF parser that splits a file into these records, and codes and
// find query its result, so the layout is judged without libwebp's mux code. One test reads the
// file through the libwebp demuxer as a second opinion. The rest call the single steps directly:
// bitstream and assemble for their errors, unpremultiply for its arithmetic.
struct Chunk {
    std::string code;
    Bytes payload;
};

// The top-level chunks of a RIFF WebP file, in order.
std::vector<Chunk> chunksOf(const Bytes& file) {
    std::vector<Chunk> chunks;
    // The RIFF header takes 12 bytes: the tag, a four-byte size and the form type. Anything
    // shorter yields an empty list, which then fails the layout comparison.
    if (file.size() < 12 || std::string(file.begin(), file.begin() + 4) != "RIFF") return chunks;
    std::size_t p = 12;
    while (p + 8 <= file.size()) {
        // Sizes are little-endian. The top byte is widened first, since shifting it by 24 as an
        // int could reach the sign bit.
        const std::size_t size = file[p + 4] | file[p + 5] << 8 | file[p + 6] << 16 | std::size_t{file[p + 7]} << 24;
        // A chunk that claims more bytes than remain ends the walk, so the copies below stay
        // inside the file.
        if (p + 8 + size > file.size()) break;
        chunks.push_back({std::string(file.begin() + p, file.begin() + p + 4),
                          Bytes(file.begin() + p + 8, file.begin() + p + 8 + size)});
        // RIFF pads odd payloads to an even length without counting the pad byte: a payload of 5
        // advances by 8 + 5 + 1 = 14.
        p += 8 + size + (size & 1);
    }
    return chunks;
}

std::vector<std::string> codes(const std::vector<Chunk>& chunks) {
    std::vector<std::string> out;
    for (const auto& c : chunks) out.push_back(c.code);
    return out;
}

const Chunk* find(const std::vector<Chunk>& chunks, const std::string& code) {
    for (const auto& c : chunks)
        if (c.code == code) return &c;
    return nullptr;
}

Bytes opaquePixels(int w, int h) {
    Bytes pixels(std::size_t(w) * h * 4);
    // The colours vary from pixel to pixel but alpha stays 255, which is why the expected layouts
    // below need no alpha flag or chunk.
    for (std::size_t i = 0; i < pixels.size(); i += 4) {
        pixels[i] = static_cast<std::uint8_t>(i / 4 % 251);
        pixels[i + 1] = static_cast<std::uint8_t>(i / 8 % 256);
        pixels[i + 2] = 100;
        pixels[i + 3] = 255;
    }
    return pixels;
}

// A minimal TIFF block in each byte order, to show that the encoder accepts both marks.
const Bytes tiffLittle{'I', 'I', '*', 0, 8, 0, 0, 0, 0, 0};
const Bytes tiffBig{'M', 'M', 0, '*', 0, 0, 0, 8, 0, 0};

Bytes withApp1Header(const Bytes& tiff) {
    // The six bytes that precede the TIFF block in a JPEG APP1 segment. Given an empty block, the
    // result is this header alone.
    Bytes out{'E', 'x', 'i', 'f', 0, 0};
    out.insert(out.end(), tiff.begin(), tiff.end());
    return out;
}

TEST(WebPEncoder, ContainerCarriesTheProfileAndExifOnlyWhenGiven) {
    const int w = 24, h = 16;
    const auto pixels = opaquePixels(w, h);
    const RgbaPixels view{pixels.data(), w, h, std::size_t(w) * 4};
    const Bytes icc(300, 0x42);
    struct Case {
        const char* name;
        Bytes icc;
        std::optional<Bytes> exif;
        std::vector<std::string> layout;
        // No value means the file must have no EXIF chunk, which differs from the input above when
        // that holds only a header.
        std::optional<Bytes> exifChunk;
    };
    // The extended header VP8X appears only when a profile or EXIF needs it; a plain image is a
    // single "VP8 " chunk, whose code ends in a space. The profile comes before the image data and
    // EXIF after it.
    const Case cases[] = {
        {"no profile, no metadata", {}, std::nullopt, {"VP8 "}, std::nullopt},
        {"profile without metadata", icc, std::nullopt, {"VP8X", "ICCP", "VP8 "}, std::nullopt},
        {"APP1 payload loses its Exif header", icc, withApp1Header(tiffLittle), {"VP8X", "ICCP", "VP8 ", "EXIF"},
         tiffLittle},
        {"big-endian block kept as it is", icc, tiffBig, {"VP8X", "ICCP", "VP8 ", "EXIF"}, tiffBig},
        {"metadata without profile", {}, withApp1Header(tiffBig), {"VP8X", "VP8 ", "EXIF"}, tiffBig},
        {"an empty block adds nothing", icc, withApp1Header({}), {"VP8X", "ICCP", "VP8 "}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<std::span<const std::uint8_t>> exif;
        // The span only borrows the bytes in the table, which outlives the call.
        if (c.exif) exif = std::span<const std::uint8_t>(*c.exif);
        const auto file = WebPEncoder::encode(view, Quality::balanced, c.icc, exif);
        const auto chunks = chunksOf(file);
        EXPECT_EQ(codes(chunks), c.layout);
        if (const Chunk* vp8x = find(chunks, "VP8X")) {
            ASSERT_FALSE(vp8x->payload.empty());
            EXPECT_EQ((vp8x->payload[0] & 0x20) != 0, !c.icc.empty());  // ICC flag
            EXPECT_EQ((vp8x->payload[0] & 0x08) != 0, c.exifChunk.has_value());  // EXIF flag
        }
        if (const Chunk* iccp = find(chunks, "ICCP")) EXPECT_EQ(iccp->payload, c.icc);
        const Chunk* exifChunk = find(chunks, "EXIF");
        // This has to be fatal: the comparison below dereferences the expected payload, which is
        // present only if this check held.
        ASSERT_EQ(exifChunk != nullptr, c.exifChunk.has_value());
        if (exifChunk) EXPECT_EQ(exifChunk->payload, *c.exifChunk);

        int dw = 0, dh = 0;
        ASSERT_TRUE(WebPGetInfo(file.data(), file.size(), &dw, &dh));
        EXPECT_EQ(dw, w);
        EXPECT_EQ(dh, h);
    }
}

TEST(WebPEncoder, DemuxerReadsTheChunksBackFromAnImageWithAlpha) {
    const int w = 20, h = 20;
    auto pixels = opaquePixels(w, h);
    // Alpha sits at index 3 and the step of 16 bytes is four pixels, so one pixel in four becomes
    // translucent, enough to require the alpha flag.
    for (std::size_t i = 3; i < pixels.size(); i += 16) pixels[i] = 40;
    const Bytes icc(128, 7);
    const Bytes exif = withApp1Header(tiffLittle);
    const auto file = WebPEncoder::encode({pixels.data(), w, h, std::size_t(w) * 4}, Quality::highest, icc,
                                          std::span<const std::uint8_t>(exif));
    const WebPData data{file.data(), file.size()};
    WebPDemuxer* demux = WebPDemux(&data);
    ASSERT_NE(demux, nullptr);
    const std::uint32_t flags = WebPDemuxGetI(demux, WEBP_FF_FORMAT_FLAGS);
    EXPECT_TRUE(flags & ICCP_FLAG);
    EXPECT_TRUE(flags & EXIF_FLAG);
    EXPECT_TRUE(flags & ALPHA_FLAG);
    WebPChunkIterator chunk;
    ASSERT_TRUE(WebPDemuxGetChunk(demux, "EXIF", 1, &chunk));
    EXPECT_EQ(Bytes(chunk.chunk.bytes, chunk.chunk.bytes + chunk.chunk.size), tiffLittle);
    // The iterator is released before it is used again for the next chunk.
    WebPDemuxReleaseChunkIterator(&chunk);
    ASSERT_TRUE(WebPDemuxGetChunk(demux, "ICCP", 1, &chunk));
    EXPECT_EQ(Bytes(chunk.chunk.bytes, chunk.chunk.bytes + chunk.chunk.size), icc);
    WebPDemuxReleaseChunkIterator(&chunk);
    WebPDemuxDelete(demux);
}

TEST(WebPEncoder, FailuresNameTheStep) {
    const auto pixels = opaquePixels(4, 4);
    // Returns the error text, or "no error", which matches none of the expected strings, so a call
    // that succeeds fails its check.
    const auto failure = [](auto&& call) -> std::string {
        try {
            call();
        } catch (const CodecError& error) {
            return error.errorDescription();
        }
        return "no error";
    };
    // Four RGBA pixels need 16 bytes per row, so a stride of 15 is one byte short.
    EXPECT_EQ(failure([&] { WebPEncoder::encode({pixels.data(), 4, 4, 15}, Quality::compact, {}, std::nullopt); }),
              "Encoding failed: libwebp");
    EXPECT_EQ(failure([&] { WebPEncoder::bitstream({nullptr, 4, 4, 16}, Quality::compact); }),
              "Encoding failed: libwebp");
    // A width of 2^33 does not fit the int that libwebp takes, and cut to 32 bits it would become
    // 0. It has to be refused before any such conversion.
    EXPECT_EQ(failure([&] { WebPEncoder::bitstream({pixels.data(), std::int64_t{1} << 33, 4, 16}, Quality::compact); }),
              "Encoding failed: libwebp");
    // A well-formed RIFF file of another type: the error names the mux step, unlike the pixel
    // errors above.
    const Bytes notWebP{'R', 'I', 'F', 'F', 4, 0, 0, 0, 'J', 'U', 'N', 'K'};
    EXPECT_EQ(failure([&] { WebPEncoder::assemble(notWebP, {}, std::nullopt); }), "Encoding failed: WebP mux");
}

TEST(WebPEncoder, UnpremultipliesOnlyTranslucentPixels) {
    struct Case {
        Bytes stored, expected;
    };
    // Each colour becomes colour × 255 / alpha, rounded to nearest: 64 at alpha 128 is 127.5 and
    // gives 128, and 10 at alpha 100 is 25.5 and gives 26. Alpha 0 and 255 leave the pixel as it
    // is, which also avoids a division by zero.
    const Case cases[] = {
        {{64, 32, 0, 128}, {128, 64, 0, 128}},
        {{1, 2, 3, 3}, {85, 170, 255, 3}},
        {{200, 10, 0, 100}, {255, 26, 0, 100}},  // invalid premultiplied data is capped at 255
        {{77, 88, 99, 0}, {77, 88, 99, 0}},      // transparent keeps its stored colour
        {{77, 88, 99, 255}, {77, 88, 99, 255}},
        {{5, 6, 7, 1}, {255, 255, 255, 1}},
    };
    for (const Case& c : cases) {
        Bytes pixel = c.stored;
        WebPEncoder::unpremultiply(pixel.data(), 1, 1, 4);
        EXPECT_EQ(pixel, c.expected);
    }
    // Row padding is left untouched.
    Bytes rows{64, 0, 0, 128, 9, 9, 64, 0, 0, 128, 9, 9};
    // One pixel per row with a stride of 6 leaves two padding bytes, the 9s. The second row comes
    // out right only if the step is the stride and not the pixel width.
    WebPEncoder::unpremultiply(rows.data(), 1, 2, 6);
    EXPECT_EQ(rows, (Bytes{128, 0, 0, 128, 9, 9, 128, 0, 0, 128, 9, 9}));
}

}  // namespace
}  // namespace mirelo
