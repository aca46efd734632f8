// PNG and APNG chunk layer: signature, chunk walking and writing with CRC, IHDR, acTL, fcTL and fdAT.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "mirelo/platform/Error.h"

namespace mirelo::png {

using Bytes = std::vector<std::uint8_t>;
using ByteView = std::span<const std::uint8_t>;

// Thrown by the parsing helpers for any malformed or truncated structure; callers turn it into their own
// error (the codecs into CodecError::invalidInput).
class ChunkError : public Error {
public:
    explicit ChunkError(const std::string& what) : Error("invalid_png_chunks", what) {}
};

inline constexpr std::array<std::uint8_t, 8> signature{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
// PNG caps every chunk length and every image side at 2^31 - 1.
inline constexpr std::uint32_t maxChunkLength = 0x7FFFFFFFu;
// Signature plus the whole IHDR chunk: where the first chunk after IHDR starts.
inline constexpr std::size_t afterHeaderOffset = 33;

bool hasSignature(ByteView file);

// A chunk type as its four ASCII bytes packed big-endian, so types compare as integers.
using ChunkType = std::uint32_t;
constexpr ChunkType chunkType(const char (&name)[5]) {
    return (std::uint32_t(std::uint8_t(name[0])) << 24) | (std::uint32_t(std::uint8_t(name[1])) << 16) |
           (std::uint32_t(std::uint8_t(name[2])) << 8) | std::uint32_t(std::uint8_t(name[3]));
}
std::string chunkName(ChunkType type);
// Ancillary (first letter lower case) and safe-to-copy (fourth letter lower case) bits of a type.
constexpr bool isAncillary(ChunkType type) { return (type >> 24) & 0x20; }
constexpr bool isSafeToCopy(ChunkType type) { return type & 0x20; }

namespace types {
inline constexpr ChunkType IHDR = chunkType("IHDR");
inline constexpr ChunkType PLTE = chunkType("PLTE");
inline constexpr ChunkType IDAT = chunkType("IDAT");
inline constexpr ChunkType IEND = chunkType("IEND");
inline constexpr ChunkType tRNS = chunkType("tRNS");
inline constexpr ChunkType acTL = chunkType("acTL");
inline constexpr ChunkType fcTL = chunkType("fcTL");
inline constexpr ChunkType fdAT = chunkType("fdAT");
}  // namespace types

// CRC-32 as the format defines it (ISO 3309), continued from `crc` (0 to start).
std::uint32_t crc32(ByteView bytes, std::uint32_t crc = 0);

std::uint32_t readBE32(const std::uint8_t* p);
std::uint16_t readBE16(const std::uint8_t* p);
void appendBE32(Bytes& out, std::uint32_t value);
void appendBE16(Bytes& out, std::uint16_t value);

// One chunk inside a file; `data` points into the file's bytes, so the file must outlive it.
struct ChunkView {
    ChunkType type = 0;
    ByteView data;
    std::size_t offset = 0;  // of the length field
    bool crcMatches = false;
    std::size_t totalSize() const { return data.size() + 12; }
};

// Walks chunks from an offset (8 = just after the signature) without throwing. `next` gives nothing at
// the end of the data or at the first chunk that does not fit; `truncated` then tells the two apart.
// With CrcCheck::skip the walk only reads lengths and types, and crcMatches stays false.
enum class CrcCheck { compute, skip };
class ChunkReader {
public:
    explicit ChunkReader(ByteView file, std::size_t start = signature.size(), CrcCheck crc = CrcCheck::compute)
        : file_(file), position_(start), crc_(crc) {}
    std::optional<ChunkView> next();
    bool truncated() const { return truncated_; }
    std::size_t position() const { return position_; }

private:
    ByteView file_;
    std::size_t position_;
    CrcCheck crc_;
    bool truncated_ = false;
};

// True when any chunk that fits, from just after the signature, is an acTL; the signature is not checked.
bool hasAnimationChunk(ByteView file);

// A PNG signature, at least one IDAT, and an empty IEND that every chunk length reaches; CRCs are not checked.
bool isCompletePNG(ByteView file);

// Every chunk up to and including IEND. Throws ChunkError for a missing signature, a chunk that does not
// fit, a missing IEND, or (with verifyCriticalCrc) a critical chunk whose CRC is wrong.
std::vector<ChunkView> readChunks(ByteView file, bool verifyCriticalCrc = true);

// Appends one complete chunk (length, type, data, CRC).
void appendChunk(Bytes& out, ChunkType type, ByteView data);
// Appends a chunk copied byte for byte (its CRC unchanged).
void appendRawChunk(Bytes& out, ByteView file, const ChunkView& chunk);
void appendSignature(Bytes& out);

struct ImageHeader {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint8_t bitDepth = 0;
    std::uint8_t colorType = 0;  // 0 grey, 2 RGB, 3 palette, 4 grey+alpha, 6 RGBA
    std::uint8_t compression = 0;
    std::uint8_t filter = 0;
    std::uint8_t interlace = 0;  // 0 none, 1 Adam7
    bool operator==(const ImageHeader&) const = default;

    int channels() const;
    int bitsPerPixel() const { return channels() * bitDepth; }
    // Bytes per complete pixel for filtering (at least 1).
    int filterStride() const { return bitsPerPixel() < 8 ? 1 : bitsPerPixel() / 8; }
    // Bytes of one unfiltered row of `w` pixels, without the filter byte.
    std::uint64_t rowBytes(std::uint32_t w) const { return (std::uint64_t(w) * bitsPerPixel() + 7) / 8; }
};

// Parses and validates IHDR data (13 bytes; sides 1 to 2^31 - 1; a legal colour type and depth pair;
// compression and filter 0; interlace 0 or 1). Throws ChunkError.
ImageHeader parseImageHeader(ByteView data);
Bytes serialize(const ImageHeader& header);
// Reads the header straight from a file: signature, then IHDR as the first chunk.
ImageHeader readImageHeader(ByteView file);

struct AnimationControl {
    std::uint32_t frameCount = 0;
    std::uint32_t playCount = 0;  // 0 loops forever
    bool operator==(const AnimationControl&) const = default;
};
AnimationControl parseAnimationControl(ByteView data);
Bytes serialize(const AnimationControl& control);

enum class DisposeOp : std::uint8_t { none = 0, background = 1, previous = 2 };
enum class BlendOp : std::uint8_t { source = 0, over = 1 };

struct FrameControl {
    std::uint32_t sequenceNumber = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t xOffset = 0;
    std::uint32_t yOffset = 0;
    std::uint16_t delayNumerator = 0;
    std::uint16_t delayDenominator = 0;
    DisposeOp disposeOp = DisposeOp::none;
    BlendOp blendOp = BlendOp::source;
    bool operator==(const FrameControl&) const = default;

    // Delay in seconds; a zero denominator means 1/100 s units.
    double delaySeconds() const;
    // True when the frame is non-empty and lies inside a canvas of the given size.
    bool fits(std::uint32_t canvasWidth, std::uint32_t canvasHeight) const;
};
// Parses 26 bytes of fcTL data; throws ChunkError for a wrong size or an unknown dispose or blend value.
FrameControl parseFrameControl(ByteView data);
Bytes serialize(const FrameControl& control);

// fdAT data: a sequence number, then frame data continuing a zlib stream.
struct FrameDataView {
    std::uint32_t sequenceNumber = 0;
    ByteView data;
};
FrameDataView parseFrameData(ByteView data);

// One frame of an animated file (or the single image of a still one).
struct FrameLayout {
    std::optional<FrameControl> control;  // absent for a default image outside the animation
    std::vector<ByteView> dataParts;      // IDAT payloads or fdAT payloads without their sequence numbers
    std::uint32_t width() const;
    std::uint32_t height() const;
};

// The structure of a PNG or APNG file, with views into its bytes.
struct FileLayout {
    ImageHeader header;
    std::optional<AnimationControl> animation;
    // Chunks before the first image data other than IHDR, acTL and fcTL (PLTE, tRNS, colour and metadata
    // chunks), in file order; a frame decoder copies them into each frame's standalone file.
    std::vector<ChunkView> sharedChunks;
    // Ancillary chunks after the image data, other than fcTL and fdAT.
    std::vector<ChunkView> trailingChunks;
    // In file order. With an acTL, the default image is part of the animation when the first frame
    // control comes before IDAT; otherwise the first entry is the default image with no control.
    std::vector<FrameLayout> frames;
    bool defaultImageIsFirstFrame() const;
    // Frames that belong to the animation (all of them without an acTL).
    std::size_t animationFrameCount() const;
};

// Parses a whole file: IHDR first, IDAT runs contiguous, fcTL/fdAT sequence numbers strictly 0, 1, 2 …,
// every frame control inside the canvas, the acTL frame count equal to the frames found (a file with
// an acTL but no fcTL is read as a still image). Throws ChunkError.
FileLayout parseFileLayout(ByteView file);

// Builds a standalone still PNG of one frame: IHDR with the frame's size, the shared chunks, one IDAT with
// the frame's data, IEND. Lets a plain PNG decoder decode each APNG frame.
Bytes standaloneFramePNG(const FileLayout& layout, std::size_t frameIndex);

// Writes APNG chunks with sequence numbers counted across fcTL and fdAT, in the order they are written.
class AnimationWriter {
public:
    explicit AnimationWriter(Bytes& out) : out_(out) {}
    // Writes an fcTL; its sequence number is set here.
    void frameControl(FrameControl control);
    // Writes a frame's zlib stream as IDAT (default image) or fdAT chunks, split into parts of at most
    // `maxPart` bytes.
    void imageData(ByteView zlibStream, bool asDefaultImage, std::size_t maxPart = 1u << 30);
    std::uint32_t nextSequenceNumber() const { return sequence_; }

private:
    Bytes& out_;
    std::uint32_t sequence_ = 0;
};

}  // namespace mirelo::png
