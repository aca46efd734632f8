// JPEG XL read by the system itself, and JPEG XL re-encoded as JPEG XL, optionally onto a resized canvas.
#pragma once

#include "mirelo/core/Format.h"
#include "mirelo/core/Resize.h"
#include "mirelo/imaging/Bitmap.h"
#include "mirelo/imaging/DecodedImage.h"

#include <cstdint>
#include <functional>
#include <span>

namespace mirelo {

// Where a source of a displayed size lands: the canvas and the rectangle the whole source is drawn into.
struct JXLCanvas {
    std::int64_t width = 0;
    std::int64_t height = 0;
    Rect drawRect;
};

// The resize rule's geometry for a displayed width and height (the pipeline passes ResizeSpec's geometry
// with the output's fit and upscale flag); throws CodecError::invalidSize when the rule cannot be met.
using JXLGeometry = std::function<JXLCanvas(std::int64_t displayedWidth, std::int64_t displayedHeight)>;

class JXLCodec {
public:
    JXLCodec() = delete;

    // The first frame as premultiplied RGBA8 in stored orientation, with the orientation property, the
    // frame count and the whole data. Throws CodecError::invalidInput.
    static DecodedImage decode(std::span<const std::uint8_t> data);

    // What decode establishes, without keeping pixels: the first frame decodes in full and the rest of the
    // file parses. Throws CodecError::invalidInput (or the size error) where decode would.
    static void checkDecodes(std::span<const std::uint8_t> data);

    // The data re-encoded at the quality, every frame kept; with keepMetadata the source's metadata boxes
    // follow. With a resize mode other than original the source is decoded for its displayed size and
    // placed onto geometry's canvas. Throws CodecError::invalidInput (undecodable source when resizing),
    // the geometry's CodecError::invalidSize, or CodecError::encodingFailed("JPEG XL").
    static ByteString encode(std::span<const std::uint8_t> data, Quality quality, bool keepMetadata,
                             const ResizeSpec& resize, const JXLGeometry& geometry);
};

}  // namespace mirelo
