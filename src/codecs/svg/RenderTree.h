// The SVG renderer: librsvg on cairo, loading only from memory with no base location.
#pragma once

#include <cstdint>
#include <memory>
#include <span>

struct _RsvgHandle;

namespace mirelo::svg {

struct IntrinsicSize {
    double width = 0;
    double height = 0;
};

// Where the document lands on the canvas: canvas = document × scale + offset.
struct RenderTransform {
    double scaleX = 1;
    double scaleY = 1;
    double offsetX = 0;
    double offsetY = 0;
};

class RenderTree {
public:
    // Parses serialised SVG bytes. With no base file nothing outside the bytes can be loaded: librsvg
    // resolves every reference but data: URLs against the base, and without one it refuses them.
    // Throws CodecError::encodingFailed("SVG rendering (<code>)").
    static RenderTree parse(std::span<const std::uint8_t> svg);

    // The document's own size in pixels; its view box when width or height are relative or missing.
    // Throws CodecError::invalidSize when no finite positive size comes out.
    IntrinsicSize intrinsicSize() const;

    // Draws over `pixels` (premultiplied, cairo's native-endian 32-bit ARGB words, rows of width × 4
    // bytes, at least 4-byte aligned).
    void render(std::uint8_t* pixels, std::int64_t width, std::int64_t height, IntrinsicSize size,
                RenderTransform transform) const;

private:
    struct Release {
        void operator()(_RsvgHandle* handle) const;
    };
    explicit RenderTree(_RsvgHandle* handle) : handle_(handle) {}
    std::unique_ptr<_RsvgHandle, Release> handle_;
};

// Fills with an opaque colour given as 0xRRGGBB, in the renderer's pixel format.
void fillOpaque(std::span<std::uint8_t> pixels, std::uint32_t rgb);
// Turns the renderer's ARGB words into R, G, B, A bytes in place (still premultiplied).
void swizzleToRGBA(std::span<std::uint8_t> pixels);

}  // namespace mirelo::svg
