// Standard base64 with padding.
#include "mirelo/platform/Base64.h"

#include <array>

namespace mirelo {
namespace {

// Encoding packs three bytes into a 24-bit word and looks up four 6-bit values in this alphabet;
// decoding reverses that through a table derived from it, so the two directions cannot disagree.
// The strict decoder rejects foreign characters and misplaced padding, and the lenient one filters
// the text before handing it to the strict one.
constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Maps "A" to 0 and "/" to 63; -1 marks bytes outside the alphabet, including "=".
constexpr std::array<std::int8_t, 256> makeTable() {
    std::array<std::int8_t, 256> table{};
    for (auto& entry : table) entry = -1;
    for (int i = 0; i < 64; ++i) table[static_cast<unsigned char>(alphabet[i])] = static_cast<std::int8_t>(i);
    return table;
}
constexpr auto decodeTable = makeTable();

// The cast matters where char is signed: a byte above 127 would otherwise index before the table.
int sextet(char c) { return decodeTable[static_cast<unsigned char>(c)]; }

}  // namespace

std::string base64Encode(std::span<const std::uint8_t> bytes) {
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        // "Man" is 0x4D616E, which splits into 19, 22, 5 and 46 and gives "TWFu".
        const std::uint32_t v = (std::uint32_t{bytes[i]} << 16) | (std::uint32_t{bytes[i + 1]} << 8) | bytes[i + 2];
        out.push_back(alphabet[v >> 18]);
        out.push_back(alphabet[(v >> 12) & 63]);
        out.push_back(alphabet[(v >> 6) & 63]);
        out.push_back(alphabet[v & 63]);
    }
    if (const std::size_t rest = bytes.size() - i; rest != 0) {
        // The missing bytes count as zero: "M" alone splits into 19 and 16 and gives "TQ==".
        std::uint32_t v = std::uint32_t{bytes[i]} << 16;
        if (rest == 2) v |= std::uint32_t{bytes[i + 1]} << 8;
        out.push_back(alphabet[v >> 18]);
        out.push_back(alphabet[(v >> 12) & 63]);
        out.push_back(rest == 2 ? alphabet[(v >> 6) & 63] : '=');
        out.push_back('=');
    }
    return out;
}

std::optional<std::vector<std::uint8_t>> base64Decode(std::string_view text) {
    if (text.size() % 4 != 0) return std::nullopt;
    std::vector<std::uint8_t> out;
    out.reserve(text.size() / 4 * 3);
    for (std::size_t i = 0; i < text.size(); i += 4) {
        const bool last = i + 4 == text.size();
        int padding = 0;
        std::uint32_t word = 0;
        for (std::size_t k = 0; k < 4; ++k) {
            const char c = text[i + k];
            if (c == '=') {
                // Padding may only fill the third and fourth places of the last group, as one byte
                // needs at least two characters.
                if (!last || k < 2) return std::nullopt;
                ++padding;
                word <<= 6;
                continue;
            }
            const int value = sextet(c);
            if (value < 0 || padding > 0) return std::nullopt;  // data after padding
            word = (word << 6) | static_cast<std::uint32_t>(value);
        }
        out.push_back(static_cast<std::uint8_t>(word >> 16));
        // Each "=" drops one byte: "TQ==" yields the word 0x4D0000 and only its top byte is kept.
        if (padding < 2) out.push_back(static_cast<std::uint8_t>(word >> 8));
        if (padding < 1) out.push_back(static_cast<std::uint8_t>(word));
    }
    return out;
}

// "TQ\n==" is reduced to "TQ==" and decodes. The result is still absent when the kept characters
// break the strict rules, such as "TWF" with its three.
std::optional<std::vector<std::uint8_t>> base64DecodeLenient(std::string_view text) {
    std::string kept;
    kept.reserve(text.size());
    for (const char c : text)
        if (c == '=' || sextet(c) >= 0) kept.push_back(c);
    return base64Decode(kept);
}

}  // namespace mirelo
