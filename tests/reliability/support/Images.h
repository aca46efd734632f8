// Small test images, and "bombs": tiny files that declare or unpack to huge sizes.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace mirelo::reliability {

using Bytes = std::vector<std::uint8_t>;

// An opaque RGB PNG whose pattern differs by `seed`.
Bytes pngImage(int width, int height, int seed);
void writeFile(const std::filesystem::path& path, const Bytes& bytes);  // creates parent folders
Bytes readBytes(const std::filesystem::path& path);
std::string readText(const std::filesystem::path& path);

// A PNG header of width × height over an IDAT that inflates to `inflatedBytes` of zeros.
Bytes pngBomb(std::uint32_t width, std::uint32_t height, std::uint64_t inflatedBytes);
Bytes gifBomb(std::uint16_t width, std::uint16_t height);
Bytes tiffBomb(std::uint32_t width, std::uint32_t height);
// A JPEG XL codestream that holds its size header and nothing more.
Bytes jxlHeaderOnly(std::uint32_t width, std::uint32_t height);
std::string svgBomb(const std::string& width, const std::string& height);
// A one-page PDF whose content stream is Flate inside Flate over `inflatedBytes` of spaces.
Bytes pdfFlateBomb(std::uint64_t inflatedBytes);

// Rewrites the declared size of a real file in place; false when the file has no header to patch.
bool patchJPEGSize(Bytes& jpeg, std::uint16_t width, std::uint16_t height);
bool patchWebPSize(Bytes& webp, std::uint32_t width, std::uint32_t height);
bool patchAVIFSize(Bytes& avif, std::uint32_t width, std::uint32_t height);

}  // namespace mirelo::reliability
