// The photo-like fixture, JPEG marker segments read for structural checks, and a libjpeg decode.
#include "JpegStructure.h"

#include <csetjmp>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <map>
#include <random>

#include <jpeglib.h>

namespace mirelo::testing {
namespace {

// Gives the JPEG tests their input picture and two separate ways to read an encoder's output.
// readJpegStructure walks the marker segments and hands frame and quantisation segments to small
// readers that fill one JpegStructure, without decoding any pixels. decodeJpeg lets libjpeg decode
// the stream to packed RGB, with errors jumping back into decodeInto so that they become an empty
// result. photoLike builds a repeatable picture from gradients and seeded noise.
std::size_t be16(const std::vector<std::uint8_t>& d, std::size_t at) { return (std::size_t{d[at]} << 8) | d[at + 1]; }

// Position of the next marker after entropy-coded data beginning at `p`.
std::size_t skipEntropyData(const std::vector<std::uint8_t>& d, std::size_t p) {
    while (p + 1 < d.size()) {
        // Inside a scan, FF 00 stands for a data byte of FF, and FF D0 to FF D7 are restart
        // markers; neither ends the scan.
        if (d[p] == 0xFF && d[p + 1] != 0x00 && !(d[p + 1] >= 0xD0 && d[p + 1] <= 0xD7)) return p;
        ++p;
    }
    // With no marker left, this position also ends the caller's loop.
    return d.size();
}

// The body holds one byte of precision, two each of height and width, then the component count at
// offset 5. Each component takes three bytes, the middle one packing both sampling factors: 0x21
// means 2 horizontal and 1 vertical.
void readFrame(const std::vector<std::uint8_t>& d, std::size_t body, JpegStructure& s) {
    const int count = d[body + 5];
    for (int i = 0; i < count; ++i) {
        const std::size_t c = body + 6 + 3 * static_cast<std::size_t>(i);
        s.components.push_back({d[c], d[c + 1] >> 4, d[c + 1] & 0x0F});
    }
}

// One segment may hold several tables, so the loop steps by each table's own size: 65 bytes with
// 8-bit entries, 129 with 16-bit ones. Only table 0 is added up, and the zigzag order of its
// entries does not matter to a sum.
void readQuantTables(const std::vector<std::uint8_t>& d, std::size_t body, std::size_t length, JpegStructure& s) {
    std::size_t p = body;
    while (p < body + length) {
        const int precision = d[p] >> 4;
        const int id = d[p] & 0x0F;
        const std::size_t entry = precision ? 2 : 1;
        if (id == 0)
            for (std::size_t i = 0; i < 64; ++i)
                s.luminanceQuantSum += precision ? static_cast<int>(be16(d, p + 1 + 2 * i)) : d[p + 1 + i];
        p += 1 + 64 * entry;
    }
}

}  // namespace

std::optional<JpegStructure> readJpegStructure(const std::vector<std::uint8_t>& d) {
    if (d.size() < 4 || d[0] != 0xFF || d[1] != 0xD8) return std::nullopt;
    JpegStructure s;
    std::map<int, std::vector<std::uint8_t>> iccBySequence;
    std::size_t p = 2;
    while (p + 1 < d.size()) {
        if (d[p] != 0xFF) return std::nullopt;
        const std::uint8_t marker = d[p + 1];
        if (marker == 0xD9) {
            // True only if the end marker is the last thing in the data; trailing bytes make it
            // false.
            s.endsWithEoi = p + 2 == d.size();
            break;
        }
        if (p + 4 > d.size()) return std::nullopt;
        const std::size_t length = be16(d, p + 2);
        // The length counts its own two bytes but not the marker. A segment with one 8-bit table
        // has length 67, a body of 65, and the next marker 69 bytes on.
        if (length < 2 || p + 2 + length > d.size()) return std::nullopt;
        const std::size_t body = p + 4;
        const std::size_t bodyLength = length - 2;
        // The C0 to CF range holds the frame markers except for C4 (Huffman tables), C8 (reserved)
        // and CC (arithmetic coding conditioning).
        if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) {
            s.frameMarkers.push_back(marker);
            readFrame(d, body, s);
        } else if (marker == 0xC4) {
            ++s.huffmanTables;
        } else if (marker == 0xDB) {
            readQuantTables(d, body, bodyLength, s);
        } else if (marker == 0xE2 && bodyLength > 14 && std::memcmp(&d[body], "ICC_PROFILE\0", 12) == 0) {
            ++s.iccChunks;
            // The map sorts chunks by their sequence number, so the profile joins up in order even
            // if the segments do not. A repeated number replaces the earlier bytes but still adds
            // to iccChunks.
            iccBySequence[d[body + 12]].assign(d.begin() + static_cast<std::ptrdiff_t>(body + 14),
                                               d.begin() + static_cast<std::ptrdiff_t>(body + bodyLength));
        }
        p += 2 + length;
        // A scan's length covers only its header. The coded data after it has no length, so the
        // next marker has to be searched for.
        if (marker == 0xDA) {
            ++s.scans;
            p = skipEntropyData(d, p);
        }
    }
    for (const auto& [sequence, bytes] : iccBySequence) s.icc.insert(s.icc.end(), bytes.begin(), bytes.end());
    return s;
}

namespace {

// The manager must stay the first member: jumpOut gets only a pointer to it and casts that back to
// the whole trap.
struct DecodeTrap {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

// libjpeg requires that error_exit does not return, and its default ends the process.
[[noreturn]] void jumpOut(j_common_ptr c) { std::longjmp(reinterpret_cast<DecodeTrap*>(c->err)->jump, 1); }
void silent(j_common_ptr) {}

// The decoder, the pixels and the trap belong to the caller, so a jump back here skips no
// destructor and needs no local value set after setjmp.
bool decodeInto(jpeg_decompress_struct& info, const std::vector<std::uint8_t>& jpeg, DecodedRgb& out,
                DecodeTrap& trap) {
    // Set before the first libjpeg call, as even creation can raise an error. The caller zeroes
    // info, so destroying it is valid however early the jump comes.
    if (setjmp(trap.jump) != 0) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, jpeg.data(), static_cast<unsigned long>(jpeg.size()));
    jpeg_read_header(&info, TRUE);
    // Must follow the header, which sets a default colour space, and come before decompression
    // starts.
    info.out_color_space = JCS_RGB;
    jpeg_start_decompress(&info);
    out.width = static_cast<int>(info.output_width);
    out.height = static_cast<int>(info.output_height);
    const std::size_t size = std::size_t{3} * info.output_width * info.output_height;
    // Limits the output to 64 MiB, about 22 million pixels, before memory is taken for it.
    if (size > (std::size_t{1} << 26)) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    out.pixels.resize(size);
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = out.pixels.data() + std::size_t{info.output_scanline} * info.output_width * 3;
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return true;
}

}  // namespace

std::optional<DecodedRgb> decodeJpeg(const std::vector<std::uint8_t>& jpeg) {
    DecodedRgb out;
    DecodeTrap trap{};
    jpeg_decompress_struct info{};
    // Fills in the default handlers, so the two replacements have to come after it.
    info.err = jpeg_std_error(&trap.manager);
    trap.manager.error_exit = jumpOut;
    trap.manager.output_message = silent;
    if (!decodeInto(info, jpeg, out, trap)) return std::nullopt;
    return out;
}

// The stride must be at least 4 * width; bytes beyond that keep the filler 0xAB. Noise is drawn
// three times per pixel in a fixed order, even at amplitude 0, so the colours depend on size and
// amplitude but not on stride or the fourth byte.
std::vector<std::uint8_t> photoLike(int width, int height, std::size_t stride, std::uint8_t fourth,
                                    int noiseAmplitude) {
    std::vector<std::uint8_t> pixels(stride * static_cast<std::size_t>(height), 0xAB);
    std::mt19937 noise(7);
    std::uniform_int_distribution<int> jitter(-noiseAmplitude, noiseAmplitude);
    for (int y = 0; y < height; ++y) {
        std::uint8_t* row = pixels.data() + stride * static_cast<std::size_t>(y);
        for (int x = 0; x < width; ++x) {
            const auto clamp = [](int v) { return static_cast<std::uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v); };
            row[4 * x + 0] = clamp(40 + 180 * x / width + jitter(noise));
            row[4 * x + 1] = clamp(200 - 150 * y / height + jitter(noise));
            row[4 * x + 2] = clamp(90 + 60 * (x + y) / (width + height) + jitter(noise));
            row[4 * x + 3] = fourth;
        }
    }
    return pixels;
}

}  // namespace mirelo::testing
