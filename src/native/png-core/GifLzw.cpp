// GIF LZW decoder and encoder (12-bit dictionary, deferred growth by one code as GIF readers expect).
#include "GifLzw.h"

#include <array>

namespace mirelo::pngcore {
namespace {

// Translates between palette indices and GIF code streams. Both directions build the same
// dictionary as they go, without it ever being stored in the file, so they have to add entries,
// widen codes and start over at matching points; a change to one needs the same change in the
// other. lzwEncode looks strings up in a CodeTable and packs codes through a BitWriter, while
// lzwDecode keeps its strings as linked prefixes in plain arrays.
constexpr int maxCodes = 4096;
constexpr int maxCodeBits = 12;

}  // namespace

std::optional<LzwDecoded> lzwDecode(std::span<const std::uint8_t> codes, int minCodeSize, std::size_t capacity) {
    if (minCodeSize < 2 || minCodeSize > 8) return std::nullopt;
    const int clear = 1 << minCodeSize, end = clear + 1;
    // A string is a chain: suffix is its last index and prefix the code of all before it. first
    // and length spare a walk along the chain when an entry is added or room is made for output.
    std::vector<std::uint16_t> prefix(maxCodes);
    std::vector<std::uint8_t> suffix(maxCodes), first(maxCodes);
    std::vector<std::uint16_t> length(maxCodes);
    for (int c = 0; c < clear; ++c) {
        suffix[c] = first[c] = std::uint8_t(c);
        length[c] = 1;
    }
    LzwDecoded out;
    // The estimate follows the input size, so a large capacity with little data does not reserve
    // much memory.
    out.indices.reserve(std::min<std::size_t>(capacity, codes.size() * 4 + 16));

    // For a minimum code size of 2, clear is 4, end is 5, the first free code is 6 and codes start
    // 3 bits wide. A previous of -1 means that no code has followed the last clear.
    int codeSize = minCodeSize + 1, next = end + 1, previous = -1;
    std::uint32_t buffer = 0;
    int bits = 0;
    std::size_t position = 0;
    while (true) {
        while (bits < codeSize && position < codes.size()) {
            buffer |= std::uint32_t(codes[position++]) << bits;
            bits += 8;
        }
        if (bits < codeSize) break;  // ran out before the end code
        const int code = int(buffer & ((1u << codeSize) - 1));
        buffer >>= codeSize;
        bits -= codeSize;

        if (code == clear) {
            codeSize = minCodeSize + 1;
            next = end + 1;
            previous = -1;
            continue;
        }
        if (code == end) {
            out.reachedEnd = true;
            break;
        }
        int emitted;  // the code whose string is written
        if (previous < 0) {
            // The first code after a clear has to be a single index, as no longer string exists
            // yet. It adds no entry.
            if (code > end) return std::nullopt;
            emitted = code;
        } else if (code < next) {
            emitted = code;
            if (next < maxCodes) {
                prefix[next] = std::uint16_t(previous);
                suffix[next] = first[code];
                first[next] = first[previous];
                length[next] = std::uint16_t(length[previous] + 1);
            }
        } else if (code == next && next < maxCodes) {
            // The code names the entry being made right now, whose string is the previous one plus
            // its own first index. Indices 1, 1, 1 are coded 4, 1, 6, 5: when 6 arrives it is
            // still undefined and becomes 1, 1.
            prefix[next] = std::uint16_t(previous);
            suffix[next] = first[previous];
            first[next] = first[previous];
            length[next] = std::uint16_t(length[previous] + 1);
            emitted = code;
        } else {
            return std::nullopt;
        }
        if (emitted == clear || emitted == end) return std::nullopt;
        const std::size_t n = length[emitted];
        if (out.indices.size() + n > capacity) return std::nullopt;
        const std::size_t start = out.indices.size();
        out.indices.resize(start + n);
        int c = emitted;
        // The chain runs from last index to first, so the string is filled in from its end.
        for (std::size_t i = n; i-- > 0;) {
            out.indices[start + i] = suffix[c];
            c = prefix[c];
        }
        // Once 4096 codes exist the dictionary stands still at 12 bits until a clear code comes.
        if (previous >= 0 && next < maxCodes) {
            ++next;
            // With 3-bit codes the width grows as soon as next reaches 8, the first code that
            // needs 4 bits.
            if (next == (1 << codeSize) && codeSize < maxCodeBits) ++codeSize;
        }
        previous = code;
    }
    return out;
}

namespace {

class BitWriter {
public:
    explicit BitWriter(std::vector<std::uint8_t>& out) : out_(out) {}
    // Fewer than 8 bits stay behind after each call. Writing 4, 1 and 6 in 3 bits each gives
    // 0x18C: byte 0x8C goes out and one bit waits.
    void put(int code, int size) {
        buffer_ |= std::uint64_t(code) << bits_;
        bits_ += size;
        while (bits_ >= 8) {
            out_.push_back(std::uint8_t(buffer_));
            buffer_ >>= 8;
            bits_ -= 8;
        }
    }
    // Pads the last byte with zero bits; it writes nothing when the codes ended on a byte
    // boundary.
    void flush() {
        if (bits_ > 0) out_.push_back(std::uint8_t(buffer_));
        buffer_ = 0;
        bits_ = 0;
    }

private:
    std::vector<std::uint8_t>& out_;
    std::uint64_t buffer_ = 0;
    int bits_ = 0;
};

// Open-addressed map from (prefix code, next index) to the code of that string.
class CodeTable {
public:
    CodeTable() : keys_(size), codes_(size) { reset(); }
    // Clearing the keys is enough, since a code is read only where its key matches.
    void reset() { std::fill(keys_.begin(), keys_.end(), empty); }
    int find(std::uint32_t key) const {
        for (std::uint32_t slot = hash(key);; slot = (slot + 1) & (size - 1)) {
            if (keys_[slot] == empty) return -1;
            if (keys_[slot] == key) return codes_[slot];
        }
    }
    // Expects a key that is not in the table, as the encoder inserts only after a failed find.
    void insert(std::uint32_t key, int code) {
        std::uint32_t slot = hash(key);
        while (keys_[slot] != empty) slot = (slot + 1) & (size - 1);
        keys_[slot] = key;
        codes_[slot] = std::uint16_t(code);
    }

private:
    // A power of two, as the probe wraps with a mask. Fewer than 4096 entries are ever held, so a
    // search always meets an empty slot.
    static constexpr std::uint32_t size = 16384;
    // Cannot clash with a key, the largest being code 4095 with index 255, or 0xFFFFF.
    static constexpr std::uint32_t empty = 0xFFFFFFFFu;
    // Keeps the top 14 bits of the product, which is the range 0 to 16383 of the table.
    static std::uint32_t hash(std::uint32_t key) { return (key * 2654435761u) >> 18; }
    std::vector<std::uint32_t> keys_;
    std::vector<std::uint16_t> codes_;
};

}  // namespace

std::vector<std::uint8_t> lzwEncode(std::span<const std::uint8_t> indices, int minCodeSize) {
    const int clear = 1 << minCodeSize, end = clear + 1;
    std::vector<std::uint8_t> out;
    out.reserve(indices.size() / 2 + 16);
    BitWriter writer(out);
    CodeTable table;
    int codeSize = minCodeSize + 1, next = end + 1;
    writer.put(clear, codeSize);
    if (indices.empty()) {
        writer.put(end, codeSize);
        writer.flush();
        return out;
    }
    int prefix = indices[0];
    for (std::size_t i = 1; i < indices.size(); ++i) {
        const std::uint8_t c = indices[i];
        // Codes stay below 4096 and the index takes the low 8 bits, so each pair has its own key.
        const std::uint32_t key = std::uint32_t(prefix) << 8 | c;
        if (const int found = table.find(key); found >= 0) {
            prefix = found;
            continue;
        }
        writer.put(prefix, codeSize);
        if (next < maxCodes) {
            // Readers add their entry one code later, so the width grows when the next entry would not fit.
            if (next == (1 << codeSize) && codeSize < maxCodeBits) ++codeSize;
            table.insert(key, next++);
        } else {
            // The dictionary is full: the clear code goes out at the current width, before the
            // width is reset, because the reader changes over only after reading it.
            writer.put(clear, codeSize);
            table.reset();
            codeSize = minCodeSize + 1;
            next = end + 1;
        }
        prefix = c;
    }
    writer.put(prefix, codeSize);
    // The reader adds an entry after the last string too, so the end code may already need the
    // wider size.
    if (next < maxCodes && next == (1 << codeSize) && codeSize < maxCodeBits) ++codeSize;
    writer.put(end, codeSize);
    writer.flush();
    return out;
}

}  // namespace mirelo::pngcore
