// The global colour table cut down to the entries that the frames drawing on it use, after the block rewrite.
#include "GifOptimizer.h"

#include <algorithm>
#include <array>

#include "GifLzw.h"

namespace mirelo::pngcore::gif {
namespace {

// One frame without a local table, as found in a rewritten file. Its indices are decoded again when it is
// rewritten, so that only one frame is held at a time.
struct GlobalFrame {
    std::size_t codeSizeAt;   // its LZW minimum code size byte
    std::size_t streamEnd;    // just after its sub-blocks' terminator
    std::size_t pixels;
    bool transparent;
    std::uint8_t transparentIndex;
    std::optional<std::size_t> transparentIndexAt;  // in the file
};

// Where the transparent index byte of a 4-byte control payload sits, when the sub-blocks are laid out plainly.
std::optional<std::size_t> controlIndexPosition(ByteView data, std::size_t first) {
    std::size_t position = first, n = 3;
    while (position < data.size() && data[position] != 0) {
        const std::size_t length = data[position];
        if (n < length) return position + 1 + n;
        n -= length;
        position += 1 + length;
    }
    return std::nullopt;
}

// A frame's indices, or nothing when its stream does not decode to exactly its pixels.
std::optional<Bytes> frameIndices(ByteView data, const GlobalFrame& frame) {
    const auto stream = subblocks(data, frame.codeSizeAt + 1);
    if (!stream) return std::nullopt;
    auto decoded = lzwDecode(stream->payload, data[frame.codeSizeAt], frame.pixels + 1);
    if (!decoded || decoded->indices.size() != frame.pixels) return std::nullopt;
    return std::move(decoded->indices);
}

// The frames that draw on the global table, with every entry they use marked, or nothing when the file is not
// one this pass can rewrite safely.
std::optional<std::vector<GlobalFrame>> globalFrames(ByteView data, std::size_t headerEnd,
                                                     std::array<bool, 256>& used) {
    std::vector<GlobalFrame> frames;
    bool transparent = false, standardControl = true;
    std::uint8_t transparentIndex = 0;
    std::optional<std::size_t> indexAt;
    std::size_t p = headerEnd;
    while (p < data.size() && data[p] != 0x3B) {
        if (data[p] == 0x21) {
            if (p + 1 >= data.size()) return std::nullopt;
            const auto blocks = subblocks(data, p + 2);
            if (!blocks) return std::nullopt;
            if (data[p + 1] == 0xF9 && !blocks->payload.empty()) {
                transparent = blocks->payload[0] & 1;
                standardControl = blocks->payload.size() == 4;
                transparentIndex = blocks->payload.size() >= 4 ? blocks->payload[3] : 0;
                indexAt = standardControl ? controlIndexPosition(data, p + 2) : std::nullopt;
            }
            p = blocks->end;
            continue;
        }
        if (data[p] != 0x2C || p + 10 > data.size()) return std::nullopt;
        const std::uint8_t packed = data[p + 9];
        const std::size_t local = packed & 0x80 ? std::size_t(2) << (packed & 0x07) : 0;
        const std::size_t codeSizeAt = p + 10 + 3 * local;
        if (codeSizeAt >= data.size()) return std::nullopt;
        const auto stream = subblocks(data, codeSizeAt + 1);
        if (!stream) return std::nullopt;
        if (local == 0) {
            // A transparent index that cannot be rewritten would point at another entry once the table moves.
            if (transparent && !indexAt) return std::nullopt;
            const std::size_t pixels = std::size_t(data[p + 5] | data[p + 6] << 8) * (data[p + 7] | data[p + 8] << 8);
            const GlobalFrame frame{codeSizeAt, stream->end, pixels, transparent, transparentIndex, indexAt};
            const auto indices = frameIndices(data, frame);
            if (!indices) return std::nullopt;
            // Every index a frame holds stays, transparent ones included.
            for (std::uint8_t index : *indices) used[index] = true;
            if (transparent) used[transparentIndex] = true;
            frames.push_back(frame);
        }
        transparent = false;
        standardControl = true;
        indexAt.reset();
        p = stream->end;
    }
    return frames;
}

}  // namespace

Bytes trimGlobalTable(Bytes gif) {
    if (gif.size() < 13 || !(gif[10] & 0x80)) return gif;
    const std::size_t entries = std::size_t(2) << (gif[10] & 0x07);
    const std::size_t headerEnd = 13 + 3 * entries;
    if (gif.size() < headerEnd) return gif;
    std::array<bool, 256> used{};
    const auto frames = globalFrames(gif, headerEnd, used);
    if (!frames) return gif;
    // The background entry stays too.
    if (gif[11] < entries) used[gif[11]] = true;
    for (std::size_t i = entries; i < used.size(); ++i)
        if (used[i]) return gif;  // an index past the table: leave such a file as it is
    std::array<std::uint8_t, 256> map{};
    std::size_t kept = 0;
    for (std::size_t i = 0; i < entries; ++i)
        if (used[i]) map[i] = std::uint8_t(kept++);
    std::size_t newEntries = 2;
    while (newEntries < kept) newEntries *= 2;
    if (newEntries >= entries) return gif;

    Bytes out;
    out.reserve(gif.size());
    out.insert(out.end(), gif.begin(), gif.begin() + 13);
    out[10] = std::uint8_t((gif[10] & ~0x07) | (bitsFor(newEntries) - 2));
    out[11] = gif[11] < entries ? map[gif[11]] : 0;
    for (std::size_t i = 0; i < entries; ++i)
        if (used[i]) out.insert(out.end(), gif.begin() + 13 + 3 * i, gif.begin() + 16 + 3 * i);
    out.resize(13 + 3 * newEntries, 0);

    std::size_t copiedTo = headerEnd;
    for (const GlobalFrame& frame : *frames) {
        auto indices = frameIndices(gif, frame);
        if (!indices) return gif;
        const std::size_t copiedAt = out.size();
        out.insert(out.end(), gif.begin() + copiedTo, gif.begin() + frame.codeSizeAt);
        // The frame's control block lies in the part just copied.
        if (frame.transparent) out[copiedAt + *frame.transparentIndexAt - copiedTo] = map[frame.transparentIndex];
        std::uint8_t largest = 0;
        for (std::uint8_t& index : *indices) largest = std::max(largest, index = map[index]);
        const int minCodeSize = std::max(2, bitsFor(largest));
        out.push_back(std::uint8_t(minCodeSize));
        appendSubblocks(out, lzwEncode(*indices, minCodeSize));
        copiedTo = frame.streamEnd;
    }
    out.insert(out.end(), gif.begin() + copiedTo, gif.end());
    return out.size() < gif.size() ? out : gif;
}

}  // namespace mirelo::pngcore::gif
