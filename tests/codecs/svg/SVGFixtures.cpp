// Fixture rasters through the shared image-fixture builder, and error capture helpers.
#include "SVGFixtures.h"

#include <cstdio>
#include <cstring>

#include "ImageFixtures.h"

namespace mirelo::svgtest {

// Builds the inputs for the SVG tests and turns thrown errors into values that can be compared.
// Most raster makers pass a colour function to the shared encoders, while the GIF is a fixed list
// of bytes; dataURL and svgDocument wrap results into text. encodingFailure and throwsKind run a
// callback and catch its error, so a single EXPECT can check it.
Bytes pngOf(int width, int height, std::uint32_t rgba) {
    // The highest byte is red and the lowest alpha; each cast keeps the low eight bits, so
    // 0x123456FF gives 0x12, 0x34, 0x56 and 0xFF.
    const fixtures::RGBA colour{static_cast<std::uint8_t>(rgba >> 24), static_cast<std::uint8_t>(rgba >> 16),
                                static_cast<std::uint8_t>(rgba >> 8), static_cast<std::uint8_t>(rgba)};
    return fixtures::png(width, height, [colour](int, int) { return colour; });
}

Bytes jpegOf(int width, int height) {
    return fixtures::jpeg(width, height, [](int, int) { return fixtures::RGBA{200, 200, 200, 255}; });
}

Bytes gifOf() {
    // A 1 × 1 image with a two-colour table.
    return {0x47, 0x49, 0x46, 0x38, 0x39, 0x61, 0x01, 0x00, 0x01, 0x00, 0x80, 0x00, 0x00, 0xFF, 0x00, 0x00, 0x00, 0x00,
            0x00, 0x2C, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x01, 0x00, 0x00, 0x02, 0x02, 0x44, 0x01, 0x00, 0x3B};
}

Bytes webpOf(int width, int height) {
    return fixtures::webp(width, height, [](int, int) { return fixtures::RGBA{128, 128, 128, 128}; });
}

std::string dataURL(const std::string& mediaType, const Bytes& data) {
    return "data:" + mediaType + ";base64," + base64Encode(data);
}

// The body goes in unescaped, so it has to be valid markup unless a test wants a parse failure.
std::string svgDocument(const std::string& body, int width, int height) {
    return "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" width=\"" +
           std::to_string(width) + "\" height=\"" + std::to_string(height) + "\">" + body + "</svg>";
}

// The markers start with "<", so they cannot be mistaken for one of the expected messages.
std::string encodingFailure(const std::function<void()>& call) {
    try {
        call();
    } catch (const CodecError& error) {
        if (error.kind() == CodecError::Kind::encodingFailed) return error.payload();
        return "<CodecError " + std::to_string(static_cast<int>(error.kind())) + ">";
    } catch (const std::exception& error) {
        return std::string("<other: ") + error.what() + ">";
    }
    return "<no error>";
}

// Gives false when nothing is thrown. An exception that is not a CodecError passes through to the
// caller.
bool throwsKind(const std::function<void()>& call, CodecError::Kind kind) {
    try {
        call();
    } catch (const CodecError& error) {
        return error.kind() == kind;
    }
    return false;
}

}  // namespace mirelo::svgtest
