// CRC-32 for PNG chunks, slice-by-8 over compile-time tables.
#include "mirelo/imaging/PNGChunks.h"

namespace mirelo::png {
namespace {

// Computes the CRC-32 of PNG chunks eight bytes at a time. makeTables builds the tables at compile
// time: table 0 holds the remainder of each single byte, and table s the remainder of that byte
// followed by s zero bytes. crc32 combines one lookup from each table per step and finishes the
// last 0 to 7 bytes with table 0 alone.
struct CrcTables {
    std::uint32_t t[8][256];
};

constexpr CrcTables makeTables() {
    CrcTables tables{};
    for (std::uint32_t n = 0; n < 256; ++n) {
        std::uint32_t c = n;
        for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        tables.t[0][n] = c;
    }
    // Needs table 0 complete, because it is looked up at arbitrary positions. Each further table
    // extends the one before it by a zero byte.
    for (std::uint32_t n = 0; n < 256; ++n) {
        for (int s = 1; s < 8; ++s) {
            const std::uint32_t prev = tables.t[s - 1][n];
            tables.t[s][n] = tables.t[0][prev & 0xFF] ^ (prev >> 8);
        }
    }
    return tables;
}

constexpr CrcTables crcTables = makeTables();

}  // namespace

std::uint32_t crc32(ByteView bytes, std::uint32_t crc) {
    const auto& t = crcTables.t;
    // Inverting on entry and exit lets an earlier result be passed back in as crc to continue over
    // more bytes.
    std::uint32_t c = ~crc;
    const std::uint8_t* p = bytes.data();
    std::size_t n = bytes.size();
    while (n >= 8) {
        // Bytes are assembled by shifts, so the result does not depend on the machine's byte
        // order. The first byte uses table 7 because seven more follow it.
        const std::uint32_t lo = c ^ (std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
                                      std::uint32_t(p[3]) << 24);
        const std::uint32_t hi = std::uint32_t(p[4]) | std::uint32_t(p[5]) << 8 | std::uint32_t(p[6]) << 16 |
                                 std::uint32_t(p[7]) << 24;
        c = t[7][lo & 0xFF] ^ t[6][(lo >> 8) & 0xFF] ^ t[5][(lo >> 16) & 0xFF] ^ t[4][lo >> 24] ^
            t[3][hi & 0xFF] ^ t[2][(hi >> 8) & 0xFF] ^ t[1][(hi >> 16) & 0xFF] ^ t[0][hi >> 24];
        p += 8;
        n -= 8;
    }
    while (n--) c = t[0][(c ^ *p++) & 0xFF] ^ (c >> 8);
    return ~c;
}

}  // namespace mirelo::png
