// The GIF block walk: extensions kept or dropped, and every image re-encoded on merged palettes.
#include "GifOptimizer.h"

#include <algorithm>
#include <cstring>

#include "GifLzw.h"

namespace mirelo::pngcore::gif {
namespace {

// Rewrites a GIF in a single walk over its blocks, giving up on the whole file at the first one it
// cannot follow. Rewriter::run copies the header with a quantised global table, then passes each
// block to extension or image, which append to out_ and return where the next block starts. A
// graphic control block is copied before its image is known, so pending_ carries its transparency
// and output position forward for image to patch. Blocks therefore have to be handled in file
// order. optimise finally has the unused global entries trimmed from the finished file.
constexpr std::uint64_t maxFramePixels = 268'435'456;

inline std::uint16_t readLE16(const std::uint8_t* p) { return std::uint16_t(p[0] | p[1] << 8); }

bool keptApplication(const Bytes& payload) {
    // The identifier is 8 bytes of name and 3 of authentication code. The loop count and colour
    // profile blocks matched below change how the file plays or looks, so they stay even when
    // metadata is dropped.
    if (payload.size() < 11) return false;
    for (const char* id : {"NETSCAPE2.0", "ANIMEXTS1.0", "ICCRGBG1012"})
        if (std::memcmp(payload.data(), id, 11) == 0) return true;
    return false;
}

// Offset, from the block's introducer, of payload byte `n` of the sub-blocks starting at `first`.
std::size_t payloadByteOffset(ByteView data, std::size_t introducer, std::size_t first, std::size_t n) {
    // The loop has no bounds check, so the caller must know that the payload holds more than n
    // bytes. For a plain control block 21 F9 04 with n = 3 the result is 6: introducer, label,
    // length and three payload bytes come first.
    std::size_t position = first;
    while (true) {
        const std::size_t length = data[position];
        if (n < length) return position + 1 + n - introducer;
        n -= length;
        position += 1 + length;
    }
}

// One way of writing an image: its packed descriptor byte, local table, LZW stream and transparent index.
struct FrameEncoding {
    std::uint8_t packed;
    // Empty when the image draws on the global table.
    Bytes localTable;
    int minCodeSize;
    Bytes stream;
    std::uint8_t transparentIndex;

    // Table, code size byte, and the stream in sub-blocks of at most 255 bytes with their terminator.
    std::size_t writtenSize() const { return localTable.size() + 1 + stream.size() + (stream.size() + 254) / 255 + 1; }
};

// What the last graphic control extension said about the next image.
struct PendingControl {
    bool transparent = false;
    std::uint8_t transparentIndex = 0;
    bool standard = true;                   // payload exactly 4 bytes
    std::optional<std::size_t> indexAt;     // output position of its transparent index byte
};

// Good for one run, since the finished output is moved out of out_. Positions in the input and in
// out_ drift apart as soon as a block is dropped or changes size, so the two must not be mixed.
class Rewriter {
public:
    Rewriter(ByteView data, bool keepMetadata, int level) : data_(data), keep_(keepMetadata), level_(level) {}

    std::optional<Bytes> run() {
        if (!header()) return std::nullopt;
        std::size_t p = headerEnd_;
        while (p < data_.size()) {
            const std::uint8_t introducer = data_[p];
            if (introducer == 0x3B) {
                // A file without any image is rejected. Bytes after the trailer are not copied.
                if (images_ == 0) return std::nullopt;
                out_.push_back(0x3B);
                return std::move(out_);
            }
            std::optional<std::size_t> next;
            if (introducer == 0x21) next = extension(p);
            else if (introducer == 0x2C) next = image(p);
            // An introducer that is neither an extension nor an image leaves next empty and ends
            // up here too.
            if (!next) return std::nullopt;
            p = *next;
        }
        return std::nullopt;  // no trailer
    }

private:
    // Reads up to byte 10 before any size check, so the input must hold the 13 header bytes; the C
    // entry point asks for 14.
    bool header() {
        const auto* d = data_.data();
        if (std::memcmp(d, "GIF8", 4) != 0 || (d[4] != '9' && d[4] != '7') || d[5] != 'a') return false;
        const std::uint8_t packed = d[10];
        std::size_t entries = 0;
        // The low three bits give the size: 7 means 2 << 7 = 256 entries, which puts the end of
        // the header at 13 + 768 = 781.
        if (packed & 0x80) entries = std::size_t(2) << (packed & 0x07);
        headerEnd_ = 13 + 3 * entries;
        if (data_.size() < headerEnd_) return false;
        out_.reserve(data_.size());
        out_.assign(data_.begin(), data_.begin() + headerEnd_);
        if (entries) {
            global_ = quantizePalette(data_.subspan(13, 3 * entries), level_);
            // The table is overwritten in place, so quantizePalette must not return more bytes
            // than it was given.
            std::copy(global_.begin(), global_.end(), out_.begin() + 13);
            // 256 entries need 8 bits. A table of 2 would need 1, but GIF codes start at a minimum
            // size of 2.
            globalMinCodeSize_ = std::max(2, bitsFor(entries - 1));
        }
        return true;
    }

    std::optional<std::size_t> extension(std::size_t p) {
        if (p + 1 >= data_.size()) return std::nullopt;
        const std::uint8_t label = data_[p + 1];
        const auto blocks = subblocks(data_, p + 2);
        if (!blocks) return std::nullopt;
        // Covers the introducer, the label and the sub-blocks with their terminator, so a kept
        // block is copied byte for byte.
        const ByteView whole = data_.subspan(p, blocks->end - p);
        bool copy = false;
        switch (label) {
            // Plain text is drawn on the picture, so it does not depend on the metadata setting.
            case 0x01: copy = true; break;
            case 0xF9: {
                const Bytes& payload = blocks->payload;
                if (payload.empty()) return std::nullopt;
                PendingControl control;
                control.transparent = payload[0] & 1;
                if (control.transparent) {
                    // A set transparency flag without an index byte cannot be honoured, so the
                    // file is rejected.
                    if (payload.size() < 4) return std::nullopt;
                    control.transparentIndex = payload[3];
                }
                control.standard = payload.size() == 4;
                // Has to be worked out before the block is appended below: out_.size() is still
                // where its introducer will land.
                if (control.standard) control.indexAt = out_.size() + payloadByteOffset(data_, p, p + 2, 3);
                // A later control block replaces an earlier one that no image has used.
                pending_ = control;
                copy = true;
                break;
            }
            case 0xFF: copy = keptApplication(blocks->payload) || keep_; break;
            default: copy = keep_;
        }
        if (copy) out_.insert(out_.end(), whole.begin(), whole.end());
        return blocks->end;
    }

    // Decodes one image, merges equal colours, encodes it in several ways and appends the
    // shortest. Returns the input position after the image, or nothing when its descriptor,
    // palette or stream does not hold together.
    std::optional<std::size_t> image(std::size_t p) {
        if (p + 10 > data_.size()) return std::nullopt;
        const std::uint8_t* desc = data_.data() + p;
        const std::uint64_t width = readLE16(desc + 5), height = readLE16(desc + 7);
        const std::uint64_t pixels = width * height;
        // Refuses empty images and caps the memory one frame can take; the later search for the
        // largest index relies on at least one pixel.
        if (pixels < 1 || pixels > maxFramePixels) return std::nullopt;
        std::uint8_t packed = desc[9];
        const bool hasLocal = packed & 0x80;
        const std::size_t localEntries = hasLocal ? std::size_t(2) << (packed & 0x07) : 0;
        const std::size_t codeSizeAt = p + 10 + 3 * localEntries;
        if (codeSizeAt >= data_.size()) return std::nullopt;
        const int sourceMinCodeSize = data_[codeSizeAt];
        if (sourceMinCodeSize < 2 || sourceMinCodeSize > 8) return std::nullopt;
        // With neither a local nor a global table the indices have no colours.
        if (!hasLocal && global_.empty()) return std::nullopt;
        Bytes palette = hasLocal ? quantizePalette(data_.subspan(p + 10, 3 * localEntries), level_) : global_;

        auto stream = subblocks(data_, codeSizeAt + 1);
        if (!stream) return std::nullopt;
        auto decoded = lzwDecode(stream->payload, sourceMinCodeSize, std::size_t(pixels) + 1);
        // The stream must finish with its end code and give exactly one index per pixel. Truncated
        // or overlong images reject the file.
        if (!decoded || !decoded->reachedEnd || decoded->indices.size() != pixels) return std::nullopt;
        Bytes& indices = decoded->indices;

        PendingControl control = pending_;
        // A control block applies to one image only, so the next image starts from the defaults.
        pending_ = {};
        const bool transparent = control.transparent;
        const std::uint8_t transparentIndex = control.transparentIndex;
        const std::size_t entries = palette.size() / 3;

        // A control block of unusual size keeps its transparent index where it is, so this frame keeps its
        // own entries and indices: moving either would point the unchanged index at another colour.
        const bool frozen = !control.standard;
        if (frozen) {
            // Nothing is moved here, but an opaque index past the table still rejects the file.
            for (std::size_t i = 0; i < indices.size(); ++i)
                if (!(transparent && indices[i] == transparentIndex) && indices[i] >= entries) return std::nullopt;
        } else {
            // Sends each entry to the first one of the same colour, since quantising can make
            // entries equal. If entries 2 and 5 match, map[5] becomes 2, and longer repeats appear
            // in the stream.
            std::vector<std::uint8_t> map(entries);
            for (std::size_t j = 0; j < entries; ++j) map[j] = std::uint8_t(j);
            // The transparent entry is left out on both sides: merging it with an equal colour
            // would make opaque pixels vanish or transparent ones show.
            auto skipped = [&](std::size_t e) { return transparent && e == transparentIndex; };
            for (std::size_t j = 1; j < entries; ++j) {
                if (skipped(j)) continue;
                for (std::size_t l = 0; l < j; ++l) {
                    if (skipped(l)) continue;
                    if (std::equal(palette.begin() + j * 3, palette.begin() + j * 3 + 3, palette.begin() + l * 3)) {
                        map[j] = map[l];
                        break;
                    }
                }
            }
            for (auto& index : indices) {
                // Checked before the range, so a transparent index may lie past the table.
                if (transparent && index == transparentIndex) continue;
                if (index >= entries) return std::nullopt;
                index = map[index];
            }
        }

        // Every candidate shows the same colours; the frame keeps whichever is written in the fewest bytes. The
        // source's own stream comes first, so a tie keeps it.
        std::vector<FrameEncoding> candidates;
        // Moves the payload away, so only stream->end may be used from here on.
        candidates.push_back({packed, hasLocal ? palette : Bytes{}, sourceMinCodeSize, std::move(stream->payload),
                              transparentIndex});
        if (frozen) {
            candidates.push_back({packed, hasLocal ? palette : Bytes{}, sourceMinCodeSize,
                                  lzwEncode(indices, sourceMinCodeSize), transparentIndex});
        } else if (hasLocal) {
            // Dropping the local table for the global one saves its bytes but can cost more in the stream.
            if (!global_.empty()) {
                if (auto remapped = remapToGlobal(indices, palette, transparent, transparentIndex, global_)) {
                    // No local table: only the interlace and sort flags stay.
                    candidates.push_back({std::uint8_t(packed & 0x60), {}, globalMinCodeSize_,
                                          lzwEncode(remapped->indices, globalMinCodeSize_),
                                          remapped->transparentIndex});
                }
            }
            auto compacted = compactLocal(indices, palette, transparent, transparentIndex);
            if (!compacted) return std::nullopt;
            // The field stores the exponent less one: 16 entries give bitsFor(16) - 2 = 3, and 2
            // << 3 is 16 again. This holds only for a palette size that is a power of two and at
            // least 2.
            const auto compactPacked =
                std::uint8_t((packed & ~0x07) | (bitsFor(compacted->palette.size() / 3) - 2));
            candidates.push_back({compactPacked, std::move(compacted->palette), compacted->minCodeSize,
                                  lzwEncode(compacted->indices, compacted->minCodeSize), compacted->transparentIndex});
        } else {
            // The transparent index counts as well, as it is still among the indices. A largest
            // index of 17 gives a minimum code size of 5.
            const std::uint8_t largest = *std::max_element(indices.begin(), indices.end());
            const int minCodeSize = std::max(2, bitsFor(largest));
            candidates.push_back({packed, {}, minCodeSize, lzwEncode(indices, minCodeSize), transparentIndex});
        }
        const FrameEncoding& chosen = *std::min_element(
            candidates.begin(), candidates.end(),
            [](const FrameEncoding& a, const FrameEncoding& b) { return a.writtenSize() < b.writtenSize(); });

        // Patches the control block already in out_, as compacting or moving to the global table
        // can renumber the transparent entry. Blocks of unusual size have no indexAt and stay as
        // they were.
        if (transparent && control.indexAt) out_[*control.indexAt] = chosen.transparentIndex;
        // The first nine descriptor bytes hold the separator, position and size, which do not
        // change; the packed byte after them comes from the chosen encoding.
        out_.insert(out_.end(), desc, desc + 9);
        out_.push_back(chosen.packed);
        out_.insert(out_.end(), chosen.localTable.begin(), chosen.localTable.end());
        out_.push_back(std::uint8_t(chosen.minCodeSize));
        appendSubblocks(out_, chosen.stream);
        ++images_;
        return stream->end;
    }

    ByteView data_;
    bool keep_;
    int level_;
    Bytes out_;
    Bytes global_;
    int globalMinCodeSize_ = 2;
    std::size_t headerEnd_ = 0;
    PendingControl pending_;
    std::size_t images_ = 0;
};

}  // namespace

// Each run of up to 255 bytes gets a length byte in front, and a zero length ends the list. 300
// bytes become blocks of 255 and 45; an empty payload gives the terminator alone.
void appendSubblocks(Bytes& out, ByteView payload) {
    for (std::size_t offset = 0; offset < payload.size(); offset += 255) {
        const std::size_t n = std::min<std::size_t>(255, payload.size() - offset);
        out.push_back(std::uint8_t(n));
        out.insert(out.end(), payload.begin() + offset, payload.begin() + offset + n);
    }
    out.push_back(0);
}

std::optional<Bytes> optimise(ByteView data, bool keepMetadata, int level) {
    auto rewritten = Rewriter(data, keepMetadata, level).run();
    if (!rewritten) return std::nullopt;
    // Trimming comes last because an image may have moved from its local table to the global one,
    // so the entries in use are settled only now.
    return trimGlobalTable(std::move(*rewritten));
}

}  // namespace mirelo::pngcore::gif
