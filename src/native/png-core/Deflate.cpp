// zlib inflation bounded to a known size, and zlib/libdeflate compression into zlib streams.
#include "Deflate.h"

#include <libdeflate.h>
#include <zlib.h>

#include <climits>
#include <memory>
#include <stdexcept>

#include "mirelo/core/Format.h"

namespace mirelo::pngcore {
namespace {

// Wraps zlib and libdeflate so that their state is released on every way out. inflateExactly feeds
// the parts in order through one InflateStream, whose live flag stops inflateEnd from running on a
// stream that failed to start. Decoding problems come back as an empty optional, whereas the two
// compressors throw CodecError.
struct InflateStream {
    z_stream z{};
    bool live = false;
    InflateStream() { live = inflateInit(&z) == Z_OK; }
    ~InflateStream() {
        if (live) inflateEnd(&z);
    }
};

// Lets unique_ptr free the compressor with libdeflate's own function, also when an exception is
// thrown.
struct CompressorDeleter {
    void operator()(libdeflate_compressor* c) const { libdeflate_free_compressor(c); }
};

}  // namespace

// The zlib state carries over from part to part, so the stream may be split at any byte. With an
// expected size of 0 no input is read and the result is empty.
std::optional<Bytes> inflateExactly(std::span<const ByteView> parts, std::size_t expectedSize) {
    InflateStream stream;
    if (!stream.live) return std::nullopt;
    Bytes out(expectedSize);
    z_stream& z = stream.z;
    std::size_t produced = 0;
    bool ended = false;
    for (ByteView part : parts) {
        std::size_t consumed = 0;
        while (consumed < part.size() && produced < expectedSize && !ended) {
            // zlib counts in 32-bit uInt, so larger buffers go through in several rounds.
            const std::size_t inChunk = std::min<std::size_t>(part.size() - consumed, UINT_MAX);
            const std::size_t outChunk = std::min<std::size_t>(expectedSize - produced, UINT_MAX);
            z.next_in = const_cast<Bytef*>(part.data() + consumed);
            z.avail_in = uInt(inChunk);
            z.next_out = out.data() + produced;
            z.avail_out = uInt(outChunk);
            const int rc = inflate(&z, Z_NO_FLUSH);
            // avail_in now holds what was left over, so the difference is what this call used.
            consumed += inChunk - z.avail_in;
            produced += outChunk - z.avail_out;
            if (rc == Z_STREAM_END) {
                ended = true;
            } else if (rc != Z_OK) {
                // Z_BUF_ERROR without progress means the input is exhausted for this part; anything else is corrupt.
                if (rc != Z_BUF_ERROR) return std::nullopt;
                if (z.avail_in == inChunk && z.avail_out == outChunk) return std::nullopt;
            }
        }
        if (produced == expectedSize || ended) break;
    }
    if (produced != expectedSize) return std::nullopt;
    return out;
}

Bytes zlibCompress(ByteView raw, int level) {
    // compress2 takes the buffer size in bound and replaces it with the size written, which the
    // resize below relies on.
    uLongf bound = compressBound(uLong(raw.size()));
    Bytes out(bound);
    if (compress2(out.data(), &bound, raw.data(), uLong(raw.size()), level) != Z_OK)
        throw CodecError::encodingFailed("zlib");
    out.resize(bound);
    return out;
}

Bytes libdeflateCompress(ByteView raw, int level) {
    std::unique_ptr<libdeflate_compressor, CompressorDeleter> compressor(libdeflate_alloc_compressor(level));
    if (!compressor) throw CodecError::encodingFailed("libdeflate");
    Bytes out(libdeflate_zlib_compress_bound(compressor.get(), raw.size()));
    const std::size_t written =
        libdeflate_zlib_compress(compressor.get(), raw.data(), raw.size(), out.data(), out.size());
    // libdeflate reports failure, such as a buffer that is too small, as 0 bytes written.
    if (written == 0) throw CodecError::encodingFailed("libdeflate");
    out.resize(written);
    return out;
}

}  // namespace mirelo::pngcore
