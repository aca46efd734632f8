// The native WebP encode and the libwebpmux container around it.
#include "mirelo/codecs/WebPEncoder.h"

#include <webp/mux.h>

#include <algorithm>
#include <array>
#include <limits>
#include <memory>
#include <string>

#include "mirl_webp.h"
#include "mirelo/imaging/Unpremultiply.h"

namespace mirelo {
namespace {

// Runs straight-alpha pixels through the native encoder and wraps the resulting bitstream in a
// WebP container with optional profile and metadata chunks. A full encode goes from
// nativeBitstream to assemble, where a libwebpmux object gathers the chunks and serialises them
// into a block that is copied to the returned vector. Native memory is held by small owners
// throughout, so a throw at any step still releases it. Alpha division is a separate step: encode
// does not perform it, so callers with premultiplied pixels run unpremultiply first.
struct NativeBlockDeleter {
    void operator()(std::uint8_t* block) const { mirl_webp_free(block); }
};
struct MuxDeleter {
    void operator()(WebPMux* mux) const { WebPMuxDelete(mux); }
};
using MuxPtr = std::unique_ptr<WebPMux, MuxDeleter>;

// Assembled data owned by libwebp, released when this goes out of scope.
class AssembledData {
public:
    // Initialised before use so that the destructor can clear it even when assembly fails or never
    // runs.
    AssembledData() { WebPDataInit(&data_); }
    ~AssembledData() { WebPDataClear(&data_); }
    // Two copies would clear the same libwebp block twice, hence no copying.
    AssembledData(const AssembledData&) = delete;
    AssembledData& operator=(const AssembledData&) = delete;
    WebPData* get() { return &data_; }
    // A view into the libwebp block, valid only while this object lives.
    std::span<const std::uint8_t> bytes() const { return {data_.bytes, data_.size}; }

private:
    WebPData data_;
};

constexpr std::array<std::uint8_t, 6> app1ExifHeader{'E', 'x', 'i', 'f', 0, 0};

// The final 1 asks the mux to copy the data, so the span need not outlive the call. The code must
// be exactly four characters, which is why "XMP " carries a trailing space.
void setChunk(WebPMux* mux, const char* code, std::span<const std::uint8_t> bytes) {
    const WebPData data{bytes.data(), bytes.size()};
    if (WebPMuxSetChunk(mux, code, &data, 1) != WEBP_MUX_OK)
        throw CodecError::encodingFailed(std::string("WebP ") + code + " chunk");
}

bool fitsInt32(std::int64_t value) {
    return value >= std::numeric_limits<std::int32_t>::min() && value <= std::numeric_limits<std::int32_t>::max();
}

// Owns the block the native encoder allocated, which must go back through mirl_webp_free. The span
// from bytes() ends with this object.
struct NativeStream {
    std::unique_ptr<std::uint8_t, NativeBlockDeleter> block;
    std::size_t size = 0;
    std::span<const std::uint8_t> bytes() const { return {block.get(), size}; }
};

NativeStream nativeBitstream(const RgbaPixels& pixels, Quality quality) {
    // The native call takes 32-bit sides, so larger values are refused before the casts below
    // could wrap them: a width of 4294967297 would otherwise arrive as 1.
    if (!fitsInt32(pixels.width) || !fitsInt32(pixels.height) ||
        pixels.stride > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()))
        throw CodecError::encodingFailed("libwebp");
    std::uint8_t* out = nullptr;
    std::size_t size = 0;
    const std::int32_t status = mirl_webp_encode_rgba(
        pixels.data, static_cast<std::int32_t>(pixels.width), static_cast<std::int32_t>(pixels.height), pixels.stride,
        static_cast<std::int32_t>(rawValue(quality)), &out, &size);
    // Ownership is taken before the status check so that a block returned along with an error is
    // freed too; a null pointer is simply not deleted.
    NativeStream stream{std::unique_ptr<std::uint8_t, NativeBlockDeleter>(out), size};
    if (status != MIRL_WEBP_OK || out == nullptr) throw CodecError::encodingFailed("libwebp");
    return stream;
}

}  // namespace

std::vector<std::uint8_t> WebPEncoder::bitstream(const RgbaPixels& pixels, Quality quality) {
    const auto stream = nativeBitstream(pixels, quality);
    // Copies the native block into a vector, a step encode avoids by passing the view on.
    return {stream.block.get(), stream.block.get() + stream.size};
}

std::span<const std::uint8_t> WebPEncoder::exifChunkPayload(std::span<const std::uint8_t> exif) {
    // The size test comes first so that std::equal never reads past a short payload. The result is
    // a view into the input, not a copy.
    if (exif.size() >= app1ExifHeader.size() && std::equal(app1ExifHeader.begin(), app1ExifHeader.end(), exif.begin()))
        return exif.subspan(app1ExifHeader.size());
    return exif;
}

std::vector<std::uint8_t> WebPEncoder::assemble(std::span<const std::uint8_t> bitstream,
                                                std::span<const std::uint8_t> icc,
                                                std::optional<std::span<const std::uint8_t>> exif,
                                                std::span<const std::uint8_t> xmp) {
    const WebPData input{bitstream.data(), bitstream.size()};
    // The bitstream is copied into the mux here as well; a null result means libwebpmux could not
    // parse it.
    const MuxPtr mux(WebPMuxCreate(&input, 1));
    if (mux == nullptr) throw CodecError::encodingFailed("WebP mux");
    if (!icc.empty()) setChunk(mux.get(), "ICCP", icc);
    if (exif) {
        const auto payload = exifChunkPayload(*exif);
        // Tested after the header is dropped: a payload of just the six header bytes leaves
        // nothing, and no chunk is written.
        if (!payload.empty()) setChunk(mux.get(), "EXIF", payload);
    }
    if (!xmp.empty()) setChunk(mux.get(), "XMP ", xmp);
    AssembledData assembled;
    if (WebPMuxAssemble(mux.get(), assembled.get()) != WEBP_MUX_OK) throw CodecError::encodingFailed("WebP assemble");
    const auto bytes = assembled.bytes();
    return {bytes.begin(), bytes.end()};
}

std::vector<std::uint8_t> WebPEncoder::encode(const RgbaPixels& pixels, Quality quality,
                                              std::span<const std::uint8_t> icc,
                                              std::optional<std::span<const std::uint8_t>> exif,
                                              std::span<const std::uint8_t> xmp) {
    // The mux copies the bitstream straight from the native block.
    const auto stream = nativeBitstream(pixels, quality);
    return assemble(stream.bytes(), icc, exif, xmp);
}

void WebPEncoder::unpremultiply(std::uint8_t* rgba, std::int64_t width, std::int64_t height, std::size_t stride) {
    if (rgba == nullptr || width < 1 || height < 1) return;
    for (std::int64_t y = 0; y < height; ++y)
        unpremultiplyRow8(rgba + static_cast<std::size_t>(y) * stride, static_cast<std::size_t>(width));
}

}  // namespace mirelo
