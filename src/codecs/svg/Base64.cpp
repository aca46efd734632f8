// Lenient Base64 decoding and plain Base64 encoding.
#include "Base64.h"

#include <array>

namespace mirelo::svg {
namespace {

// Turns text into bytes and back through one shared alphabet, with the decoding table built from
// it at compile time so that the two directions can't disagree. Decoding gathers 6-bit values into
// an accumulator and emits three bytes per four characters, then settles padding and any short
// last group once the whole text has been read. Encoding does the reverse and pads the last group
// with "=".
constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Inverts the alphabet: 'A' gives 0 and '/' gives 63. Other bytes stay at -1, including '=', which
// the decoder has to handle before its lookup.
constexpr std::array<std::int8_t, 256> makeTable() {
    std::array<std::int8_t, 256> table{};
    for (auto& entry : table) entry = -1;
    for (int i = 0; i < 64; ++i) table[static_cast<unsigned char>(alphabet[i])] = static_cast<std::int8_t>(i);
    return table;
}
constexpr auto decodeTable = makeTable();

}  // namespace

std::optional<std::vector<std::uint8_t>> base64DecodeLenient(std::string_view text) {
    std::vector<std::uint8_t> out;
    out.reserve(text.size() / 4 * 3 + 3);
    std::uint32_t accumulator = 0;
    std::size_t sextets = 0;
    std::size_t padding = 0;
    for (const char c : text) {
        if (c == '=') {
            ++padding;
            continue;
        }
        const std::int8_t value = decodeTable[static_cast<unsigned char>(c)];
        if (value < 0) continue;
        // Skipped characters never get here, so a line break after "=" is fine while a further
        // alphabet character is refused.
        if (padding != 0) return std::nullopt;
        accumulator = (accumulator << 6) | static_cast<std::uint32_t>(value);
        if (++sextets % 4 == 0) {
            out.push_back(static_cast<std::uint8_t>(accumulator >> 16));
            out.push_back(static_cast<std::uint8_t>(accumulator >> 8));
            out.push_back(static_cast<std::uint8_t>(accumulator));
            accumulator = 0;
        }
    }
    const std::size_t tail = sextets % 4;
    // Padding is required: "QQ==" passes, but "QQ" has a sum of 2 and is refused. A single
    // leftover character holds 6 bits, too few for a byte.
    if ((sextets + padding) % 4 != 0 || padding > 2 || tail == 1 || (padding != 0 && tail + padding != 4)) {
        return std::nullopt;
    }
    // Two characters carry 12 bits: the shift by 4 keeps the first 8 and drops the rest unchecked.
    // Three carry 18, for two bytes and 2 dropped bits.
    if (tail == 2) {
        out.push_back(static_cast<std::uint8_t>(accumulator >> 4));
    } else if (tail == 3) {
        out.push_back(static_cast<std::uint8_t>(accumulator >> 10));
        out.push_back(static_cast<std::uint8_t>(accumulator >> 2));
    }
    return out;
}

std::string base64Encode(std::span<const std::uint8_t> bytes) {
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        const std::uint32_t v = (std::uint32_t{bytes[i]} << 16) | (std::uint32_t{bytes[i + 1]} << 8) | bytes[i + 2];
        out.push_back(alphabet[v >> 18]);
        out.push_back(alphabet[(v >> 12) & 63]);
        out.push_back(alphabet[(v >> 6) & 63]);
        out.push_back(alphabet[v & 63]);
    }
    if (const std::size_t rest = bytes.size() - i; rest != 0) {
        // Missing bytes count as zero bits. The single byte 0x41 gives 0x410000, whose first two
        // sextets are both 16, hence "QQ==".
        std::uint32_t v = std::uint32_t{bytes[i]} << 16;
        if (rest == 2) v |= std::uint32_t{bytes[i + 1]} << 8;
        out.push_back(alphabet[v >> 18]);
        out.push_back(alphabet[(v >> 12) & 63]);
        out.push_back(rest == 2 ? alphabet[(v >> 6) & 63] : '=');
        out.push_back('=');
    }
    return out;
}

}  // namespace mirelo::svg
