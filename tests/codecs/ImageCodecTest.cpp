// Format detection, decoding rules, orientation and the RGBA helper of ImageCodec.
#include "ImageFixtures.h"
#include "mirelo/codecs/ImageCodec.h"
#include "mirelo/imaging/Exif.h"

#include <gtest/gtest.h>

namespace mirelo {
namespace {

using fixtures::Bytes;
using fixtures::RGBA;

// Checks how ImageCodec recognises formats, decodes or refuses files, turns pixels upright and
// converts to RGBA. Valid files come from the fixtures, and small helpers then patch their
// headers, cut them or scramble bytes. Many tests walk a table of named cases, so a failure tells
// which input caused it. Errors are judged by kind and text as well as by being thrown, since
// oversized and corrupt files must be told apart.
Bytes text(std::string_view s) { return Bytes(s.begin(), s.end()); }

Bytes redPNG() { return fixtures::png(4, 4, [](int, int) { return RGBA{255, 0, 0, 255}; }); }

// Two identical red frames, enough for a frame count of 2 and for detection to answer apng instead
// of png.
Bytes redAPNG() {
    png::FrameControl c0{0, 4, 4, 0, 0, 1, 10, png::DisposeOp::none, png::BlendOp::source};
    png::FrameControl c1{0, 4, 4, 0, 0, 1, 10, png::DisposeOp::none, png::BlendOp::source};
    return fixtures::apng(4, 4, {{c0, redPNG()}, {c1, redPNG()}});
}

// A chunk appended after IEND or placed by hand: length, type, data, CRC.
Bytes withChunkBeforeEnd(Bytes file, png::ChunkType type, const Bytes& data) {
    Bytes chunk;
    png::appendChunk(chunk, type, data);
    // An IEND without data takes 12 bytes: 4 of length, 4 of type and 4 of CRC. Inserting 12 bytes
    // from the end therefore places the new chunk directly before it.
    file.insert(file.end() - 12, chunk.begin(), chunk.end());
    return file;
}

TEST(ImageCodecDetection, SignaturesTable) {
    const Bytes jxlContainer = {0x00, 0x00, 0x00, 0x0C, 0x4A, 0x58, 0x4C, 0x20, 0x0D, 0x0A, 0x87, 0x0A, 0, 0, 0, 0};
    // An ftyp box naming "avif" as its major and a compatible brand.
    const Bytes avifBrand = {0, 0, 0, 0x18, 'f', 't', 'y', 'p', 'a', 'v', 'i', 'f', 0, 0, 0, 0,
                             'm', 'i', 'f', '1', 'a', 'v', 'i', 'f'};
    // Dropping the last 12 bytes removes IEND. Detection must still say png, though completePNG
    // rejects the same cut further down: the format and the completeness are separate questions.
    Bytes truncatedPNG = redPNG();
    truncatedPNG.resize(truncatedPNG.size() - 12);
    struct Case {
        std::string name;
        Bytes data;
        std::optional<ImageFormat> expected;
    };
    // The negative cases matter as much as the others: the first 8 bytes of the container, an
    // empty input and a lone two-byte marker must give no format at all.
    const std::vector<Case> cases = {
        {"pdf", text("%PDF-1.7\n..."), ImageFormat::pdf},
        {"jxl codestream", Bytes{0xFF, 0x0A, 0x10, 0x00}, ImageFormat::jxl},
        {"jxl container", jxlContainer, ImageFormat::jxl},
        {"png", redPNG(), ImageFormat::png},
        {"truncated png stays png", truncatedPNG, ImageFormat::png},
        {"apng", redAPNG(), ImageFormat::apng},
        {"jpeg", fixtures::jpeg(4, 4, [](int, int) { return RGBA{1, 2, 3, 255}; }), ImageFormat::jpeg},
        {"gif", fixtures::gif(2, 2, {{0, 0, 2, 2, std::vector<std::uint8_t>(4, 0)}}), ImageFormat::gif},
        {"webp", fixtures::webp(2, 2, [](int, int) { return RGBA{1, 2, 3, 255}; }), ImageFormat::webp},
        {"tiff", fixtures::tiff(2, 2, {[](int, int) { return RGBA{1, 2, 3, 255}; }}), ImageFormat::tiff},
        {"heic", fixtures::heic(8, 8, [](int, int) { return RGBA{1, 2, 3, 255}; }), ImageFormat::heic},
        {"avif brand", avifBrand, ImageFormat::avif},
        {"svg", text(R"(<svg xmlns="http://www.w3.org/2000/svg" width="1" height="1"/>)"), ImageFormat::svg},
        {"svg after a byte-order mark and space", text("\xEF\xBB\xBF \n<?xml version=\"1.0\"?><svg/>"), ImageFormat::svg},
        {"jxl box too short", Bytes(jxlContainer.begin(), jxlContainer.begin() + 8), std::nullopt},
        {"empty", Bytes{}, std::nullopt},
        {"text", text("hello, world"), std::nullopt},
        {"lone jpeg marker", Bytes{0xFF, 0xD8}, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(ImageCodec::inputFormat(c.data), c.expected) << c.name;
}

TEST(ImageCodecDecode, FrameCountsAndOriginalData) {
    const auto jpeg = fixtures::jpeg(4, 4, [](int, int) { return RGBA{1, 2, 3, 255}; });
    DecodedImage j = ImageCodec::decode(jpeg);
    EXPECT_EQ(j.format, ImageFormat::jpeg);
    EXPECT_EQ(j.frameCount, 1);
    // The JPEG comes back without its original bytes, while the GIF, APNG and TIFF below keep
    // theirs. The GIF has one frame too, so the frame count alone does not decide this.
    EXPECT_FALSE(j.originalData);

    const auto gif = fixtures::gif(2, 2, {{0, 0, 2, 2, std::vector<std::uint8_t>(4, 0)}});
    DecodedImage g = ImageCodec::decode(gif);
    EXPECT_EQ(g.format, ImageFormat::gif);
    EXPECT_EQ(g.frameCount, 1);
    // This has to be an ASSERT because the next line dereferences the optional.
    ASSERT_TRUE(g.originalData);
    EXPECT_EQ(*g.originalData, gif);

    const auto apng = redAPNG();
    DecodedImage a = ImageCodec::decode(apng);
    EXPECT_EQ(a.format, ImageFormat::apng);
    EXPECT_EQ(a.frameCount, 2);
    // The optional is compared directly with the bytes; an empty one would be unequal, so this
    // also proves that the data is there.
    EXPECT_EQ(a.originalData, apng);

    const auto tiff = fixtures::tiff(2, 2, {[](int, int) { return RGBA{1, 2, 3, 255}; }, [](int, int) { return RGBA{4, 5, 6, 255}; }});
    DecodedImage t = ImageCodec::decode(tiff);
    EXPECT_EQ(t.frameCount, 2);
    EXPECT_TRUE(t.originalData);
}

TEST(ImageCodecDecode, AnimatedWebPNeedsAnAnimationOutput) {
    auto bytes = fixtures::animatedWebp(4, 4, {[](int, int) { return RGBA{255, 0, 0, 255}; },
                                               [](int, int) { return RGBA{0, 0, 255, 255}; }});
    // A try block is used instead of EXPECT_THROW because the kind and the description of the
    // error are checked too.
    try {
        ImageCodec::decode(bytes);
        FAIL() << "decoded an animated WebP";
    } catch (const CodecError& e) {
        EXPECT_EQ(e.kind(), CodecError::Kind::unsupportedFrames);
        EXPECT_EQ(e.errorDescription(), "animation_output_required");
    }
}

// The file with its IHDR rewritten to declare width × height (CRC recomputed).
Bytes withPNGSize(const Bytes& file, std::uint32_t width, std::uint32_t height) {
    Bytes out;
    png::appendSignature(out);
    // Every chunk is written again through appendChunk, which gives the altered IHDR a matching
    // CRC. With a stale one the file would count as corrupt, and the size check would not be what
    // is tested.
    for (const auto& chunk : png::readChunks(file)) {
        Bytes data(chunk.data.begin(), chunk.data.end());
        if (chunk.type == png::types::IHDR) {
            // The width fills bytes 0 to 3 and the height bytes 4 to 7, highest byte first. 70000
            // is 0x00011170 and becomes 00 01 11 70.
            for (int i = 0; i < 4; ++i) {
                data[i] = static_cast<std::uint8_t>(width >> (24 - 8 * i));
                data[4 + i] = static_cast<std::uint8_t>(height >> (24 - 8 * i));
            }
        }
        png::appendChunk(out, chunk.type, data);
    }
    return out;
}

// The JPEG with its frame header rewritten to declare width × height.
Bytes withJPEGSize(Bytes file, std::uint16_t width, std::uint16_t height) {
    // The search starts after the two-byte start marker and looks for a baseline (C0) or
    // progressive (C2) frame header. The bound keeps the last write, at i + 8, inside the file.
    for (std::size_t i = 2; i + 9 < file.size(); ++i) {
        if (file[i] == 0xFF && (file[i + 1] == 0xC0 || file[i + 1] == 0xC2)) {
            // Two length bytes and one precision byte follow the marker, so the height sits at
            // offsets 5 and 6 and the width after it. A height of 300 (0x012C) would be stored as
            // 01 2C.
            file[i + 5] = static_cast<std::uint8_t>(height >> 8), file[i + 6] = static_cast<std::uint8_t>(height);
            file[i + 7] = static_cast<std::uint8_t>(width >> 8), file[i + 8] = static_cast<std::uint8_t>(width);
            break;
        }
    }
    return file;
}

TEST(ImageCodecDecode, SizesBeyondTheLimitsAreTooLargeNotInvalid) {
    // Headers alone: each is refused before its pixels would be allocated.
    const Bytes gif = fixtures::gif(4, 4, {{0, 0, 4, 4, std::vector<std::uint8_t>(16, 1)}});
    Bytes hugeGIF = gif;  // logical screen 65535 × 65535
    // The screen width and height follow the six-byte GIF signature, two bytes each, so four bytes
    // of FF declare 65535 on both sides. The frame itself stays 4 × 4.
    hugeGIF[6] = hugeGIF[7] = hugeGIF[8] = hugeGIF[9] = 0xFF;
    const Bytes jpeg = fixtures::jpeg(8, 8, [](int, int) { return RGBA{9, 9, 9, 255}; });
    // The cases meet different limits: 70000 × 10 is only 700,000 pixels but has too long a side,
    // while 20000 × 20000 keeps both sides below 65,535 and reaches 400,000,000 pixels. The third
    // entry is the size text expected in the message.
    const std::vector<std::tuple<std::string, Bytes, std::string>> cases = {
        {"gif huge screen", hugeGIF, "65535 \u00D7 65535"},
        {"png wider than 65,535", withPNGSize(redPNG(), 70000, 10), "70000 \u00D7 10"},
        {"png beyond 268,435,456 pixels", withPNGSize(redPNG(), 20000, 20000), "20000 \u00D7 20000"},
        {"jpeg 65,535 square", withJPEGSize(jpeg, 65535, 65535), "65535 \u00D7 65535"},
    };
    for (const auto& [name, data, size] : cases) {
        try {
            ImageCodec::decode(data);
            ADD_FAILURE() << name << " decoded";
        } catch (const CodecError& e) {
            // The kind separates these from damaged files, which CorruptFilesFailCleanly expects
            // as invalidInput.
            EXPECT_EQ(e.kind(), CodecError::Kind::tooLarge) << name;
            EXPECT_EQ(e.errorDescription(), "The image is too large: " + size + " pixels.") << name;
        }
    }
}

TEST(ImageCodecDecode, LongAndLargeImagesWithinTheLimitsDecode) {
    const auto flat = [](int, int) { return RGBA{10, 200, 30, 255}; };
    // Long sides with modest areas: 40000 × 10 is 400,000 pixels, and even 1200 × 33000 is
    // 39,600,000, far below the 268,435,456 allowed.
    const std::vector<std::pair<std::string, Bytes>> cases = {
        {"png 40000 × 10", fixtures::png(40000, 10, flat)},
        {"png 1200 × 33000", fixtures::png(1200, 33000, flat, PNG_COLOR_TYPE_GRAY)},
        {"jpeg 40000 × 16", fixtures::jpeg(40000, 16, flat)},
        {"tiff 33000 × 4", fixtures::tiff(33000, 4, {flat})},
    };
    // The error is caught inside the loop, so one refused file is reported by name and the
    // remaining ones still run.
    for (const auto& [name, data] : cases) {
        try {
            const DecodedImage image = ImageCodec::decode(data);
            // Each has a side beyond the 32,768 that used to be refused.
            EXPECT_GT(std::max(image.image.width(), image.image.height()), 32768) << name;
        } catch (const CodecError& e) {
            ADD_FAILURE() << name << ": " << e.what();
        }
    }
}

TEST(ImageCodecDecode, CorruptFilesFailCleanly) {
    const Bytes png = redPNG();
    const Bytes jpeg = fixtures::jpeg(32, 32, [](int x, int y) { return RGBA{static_cast<std::uint8_t>(x * 8), static_cast<std::uint8_t>(y * 8), 0, 255}; });
    const Bytes gif = fixtures::gif(4, 4, {{0, 0, 4, 4, std::vector<std::uint8_t>(16, 1)}});
    const Bytes webp = fixtures::webp(16, 16, [](int x, int y) { return RGBA{static_cast<std::uint8_t>(x * 16), 0, static_cast<std::uint8_t>(y), 255}; });
    const Bytes tiff = fixtures::tiff(16, 16, {[](int x, int) { return RGBA{static_cast<std::uint8_t>(x), 0, 0, 255}; }});

    // Both helpers work on a copy, so one valid file serves several cases. The minimum stops
    // resize from lengthening a short file with zeros.
    auto cut = [](Bytes b, std::size_t keep) { b.resize(std::min(keep, b.size())); return b; };
    // XOR with a non-zero value is certain to change each of the up to 16 bytes, which overwriting
    // with a constant would not be.
    auto flip = [](Bytes b, std::size_t at) { for (std::size_t i = at; i < b.size() && i < at + 16; ++i) b[i] ^= 0x5A; return b; };
    Bytes iendWithData = png;
    // The last 12 bytes begin with the length, highest byte first, so its lowest byte is the ninth
    // from the end.
    iendWithData[iendWithData.size() - 9] = 1;  // IEND length 1
    Bytes noIDAT;
    png::appendSignature(noIDAT);
    for (const auto& chunk : png::readChunks(png))
        if (chunk.type != png::types::IDAT) png::appendChunk(noIDAT, chunk.type, chunk.data);
    Bytes hugePNG = png;  // IHDR claims 100000 × 100000
    // The IHDR data starts at 16: 8 bytes of signature, 4 of length and 4 of type. The CRC is left
    // as it was, unlike in withPNGSize, so this file is expected to be invalid and not too large.
    hugePNG[16] = 0x00, hugePNG[17] = 0x01, hugePNG[18] = 0x86, hugePNG[19] = 0xA0;
    hugePNG[20] = 0x00, hugePNG[21] = 0x01, hugePNG[22] = 0x86, hugePNG[23] = 0xA0;

    // The cut points follow from the layouts. Signature and IHDR take 8 + 25 = 33 bytes of a PNG,
    // so keeping 50 ends 17 bytes into what follows; a GIF's signature and screen descriptor take
    // 6 + 7 = 13, so keeping 13 leaves no frame.
    const std::vector<std::pair<std::string, Bytes>> cases = {
        {"png cut before IEND", cut(png, png.size() - 12)},
        {"png cut in IDAT", cut(png, 50)},
        {"png IEND with data", iendWithData},
        {"png without IDAT", noIDAT},
        {"png claiming 10^10 pixels", hugePNG},
        {"png signature only", cut(png, 8)},
        {"jpeg cut in scan", cut(jpeg, jpeg.size() / 2)},
        {"jpeg header only", cut(jpeg, 20)},
        {"jpeg scrambled header", flip(jpeg, 2)},
        {"gif cut in pixels", cut(gif, gif.size() - 6)},
        {"gif header only", cut(gif, 13)},
        {"webp cut", cut(webp, webp.size() / 2)},
        {"webp scrambled", flip(webp, 20)},
        {"tiff cut", cut(tiff, 40)},
        {"tiff scrambled IFD", flip(tiff, tiff.size() - 40)},
        {"heic brand only", Bytes{0, 0, 0, 0x18, 'f', 't', 'y', 'p', 'h', 'e', 'i', 'c', 0, 0, 0, 0, 'm', 'i', 'f', '1', 'h', 'e', 'i', 'c'}},
        {"unknown", text("GIF88a nonsense")},
    };
    for (const auto& [name, data] : cases) {
        try {
            DecodedImage image = ImageCodec::decode(data);
            // When a damaged file decodes after all, the message gives the resulting size, which
            // helps to see how much of it was accepted.
            ADD_FAILURE() << name << " decoded as " << image.image.width() << "×" << image.image.height();
        } catch (const CodecError& e) {
            EXPECT_EQ(e.kind(), CodecError::Kind::invalidInput) << name;
            EXPECT_EQ(e.errorDescription(), "Invalid or incomplete image") << name;
        }
    }
}

// Deterministic byte flips and cuts of every format: each decode either succeeds or throws a CodecError.
TEST(ImageCodecDecode, MutatedFilesNeverCrash) {
    // The factor 9 keeps the ramp within a byte: the largest coordinate used is 23, which gives
    // 207. The alpha of 200 brings partly transparent pixels into the formats that store them.
    auto ramp = [](int x, int y) { return RGBA{static_cast<std::uint8_t>(x * 9), static_cast<std::uint8_t>(y * 9), 90, 200}; };
    const std::vector<Bytes> seeds = {
        fixtures::jpeg(24, 24, ramp), fixtures::png(24, 24, ramp), redAPNG(),
        fixtures::gif(8, 8, {{0, 0, 8, 8, std::vector<std::uint8_t>(64, 2)}, {2, 2, 4, 4, std::vector<std::uint8_t>(16, 1), 5, 3}}),
        fixtures::webp(24, 24, ramp), fixtures::tiff(24, 24, {ramp, ramp}, 16),
    };
    // The fixed start value makes every run produce the same mutations, so a failure can be
    // repeated. Changing it, or the order of the seeds, changes all the inputs.
    std::uint32_t seed = 7;
    // A linear congruential generator that wraps at 32 bits. The lowest bits of such a generator
    // repeat after short cycles, so the result leaves out the lowest 8.
    auto next = [&] { return seed = seed * 1103515245u + 12345u, seed >> 8; };
    for (const Bytes& original : seeds) {
        for (int round = 0; round < 150; ++round) {
            Bytes data = original;
            // Between 1 and 4 bytes are overwritten. The first number drawn is 13397077, whose
            // remainder by 4 is 1, so the first round changes 2 bytes.
            const int flips = 1 + static_cast<int>(next() % 4);
            // Since C++17 the right side of an assignment is evaluated first, so the value is
            // drawn before the position and the sequence is the same everywhere.
            for (int f = 0; f < flips; ++f) data[next() % data.size()] = static_cast<std::uint8_t>(next());
            // Rounds 0, 5, 10 and so on also cut the file, 30 of the 150. The new length is at
            // most one less than the old and can be 0, so empty input may occur; cutting comes
            // after the overwriting, whose remainder needs a non-zero size.
            if (round % 5 == 0) data.resize(next() % data.size());
            try {
                // Either outcome is accepted, but a decoded image must have at least one frame.
                // Only CodecError is caught, so any other exception fails the test.
                DecodedImage image = ImageCodec::decode(data);
                EXPECT_GE(image.frameCount, 1);
            } catch (const CodecError&) {
            }
        }
    }
}

TEST(ImageCodecPNG, CompletenessAndAnimationWalks) {
    const Bytes png = redPNG();
    EXPECT_TRUE(ImageCodec::completePNG(png));
    EXPECT_FALSE(ImageCodec::completePNG(Bytes(png.begin(), png.end() - 12)));
    // 19 bytes end inside the IHDR chunk, which runs to byte 33, so the walk must cope with a
    // chunk whose data is not all there.
    EXPECT_FALSE(ImageCodec::completePNG(Bytes(png.begin(), png.begin() + 19)));
    EXPECT_FALSE(PNGChunks::hasAnimation(png));
    // An acTL after the image data still counts.
    const Bytes late = withChunkBeforeEnd(png, png::types::acTL, Bytes(8, 0));
    EXPECT_TRUE(PNGChunks::hasAnimation(late));
    Bytes badLength = late;
    // Offset 33 is the highest byte of the next chunk's length, which becomes at least 0x7F000000.
    // The walk cannot step over such a chunk, so it must stop without finding the acTL behind it.
    badLength[33] = 0x7F;  // first chunk after IHDR claims a huge length
    EXPECT_FALSE(PNGChunks::hasAnimation(badLength));
}

// Orientation o of a 3 × 2 image whose pixel (x, y) carries x + 10·y in red.
TEST(ImageCodecOrientation, AllEightOrientationsMovePixelsAsTheTagSays) {
    const int W = 3, H = 2;
    // `destination` maps a stored pixel to its place in the upright image. For orientation 6, (0,
    // 0) goes to (1, 0) and (2, 1) goes to (0, 2). Orientations 5 to 8 swap width and height.
    struct Case {
        int orientation;
        int outW, outH;
        std::function<std::pair<int, int>(int x, int y)> destination;
    };
    const std::vector<Case> cases = {
        {1, 3, 2, [](int x, int y) { return std::pair{x, y}; }},
        {2, 3, 2, [&](int x, int y) { return std::pair{W - 1 - x, y}; }},
        {3, 3, 2, [&](int x, int y) { return std::pair{W - 1 - x, H - 1 - y}; }},
        {4, 3, 2, [&](int x, int y) { return std::pair{x, H - 1 - y}; }},
        {5, 2, 3, [](int x, int y) { return std::pair{y, x}; }},
        {6, 2, 3, [&](int x, int y) { return std::pair{H - 1 - y, x}; }},
        {7, 2, 3, [&](int x, int y) { return std::pair{H - 1 - y, W - 1 - x}; }},
        {8, 2, 3, [&](int x, int y) { return std::pair{y, W - 1 - x}; }},
    };
    // All bytes start at 255, so every pixel is opaque and premultiplied values equal plain ones.
    // The red values 0, 1, 2, 10, 11 and 12 are all different, so each pixel can be followed.
    fixtures::Bytes rgba(W * H * 4, 255);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) rgba[(y * W + x) * 4] = static_cast<std::uint8_t>(x + 10 * y);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.orientation);
        Bitmap bitmap(W, H, PixelLayout::rgba8Premultiplied, ColorSpace::sRGB(), W * 4, rgba);
        PropertyMap props{{std::string(property::orientation), std::int64_t{c.orientation}}};
        DecodedImage image{std::move(bitmap), props, ImageFormat::jpeg, 1, std::nullopt};
        DecodedImage upright = ImageCodec::normalized(std::move(image));
        ASSERT_EQ(upright.image.width(), c.outW);
        ASSERT_EQ(upright.image.height(), c.outH);
        EXPECT_EQ(upright.orientation(), 1);
        // The raw-buffer function runs on the same pixels as normalized, so both ways of turning
        // an image are held to one table.
        auto moved = ImageCodec::orient(rgba, W, H, c.orientation);
        EXPECT_EQ(moved.width, c.outW);
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                // The bitmap is read through row(), while the raw result is indexed as rows of
                // outW × 4 bytes without gaps. For orientation 6, pixel (2, 1) lands at (2 × 2 +
                // 0) × 4 = 16 and must hold 12 there.
                auto [dx, dy] = c.destination(x, y);
                EXPECT_EQ(upright.image.row(dy)[dx * 4], x + 10 * y) << x << "," << y;
                EXPECT_EQ(moved.pixels[(dy * c.outW + dx) * 4], x + 10 * y);
            }
    }
}

TEST(ImageCodecOrientation, NormalizedUpdatesSizePropertiesAndDropsOriginal) {
    Bitmap bitmap(40, 30, PixelLayout::rgbx8, ColorSpace::sRGB());
    PropertyMap props{{std::string(property::orientation), std::int64_t{6}}};
    // It starts with 3 frames and stored bytes, so the checks below can show both being reset. The
    // turned pixels are a single image, and the old bytes would still describe the unturned one.
    DecodedImage image{std::move(bitmap), props, ImageFormat::jpeg, 3, Bytes{1, 2, 3}};
    DecodedImage upright = ImageCodec::normalized(std::move(image));
    EXPECT_EQ(upright.image.width(), 30);
    EXPECT_EQ(upright.image.height(), 40);
    EXPECT_EQ(upright.frameCount, 1);
    EXPECT_FALSE(upright.originalData);
    // The input properties held nothing but the orientation, so these sizes and the nested TIFF
    // and Exif entries must be written by normalized itself, already swapped to 30 × 40.
    EXPECT_EQ(numberAt(upright.properties, property::pixelWidth), 30);
    EXPECT_EQ(numberAt(upright.properties, property::pixelHeight), 40);
    EXPECT_EQ(numberAt(subDictionary(upright.properties, property::tiffDictionary), property::tiffOrientation), 1);
    const PropertyMap exif = subDictionary(upright.properties, property::exifDictionary);
    EXPECT_EQ(numberAt(exif, property::exifPixelXDimension), 30);
    EXPECT_EQ(numberAt(exif, property::exifPixelYDimension), 40);

    // 1 is already upright, and 0 and 9 lie outside the valid 1 to 8. All three must pass through
    // untouched, keeping the frame count of 5 and the original bytes.
    for (std::int64_t o : {0, 1, 9}) {
        Bitmap b(4, 2, PixelLayout::rgbx8, ColorSpace::sRGB());
        DecodedImage same{std::move(b), {{std::string(property::orientation), o}}, ImageFormat::gif, 5, Bytes{9}};
        DecodedImage out = ImageCodec::normalized(std::move(same));
        EXPECT_EQ(out.image.width(), 4);
        EXPECT_EQ(out.frameCount, 5);
        EXPECT_EQ(out.originalData, Bytes{9});
    }
}

TEST(ImageCodecOrientation, JpegWithExifOrientationDecodesAndNormalises) {
    // The orientation is given only inside the TIFF dictionary of the Exif payload, so reading 6
    // after decoding proves that it was taken from the file.
    PropertyMap exif{{std::string(property::tiffDictionary), PropertyMap{{"Orientation", std::int64_t{6}}}}};
    auto bytes = fixtures::jpeg(40, 30, [](int x, int y) { return fixtures::quadrants(x, y, 40, 30); }, false, exif::app1Payload(exif));
    DecodedImage image = ImageCodec::decode(bytes);
    // Decoding only reports the orientation; the pixels are turned later, by normalized.
    EXPECT_EQ(image.orientation(), 6);
    DecodedImage upright = ImageCodec::normalized(std::move(image));
    EXPECT_EQ(upright.image.width(), 30);
    // Orientation 6: the stored top-left (red) goes to the top right.
    const std::uint8_t* topRight = upright.image.row(2) + 27 * 4;
    // The sample at (27, 2) comes from stored pixel (2, 2), since orientation 6 puts row y in
    // column 29 - y. The loose bounds leave room for JPEG loss.
    EXPECT_GT(topRight[0], 200);
    EXPECT_LT(topRight[1], 60);
}

TEST(ImageCodecRGBA, WhiteBackgroundAndGreyConversion) {
    Bitmap clear(3, 2, PixelLayout::rgba8Premultiplied, ColorSpace::sRGB());
    // The bitmap is created without pixel data and counts as fully transparent. On white, all 3 ×
    // 2 × 4 = 24 bytes must be 255, alpha included; without the background they stay 0.
    const Bytes white = ImageCodec::rgba(clear, true, std::nullopt);
    ASSERT_EQ(white.size(), 3u * 2 * 4);
    for (auto b : white) EXPECT_EQ(b, 255);
    const Bytes transparent = ImageCodec::rgba(clear, false, std::nullopt);
    for (auto b : transparent) EXPECT_EQ(b, 0);

    Bitmap grey(2, 1, PixelLayout::grey8, ColorSpace::deviceGray(), 2, Bytes{0, 128});
    const Bytes rgb = ImageCodec::rgba(grey, false, std::nullopt);
    EXPECT_EQ(rgb[0], 0);
    EXPECT_EQ(rgb[3], 255);
    // Bytes 4 to 7 are the second pixel. The mid grey may move by up to 2 in the conversion from
    // device grey, whereas black and the added alpha must be exact.
    EXPECT_NEAR(rgb[4], 128, 2);
    EXPECT_NEAR(rgb[5], 128, 2);
    EXPECT_EQ(rgb[7], 255);
}

}  // namespace
}  // namespace mirelo
