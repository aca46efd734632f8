// Byte-level builders of test images, and awkward file-system items; the bombs are written by hand
// so no decoder vouches for them.
#include "ByteFixtures.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace mirelo::testing {

using Bytes = std::vector<std::uint8_t>;

namespace {

// Emits the most significant byte first, as PNG and AVIF store their numbers: 0x01020304 becomes
// 01 02 03 04.
void put32be(Bytes& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(value >> shift));
}
// Keeps only the low 16 bits of `value`; put32le relies on that and calls it twice, low half
// first.
void put16le(Bytes& out, std::uint32_t value) {
    out.push_back(static_cast<std::uint8_t>(value));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
}
void put32le(Bytes& out, std::uint32_t value) {
    put16le(out, value & 0xFFFF);
    put16le(out, value >> 16);
}
void append(Bytes& out, std::string_view text) { out.insert(out.end(), text.begin(), text.end()); }

// The length field counts the data alone, while the CRC covers the four type bytes and the data.
// An empty `data` is valid and gives a 12-byte chunk, as for IEND.
void pngChunk(Bytes& out, const char* type, const Bytes& data) {
    put32be(out, static_cast<std::uint32_t>(data.size()));
    // Taken after the length has been written, so that the CRC below starts at the type.
    const std::size_t start = out.size();
    append(out, std::string_view(type, 4));
    out.insert(out.end(), data.begin(), data.end());
    put32be(out, static_cast<std::uint32_t>(::crc32(0, out.data() + start, static_cast<uInt>(out.size() - start))));
}

// Deflates `size` copies of `fill` without ever holding them, so the test itself stays small.
Bytes deflateRepeated(std::uint64_t size, std::uint8_t fill) {
    // Zeroed so that zlib finds null allocator hooks and falls back on its own.
    z_stream stream{};
    // The fastest level: a run of one byte packs almost as tightly, and the outer layer of a bomb packs the rest.
    if (::deflateInit(&stream, 1) != Z_OK) throw std::runtime_error("deflateInit");
    // One 1 MiB block serves as the input of every round. A size of 2.5 MiB is fed as 1 MiB, 1 MiB
    // and 512 KiB, the last with Z_FINISH.
    const std::vector<std::uint8_t> chunk(1 << 20, fill);
    Bytes out;
    std::uint8_t buffer[65536];
    std::uint64_t left = size;
    int flush = Z_NO_FLUSH;
    do {
        const std::size_t take = static_cast<std::size_t>(std::min<std::uint64_t>(left, chunk.size()));
        // deflate advances next_in, so each round points it back at the start of the block. The
        // cast only satisfies zlib's non-const field; deflate does not write to its input.
        stream.next_in = const_cast<std::uint8_t*>(chunk.data());
        stream.avail_in = static_cast<uInt>(take);
        left -= take;
        // A size of 0 finishes in the first round and still yields a complete, empty zlib stream.
        flush = left == 0 ? Z_FINISH : Z_NO_FLUSH;
        // A completely filled buffer means that more output may be pending; space left over means
        // this round's input has been used up.
        do {
            stream.next_out = buffer;
            stream.avail_out = sizeof buffer;
            ::deflate(&stream, flush);
            out.insert(out.end(), buffer, buffer + (sizeof buffer - stream.avail_out));
        } while (stream.avail_out == 0);
    } while (flush != Z_FINISH);
    ::deflateEnd(&stream);
    return out;
}

// `size` goes in as the worst-case capacity and comes back as the real length, hence the resize at
// the end.
Bytes deflateBytes(const Bytes& data) {
    uLongf size = ::compressBound(static_cast<uLong>(data.size()));
    Bytes out(size);
    if (::compress2(out.data(), &size, data.data(), static_cast<uLong>(data.size()), 9) != Z_OK)
        throw std::runtime_error("compress2");
    out.resize(size);
    return out;
}

// Signature and IHDR only: the caller must append IDAT and IEND, in that order.
Bytes pngHeader(std::uint32_t width, std::uint32_t height) {
    Bytes ihdr;
    put32be(ihdr, width);
    put32be(ihdr, height);
    ihdr.insert(ihdr.end(), {8, 2, 0, 0, 0});  // 8-bit RGB, no interlace
    Bytes out{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    pngChunk(out, "IHDR", ihdr);
    return out;
}

// Bits packed least significant first, as GIF's LZW and JPEG XL's headers want them.
class BitWriter {
public:
    void put(std::uint32_t value, int bits) {
        for (int i = 0; i < bits; ++i) {
            // A zero byte is opened whenever the previous one is full, so the unused high bits of
            // the last byte stay 0.
            if (used_ % 8 == 0) bytes_.push_back(0);
            if ((value >> i) & 1u) bytes_.back() |= static_cast<std::uint8_t>(1u << (used_ % 8));
            ++used_;
        }
    }
    const Bytes& bytes() const { return bytes_; }

private:
    Bytes bytes_;
    // Counts bits, not bytes; its remainder modulo 8 is the next free position in the last byte.
    std::size_t used_ = 0;
};

}  // namespace

// The pixels depend only on the position and the seed, so the same arguments give the same image
// on every run.
Bytes pngImage(int width, int height, int seed) {
    Bytes raw;
    for (int y = 0; y < height; ++y) {
        // PNG puts a filter type before each row; 0 means the bytes are stored unfiltered.
        raw.push_back(0);
        for (int x = 0; x < width; ++x) {
            // The sums wrap modulo 256 in the cast. With seed 1 the top left pixel is (37, 11, 1).
            raw.push_back(static_cast<std::uint8_t>(x * 5 + seed * 37));
            raw.push_back(static_cast<std::uint8_t>(y * 3 + seed * 11));
            raw.push_back(static_cast<std::uint8_t>((x ^ y) + seed));
        }
    }
    Bytes out = pngHeader(static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height));
    pngChunk(out, "IDAT", deflateBytes(raw));
    pngChunk(out, "IEND", {});
    return out;
}

void writeFile(const std::filesystem::path& path, const Bytes& bytes) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // A failed open leaves the stream in a failed state too, so this check also catches a path
    // that could not be opened.
    if (!file) throw std::runtime_error("cannot write " + path.string());
}

// The declared size and the inflated size are independent. To fill the declared image,
// `inflatedBytes` must be height * (1 + 3 * width), so 1000 x 1000 takes 3,001,000; the zeros then
// read as unfiltered black rows.
Bytes pngBomb(std::uint32_t width, std::uint32_t height, std::uint64_t inflatedBytes) {
    Bytes out = pngHeader(width, height);
    pngChunk(out, "IDAT", deflateRepeated(inflatedBytes, 0));
    pngChunk(out, "IEND", {});
    return out;
}

// The size is written twice, for the logical screen and for the single frame, so the frame covers
// the whole screen while its data holds just two pixels.
Bytes gifBomb(std::uint16_t width, std::uint16_t height) {
    Bytes out;
    append(out, "GIF89a");
    put16le(out, width);
    put16le(out, height);
    out.insert(out.end(), {0xF0, 0, 0});  // a global table of two colours
    out.insert(out.end(), {0, 0, 0, 255, 255, 255});
    // Starts the image descriptor; the two zeros after it place the frame at the top left corner.
    out.push_back(0x2C);
    put16le(out, 0);
    put16le(out, 0);
    put16le(out, width);
    put16le(out, height);
    out.push_back(0);
    // LZW with 2-bit codes: clear, a few pixels, end of information; the rest of the frame is missing.
    out.push_back(2);
    // With 2-bit pixels, 4 is the clear code and 5 the end code, and codes start 3 bits wide. The
    // table stays too small here for the width to grow. The four codes take 12 bits and pack into
    // the bytes 04 0A.
    BitWriter lzw;
    lzw.put(4, 3);
    lzw.put(0, 3);
    lzw.put(0, 3);
    lzw.put(5, 3);
    // GIF data comes in sub-blocks led by their length, here 2; the zero-length block below ends
    // the data and 0x3B ends the file.
    out.push_back(static_cast<std::uint8_t>(lzw.bytes().size()));
    out.insert(out.end(), lzw.bytes().begin(), lzw.bytes().end());
    out.push_back(0);
    out.push_back(0x3B);
    return out;
}

Bytes tiffBomb(std::uint32_t width, std::uint32_t height) {
    // Little-endian header, one IFD of uncompressed RGB with a single short strip.
    struct Entry {
        std::uint16_t tag, type;
        std::uint32_t count, value;
    };
    // Header 8, entry count 2, ten entries of 12 bytes and the next-IFD offset 4 put the
    // BitsPerSample array at 134; its 6 bytes put the strip at 140. Adding or removing an entry
    // means changing the 10 here and in the value of tag 258.
    const std::uint32_t stripOffset = 8 + 2 + 10 * 12 + 4 + 6;  // after the IFD and the BitsPerSample array
    // TIFF wants entries in ascending tag order. Tag 278 puts all rows in one strip, but tag 279
    // gives that strip 16 bytes, where real pixels would need 3 * width * height.
    const std::vector<Entry> entries{
        {256, 4, 1, width},           {257, 4, 1, height},     {258, 3, 3, 8 + 2 + 10 * 12 + 4},
        {259, 3, 1, 1},               {262, 3, 1, 2},          {273, 4, 1, stripOffset},
        {277, 3, 1, 3},               {278, 4, 1, height},     {279, 4, 1, 16},
        {284, 3, 1, 1},
    };
    Bytes out{'I', 'I', 42, 0};
    put32le(out, 8);
    put16le(out, static_cast<std::uint32_t>(entries.size()));
    for (const Entry& entry : entries) {
        put16le(out, entry.tag);
        put16le(out, entry.type);
        put32le(out, entry.count);
        // A single SHORT sits in the first two bytes of the 4-byte value field, and the rest is
        // padding. Tag 258 has three SHORTs, which do not fit, so its field holds their offset
        // instead.
        if (entry.type == 3 && entry.count == 1) {
            put16le(out, entry.value);
            put16le(out, 0);
        } else {
            put32le(out, entry.value);
        }
    }
    // A zero offset ends the chain of IFDs; the BitsPerSample array and the strip must follow at
    // once, in this order, to match the offsets above.
    put32le(out, 0);
    for (int i = 0; i < 3; ++i) put16le(out, 8);
    out.insert(out.end(), 16, 0x80);
    return out;
}

// The fields add up to 85 bits, so the result is 11 bytes, the last one padded with zeros. Sizes
// from 1 to 2^30 fit the 30-bit fields.
Bytes jxlHeaderOnly(std::uint32_t width, std::uint32_t height) {
    BitWriter bits;
    bits.put(0xFF, 8);
    bits.put(0x0A, 8);
    bits.put(0, 1);            // not a small size
    bits.put(3, 2);            // height - 1 in 30 bits
    bits.put(height - 1, 30);
    bits.put(0, 3);            // no fixed ratio
    bits.put(3, 2);            // width - 1 in 30 bits
    bits.put(width - 1, 30);
    bits.put(1, 1);            // default image metadata
    return bits.bytes();
}

// Both sizes go into the attributes as given, without escaping, so a caller can pass units as well
// as numbers. The drawing itself stays a 10 x 10 view box.
std::string svgBomb(const std::string& width, const std::string& height) {
    return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + width + "\" height=\"" + height +
           "\" viewBox=\"0 0 10 10\"><rect width=\"10\" height=\"10\" fill=\"#c03\"/></svg>\n";
}

Bytes pdfFlateBomb(std::uint64_t inflatedBytes) {
    // Spaces are plain whitespace in a content stream, so the page stays valid and draws nothing
    // however long the stream is.
    const Bytes inner = deflateRepeated(inflatedBytes, ' ');
    // The inner stream is itself highly repetitive, so a second pass shrinks it again. A reader
    // has to undo both layers, as the two-entry /Filter array says.
    const Bytes content = deflateBytes(inner);
    Bytes out;
    std::vector<std::size_t> offsets;
    append(out, "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n");
    auto object = [&](const std::string& text) {
        // Recorded before the text is appended, because the cross-reference table needs the offset
        // at which each object starts. Objects must be added in number order.
        offsets.push_back(out.size());
        append(out, text);
    };
    object("1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n");
    object("2 0 obj\n<< /Type /Pages /Kids [3 0 R] /Count 1 >>\nendobj\n");
    object("3 0 obj\n<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R /Resources << >> >>\nendobj\n");
    // /Length counts the compressed bytes alone, without the line feed before endstream.
    object("4 0 obj\n<< /Length " + std::to_string(content.size()) +
           " /Filter [/FlateDecode /FlateDecode] >>\nstream\n");
    out.insert(out.end(), content.begin(), content.end());
    append(out, "\nendstream\nendobj\n");
    const std::size_t xref = out.size();
    append(out, "xref\n0 5\n0000000000 65535 f \n");
    for (std::size_t offset : offsets) {
        // A cross-reference entry is exactly 20 bytes, its line ending included; the 21st holds
        // snprintf's terminator, which is not copied.
        char line[21];
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", offset);
        append(out, std::string_view(line, 20));
    }
    append(out, "trailer\n<< /Size 5 /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n");
    return out;
}

// Walks the segments after the two-byte SOI and changes only the first frame header. The loop
// condition keeps every index up to i + 8 inside the file.
bool patchJPEGSize(Bytes& jpeg, std::uint16_t width, std::uint16_t height) {
    for (std::size_t i = 2; i + 9 < jpeg.size();) {
        if (jpeg[i] != 0xFF) return false;
        const std::uint8_t marker = jpeg[i + 1];
        const std::size_t length = (jpeg[i + 2] << 8) | jpeg[i + 3];
        // C0 to CF are frame headers except C4, C8 and CC. After marker, length and precision, the
        // height comes first at offset 5 and the width at 7.
        if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) {
            jpeg[i + 5] = static_cast<std::uint8_t>(height >> 8);
            jpeg[i + 6] = static_cast<std::uint8_t>(height);
            jpeg[i + 7] = static_cast<std::uint8_t>(width >> 8);
            jpeg[i + 8] = static_cast<std::uint8_t>(width);
            return true;
        }
        // The length includes its own two bytes but not the marker: a segment at 2 with length 16
        // is followed by one at 20.
        i += 2 + length;
    }
    return false;
}

// Walks the RIFF chunks after the 12-byte file header and does not stop at the first match, so an
// extended file gets the same size in VP8X and in its top-level image chunk.
bool patchWebPSize(Bytes& webp, std::uint32_t width, std::uint32_t height) {
    bool patched = false;
    for (std::size_t i = 12; i + 8 <= webp.size();) {
        const std::string_view fourcc(reinterpret_cast<const char*>(webp.data() + i), 4);
        const std::size_t size = webp[i + 4] | (webp[i + 5] << 8) | (webp[i + 6] << 16) | (std::size_t(webp[i + 7]) << 24);
        std::uint8_t* body = webp.data() + i + 8;
        if (i + 8 + size > webp.size()) return false;
        if (fourcc == "VP8X" && size >= 10) {
            // The canvas fields are 24-bit little-endian and hold the size minus one: a width of
            // 16384 is stored as FF 3F 00.
            for (int b = 0; b < 3; ++b) {
                body[4 + b] = static_cast<std::uint8_t>((width - 1) >> (8 * b));
                body[7 + b] = static_cast<std::uint8_t>((height - 1) >> (8 * b));
            }
            patched = true;
        } else if (fourcc == "VP8 " && size >= 10) {
            // The size follows a 3-byte frame tag and a 3-byte start code. Each field has 14 bits,
            // with scaling in the top two, which the mask clears; a width of 16384 would become 0.
            body[6] = static_cast<std::uint8_t>(width);
            body[7] = static_cast<std::uint8_t>((width >> 8) & 0x3F);
            body[8] = static_cast<std::uint8_t>(height);
            body[9] = static_cast<std::uint8_t>((height >> 8) & 0x3F);
            patched = true;
        } else if (fourcc == "VP8L" && size >= 5) {
            // 14 bits of width - 1 and 14 of height - 1 after the signature byte; the top 4 bits stay.
            const std::uint32_t old = body[1] | (body[2] << 8) | (body[3] << 16) | (std::uint32_t(body[4]) << 24);
            // For 2 x 3 the low 28 bits become 1 | (2 << 14), which is 0x8001.
            const std::uint32_t merged = (old & 0xF0000000u) | ((width - 1) & 0x3FFFu) | (((height - 1) & 0x3FFFu) << 14);
            for (int b = 0; b < 4; ++b) body[1 + b] = static_cast<std::uint8_t>(merged >> (8 * b));
            patched = true;
        }
        // RIFF pads odd chunks to an even length without counting the pad byte: a size of 5
        // advances by 14.
        i += 8 + size + (size & 1);
    }
    return patched;
}

bool patchAVIFSize(Bytes& avif, std::uint32_t width, std::uint32_t height) {
    bool patched = false;
    // Searches for the box type instead of parsing the box tree, starting at 4 because a box size
    // precedes it. Each match is patched, since a file can hold several such boxes, for instance
    // for colour and alpha.
    for (std::size_t i = 4; i + 16 <= avif.size(); ++i) {
        if (std::memcmp(avif.data() + i, "ispe", 4) != 0) continue;
        Bytes size;
        put32be(size, width);
        put32be(size, height);
        // Skips the type and the version and flags, 4 bytes each. Overwriting in place keeps the
        // file's length, so stored offsets stay valid.
        std::copy(size.begin(), size.end(), avif.begin() + static_cast<std::ptrdiff_t>(i + 8));
        patched = true;
    }
    return patched;
}

void writePNG(const std::filesystem::path& path, int width, int height, int seed) {
    writeFile(path, pngImage(width, height, seed));
}

std::filesystem::path makeTooDeepFolder(const std::filesystem::path& parent, const std::string& name) {
    const std::filesystem::path first = parent / name;
    std::filesystem::create_directories(first);
    int folder = ::open(first.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const std::string component(200, 'd');
    // `length` follows the full path although no call uses it. Each level adds 201 characters:
    // with PATH_MAX at 4096 and a first path of 52, 22 levels bring it to 4474.
    for (std::size_t length = first.string().size(); length <= PATH_MAX + 256; length += component.size() + 1) {
        ::mkdirat(folder, component.c_str(), 0755);
        // The next folder is opened relative to the current one, which must therefore stay open
        // until then.
        const int next = ::openat(folder, component.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ::close(folder);
        folder = next;
    }
    ::close(folder);
    return first;
}

namespace {

void removeInside(int folder) {
    // closedir closes the descriptor it was given, so the listing gets a duplicate and `folder`
    // stays open for the calls below and for the caller.
    DIR* listing = ::fdopendir(::dup(folder));
    if (!listing) return;
    // The names are collected before anything is deleted, because removing entries during readdir
    // can disturb the listing. It also closes the listing before the recursion goes deeper.
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(listing)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    ::closedir(listing);
    for (const auto& name : names) {
        struct stat info {};
        // Links are not followed, so a link to a folder is unlinked itself and its target keeps
        // its contents. The chmod below lets the owner enter folders that a test has locked.
        if (::fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(info.st_mode)) {
            ::fchmodat(folder, name.c_str(), 0700, 0);
            const int child = ::openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            if (child >= 0) {
                removeInside(child);
                ::close(child);
            }
            ::unlinkat(folder, name.c_str(), AT_REMOVEDIR);
        } else {
            ::unlinkat(folder, name.c_str(), 0);
        }
    }
}

}  // namespace

void removeTree(const std::filesystem::path& path) {
    // A link or a plain file fails to open with these flags and is unlinked instead. Failures are
    // not reported, so a missing path is simply ignored.
    const int folder = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
    if (folder < 0) {
        ::unlink(path.c_str());
        return;
    }
    removeInside(folder);
    ::close(folder);
    ::rmdir(path.c_str());
}

}  // namespace mirelo::testing
