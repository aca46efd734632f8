// Routes to the AVIF, JPEG XL and SVG codecs, wired in as each codec's header becomes part of the build.
#include "ImageCodecRoutes.h"

#include "mirelo/core/Format.h"

#include <array>
#include <cstring>

#if __has_include("mirelo/codecs/AVIFCodec.h")
#include "mirelo/codecs/AVIFCodec.h"
#define MIRELO_ROUTE_AVIF 1
#endif
#if __has_include("mirelo/codecs/JXLCodec.h")
#include "mirelo/codecs/JXLCodec.h"
#define MIRELO_ROUTE_JXL 1
#endif
#if __has_include("mirelo/codecs/SVGCodec.h")
#include "mirelo/codecs/SVGCodec.h"
#define MIRELO_ROUTE_SVG 1
#endif

namespace mirelo::routes {

bool isAVIF(std::span<const std::uint8_t> data) {
#ifdef MIRELO_ROUTE_AVIF
    return AVIFCodec::isAVIF(data);
#else
    // Until the AVIF codec is built: the ISO-BMFF file type box with an AVIF brand.
    if (data.size() < 12 || std::memcmp(data.data() + 4, "ftyp", 4) != 0) return false;
    return std::memcmp(data.data() + 8, "avif", 4) == 0 || std::memcmp(data.data() + 8, "avis", 4) == 0;
#endif
}

// The two JPEG XL signatures: the bare codestream and the container's signature box.
bool isJXL(std::span<const std::uint8_t> data) {
    static constexpr std::array<std::uint8_t, 12> container{0x00, 0x00, 0x00, 0x0C, 0x4A, 0x58,
                                                            0x4C, 0x20, 0x0D, 0x0A, 0x87, 0x0A};
    if (data.size() >= 2 && data[0] == 0xFF && data[1] == 0x0A) return true;
    return data.size() >= container.size() && std::memcmp(data.data(), container.data(), container.size()) == 0;
}

bool isSVG(std::span<const std::uint8_t> data) {
#ifdef MIRELO_ROUTE_SVG
    return SVGCodec::isSVG(data);
#else
    return false;
#endif
}

DecodedImage decodeAVIF(std::span<const std::uint8_t> data) {
#ifdef MIRELO_ROUTE_AVIF
    return AVIFCodec::decode(data);
#else
    throw CodecError::unsupportedFormat("avif");
#endif
}

DecodedImage decodeJXL(std::span<const std::uint8_t> data) {
#ifdef MIRELO_ROUTE_JXL
    return JXLCodec::decode(data);
#else
    throw CodecError::unsupportedFormat("jxl");
#endif
}

DecodedImage decodeSVG(std::span<const std::uint8_t> data) {
#ifdef MIRELO_ROUTE_SVG
    return SVGCodec::decode(data);
#else
    throw CodecError::unsupportedFormat("svg");
#endif
}

}  // namespace mirelo::routes
