// Small fixtures for the SVG tests: byte views of text, tiny rasters made on the spot, data: URLs.
#pragma once

#include "mirelo/core/Format.h"
#include "mirelo/platform/Base64.h"

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace mirelo::svgtest {

using Bytes = std::vector<std::uint8_t>;

inline std::span<const std::uint8_t> bytes(const std::string& text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}
inline std::string text(const Bytes& data) {
    return {data.begin(), data.end()};
}

// A w × h image of one straight-alpha RGBA colour.
Bytes pngOf(int width, int height, std::uint32_t rgba);
Bytes jpegOf(int width, int height);
Bytes gifOf();
Bytes webpOf(int width, int height);

std::string dataURL(const std::string& mediaType, const Bytes& data);

// An SVG document of the given size around `body`, with the xlink namespace declared.
std::string svgDocument(const std::string& body, int width = 10, int height = 10);

// The payload of the CodecError::encodingFailed thrown by `call`, or a marker when something else happened.
std::string encodingFailure(const std::function<void()>& call);
// The kind of the CodecError thrown by `call`; encodingFailed when none is thrown.
bool throwsKind(const std::function<void()>& call, CodecError::Kind kind);

}  // namespace mirelo::svgtest
