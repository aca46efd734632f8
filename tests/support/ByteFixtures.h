// The one byte-level image-fixture builder: small test images, "bombs" (tiny files that declare or unpack
// to huge sizes), size patches of real files, and awkward file-system items.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace mirelo::testing {

// An opaque RGB PNG whose pattern differs by `seed`.
std::vector<std::uint8_t> pngImage(int width, int height, int seed);
// The same image written to `path`, creating parent folders.
void writePNG(const std::filesystem::path& path, int width = 64, int height = 64, int seed = 0);
void writeFile(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes);  // creates parent folders

// A PNG header of width × height over an IDAT that inflates to `inflatedBytes` of zeros.
std::vector<std::uint8_t> pngBomb(std::uint32_t width, std::uint32_t height, std::uint64_t inflatedBytes);
std::vector<std::uint8_t> gifBomb(std::uint16_t width, std::uint16_t height);
std::vector<std::uint8_t> tiffBomb(std::uint32_t width, std::uint32_t height);
// A JPEG XL codestream that holds its size header and nothing more.
std::vector<std::uint8_t> jxlHeaderOnly(std::uint32_t width, std::uint32_t height);
std::string svgBomb(const std::string& width, const std::string& height);
// A one-page PDF whose content stream is Flate inside Flate over `inflatedBytes` of spaces.
std::vector<std::uint8_t> pdfFlateBomb(std::uint64_t inflatedBytes);

// Rewrites the declared size of a real file in place; false when the file has no header to patch.
bool patchJPEGSize(std::vector<std::uint8_t>& jpeg, std::uint16_t width, std::uint16_t height);
bool patchWebPSize(std::vector<std::uint8_t>& webp, std::uint32_t width, std::uint32_t height);
bool patchAVIFSize(std::vector<std::uint8_t>& avif, std::uint32_t width, std::uint32_t height);

// Folders nested below `parent` until the path passes PATH_MAX, so the innermost one cannot be
// examined by path even by root; returns the first folder of the chain.
std::filesystem::path makeTooDeepFolder(const std::filesystem::path& parent, const std::string& name);
// Removes such a chain (and anything else) without building over-long paths.
void removeTree(const std::filesystem::path& path);

}  // namespace mirelo::testing
