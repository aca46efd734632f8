// Chunk walking and writing, and the IHDR, acTL, fcTL and fdAT records.
#include "mirelo/imaging/PNGChunks.h"

#include <algorithm>
#include <cstring>

namespace mirelo::png {

// Walks, checks and writes PNG chunks and the fixed-size records they hold, with integers in
// big-endian order. ChunkReader::next is the one place that steps through a file; the scans,
// readChunks and readImageHeader all build on it. The parse functions verify size and ranges and
// throw ChunkError, while the matching serialize functions write the same fields in the same order
// without checking them. New chunks go through appendChunk, which supplies length and CRC.
bool hasSignature(ByteView file) {
    return file.size() >= signature.size() && std::equal(signature.begin(), signature.end(), file.begin());
}

// The first letter sits in the highest byte, so 0x49484452 gives "IHDR".
std::string chunkName(ChunkType type) {
    std::string name(4, ' ');
    for (int i = 0; i < 4; ++i) name[i] = char((type >> (24 - 8 * i)) & 0xFF);
    return name;
}

std::uint32_t readBE32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | std::uint32_t(p[3]);
}
std::uint16_t readBE16(const std::uint8_t* p) { return std::uint16_t(p[0] << 8 | p[1]); }
void appendBE32(Bytes& out, std::uint32_t v) {
    const std::uint8_t b[4] = {std::uint8_t(v >> 24), std::uint8_t(v >> 16), std::uint8_t(v >> 8), std::uint8_t(v)};
    out.insert(out.end(), b, b + 4);
}
void appendBE16(Bytes& out, std::uint16_t v) {
    out.push_back(std::uint8_t(v >> 8));
    out.push_back(std::uint8_t(v));
}

// Returns nothing both at the end of the file and at a damaged chunk; truncated_ tells the two
// apart. The position moves only after a whole chunk was accepted, and once truncated_ is set no
// further chunk is returned.
std::optional<ChunkView> ChunkReader::next() {
    if (truncated_ || position_ >= file_.size()) return std::nullopt;
    const std::size_t remaining = file_.size() - position_;
    // Twelve bytes is the smallest chunk: length, type and CRC of four bytes each, with no data.
    if (remaining < 12) {
        truncated_ = true;
        return std::nullopt;
    }
    const std::uint8_t* p = file_.data() + position_;
    const std::uint32_t length = readBE32(p);
    // The claimed length is tested before any view is made. With 50 bytes left, a length of 100
    // needs 112 and ends the walk.
    if (length > maxChunkLength || std::uint64_t(length) + 12 > remaining) {
        truncated_ = true;
        return std::nullopt;
    }
    ChunkView chunk;
    chunk.type = readBE32(p + 4);
    chunk.data = file_.subspan(position_ + 8, length);
    chunk.offset = position_;
    if (crc_ == CrcCheck::compute) {
        const std::uint32_t stored = readBE32(p + 8 + length);
        // The CRC covers type and data but not the length field, hence the start at offset 4 and
        // the extra four bytes.
        chunk.crcMatches = crc32(file_.subspan(position_ + 4, std::size_t(length) + 4)) == stored;
    }
    position_ += std::size_t(length) + 12;
    return chunk;
}

// Starts past the signature without checking it, and skips the CRCs because only the chunk types
// matter here.
bool hasAnimationChunk(ByteView file) {
    ChunkReader reader(file, signature.size(), CrcCheck::skip);
    while (auto chunk = reader.next())
        if (chunk->type == types::acTL) return true;
    return false;
}

// Tests structure only: signature, at least one IDAT and an empty IEND reached without truncation.
// CRCs are not compared, and IDAT contents are not decoded.
bool isCompletePNG(ByteView file) {
    if (!hasSignature(file)) return false;
    bool sawImageData = false;
    ChunkReader reader(file, signature.size(), CrcCheck::skip);
    while (auto chunk = reader.next()) {
        if (chunk->type == types::IDAT) sawImageData = true;
        if (chunk->type == types::IEND) return sawImageData && chunk->data.empty();
    }
    return false;
}

std::vector<ChunkView> readChunks(ByteView file, bool verifyCriticalCrc) {
    if (!hasSignature(file)) throw ChunkError("not a PNG file");
    std::vector<ChunkView> chunks;
    ChunkReader reader(file);
    while (auto chunk = reader.next()) {
        // A bad CRC is fatal for critical chunks only. Damaged ancillary chunks are still
        // returned, with crcMatches telling the caller.
        if (verifyCriticalCrc && !isAncillary(chunk->type) && !chunk->crcMatches)
            throw ChunkError("CRC mismatch in " + chunkName(chunk->type));
        chunks.push_back(*chunk);
        // Bytes after IEND are never looked at.
        if (chunk->type == types::IEND) return chunks;
    }
    throw ChunkError(reader.truncated() ? "truncated chunk" : "missing IEND");
}

// data must not point into out, because the appends may reallocate it.
void appendChunk(Bytes& out, ChunkType type, ByteView data) {
    if (data.size() > maxChunkLength) throw ChunkError("chunk too large");
    appendBE32(out, std::uint32_t(data.size()));
    // Kept as an index, not a pointer, since the inserts that follow can move the buffer. The CRC
    // is then computed over the type and data just written.
    const std::size_t typeAt = out.size();
    appendBE32(out, type);
    out.insert(out.end(), data.begin(), data.end());
    const std::uint32_t crc = crc32(ByteView(out.data() + typeAt, data.size() + 4));
    appendBE32(out, crc);
}

// chunk must come from this same file, as its offset is applied to it. The stored CRC is copied
// along, not recomputed.
void appendRawChunk(Bytes& out, ByteView file, const ChunkView& chunk) {
    const auto whole = file.subspan(chunk.offset, chunk.totalSize());
    out.insert(out.end(), whole.begin(), whole.end());
}

void appendSignature(Bytes& out) { out.insert(out.end(), signature.begin(), signature.end()); }

// Samples per pixel. Type 3 has one, the palette index. Zero stands for an unknown type, which
// parseImageHeader rejects.
int ImageHeader::channels() const {
    switch (colorType) {
        case 0: return 1;
        case 2: return 3;
        case 3: return 1;
        case 4: return 2;
        case 6: return 4;
        default: return 0;
    }
}

ImageHeader parseImageHeader(ByteView data) {
    if (data.size() != 13) throw ChunkError("IHDR size");
    ImageHeader h;
    h.width = readBE32(data.data());
    h.height = readBE32(data.data() + 4);
    h.bitDepth = data[8];
    h.colorType = data[9];
    h.compression = data[10];
    h.filter = data[11];
    h.interlace = data[12];
    if (h.width == 0 || h.height == 0 || h.width > maxChunkLength || h.height > maxChunkLength)
        throw ChunkError("IHDR dimensions");
    // Which depths are allowed depends on the colour type: a palette image (3) cannot have 16
    // bits, and RGB (2) cannot have 4.
    const int d = h.bitDepth;
    bool legal = false;
    switch (h.colorType) {
        case 0: legal = d == 1 || d == 2 || d == 4 || d == 8 || d == 16; break;
        case 3: legal = d == 1 || d == 2 || d == 4 || d == 8; break;
        case 2:
        case 4:
        case 6: legal = d == 8 || d == 16; break;
        default: legal = false;
    }
    if (!legal) throw ChunkError("IHDR colour type and depth");
    if (h.compression != 0 || h.filter != 0 || h.interlace > 1) throw ChunkError("IHDR methods");
    return h;
}

Bytes serialize(const ImageHeader& h) {
    Bytes out;
    appendBE32(out, h.width);
    appendBE32(out, h.height);
    out.push_back(h.bitDepth);
    out.push_back(h.colorType);
    out.push_back(h.compression);
    out.push_back(h.filter);
    out.push_back(h.interlace);
    return out;
}

// Reads only the first chunk, so it also works on a file cut off after IHDR. The CRC result is not
// consulted.
ImageHeader readImageHeader(ByteView file) {
    if (!hasSignature(file)) throw ChunkError("not a PNG file");
    ChunkReader reader(file);
    const auto first = reader.next();
    if (!first || first->type != types::IHDR) throw ChunkError("IHDR must come first");
    return parseImageHeader(first->data);
}

AnimationControl parseAnimationControl(ByteView data) {
    if (data.size() != 8) throw ChunkError("acTL size");
    AnimationControl a{readBE32(data.data()), readBE32(data.data() + 4)};
    // playCount is not restricted, because 0 is a legal value that means endless looping in APNG.
    if (a.frameCount == 0 || a.frameCount > maxChunkLength) throw ChunkError("acTL frame count");
    return a;
}

Bytes serialize(const AnimationControl& a) {
    Bytes out;
    appendBE32(out, a.frameCount);
    appendBE32(out, a.playCount);
    return out;
}

double FrameControl::delaySeconds() const {
    // A zero denominator counts as 100, as APNG defines it, which also avoids dividing by zero: 5
    // over 0 gives 0.05 seconds.
    return double(delayNumerator) / double(delayDenominator == 0 ? 100 : delayDenominator);
}

bool FrameControl::fits(std::uint32_t canvasWidth, std::uint32_t canvasHeight) const {
    // The sums are made in 64 bits. In 32 bits an offset of 4294967295 plus width 2 would wrap to
    // 1 and seem to fit.
    return width > 0 && height > 0 && std::uint64_t(xOffset) + width <= canvasWidth &&
           std::uint64_t(yOffset) + height <= canvasHeight;
}

FrameControl parseFrameControl(ByteView data) {
    if (data.size() != 26) throw ChunkError("fcTL size");
    const std::uint8_t* p = data.data();
    FrameControl f;
    f.sequenceNumber = readBE32(p);
    f.width = readBE32(p + 4);
    f.height = readBE32(p + 8);
    f.xOffset = readBE32(p + 12);
    f.yOffset = readBE32(p + 16);
    f.delayNumerator = readBE16(p + 20);
    f.delayDenominator = readBE16(p + 22);
    // Checked before the casts below, so the enums receive only 0 to 2 for disposal and 0 or 1 for
    // blending.
    if (p[24] > 2 || p[25] > 1) throw ChunkError("fcTL dispose or blend");
    f.disposeOp = DisposeOp(p[24]);
    f.blendOp = BlendOp(p[25]);
    return f;
}

Bytes serialize(const FrameControl& f) {
    Bytes out;
    out.reserve(26);
    appendBE32(out, f.sequenceNumber);
    appendBE32(out, f.width);
    appendBE32(out, f.height);
    appendBE32(out, f.xOffset);
    appendBE32(out, f.yOffset);
    appendBE16(out, f.delayNumerator);
    appendBE16(out, f.delayDenominator);
    out.push_back(std::uint8_t(f.disposeOp));
    out.push_back(std::uint8_t(f.blendOp));
    return out;
}

FrameDataView parseFrameData(ByteView data) {
    // Exactly four bytes are accepted and give an empty data part.
    if (data.size() < 4) throw ChunkError("fdAT size");
    return {readBE32(data.data()), data.subspan(4)};
}

}  // namespace mirelo::png
