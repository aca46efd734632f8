// The file-name extensions accepted as sources, shared by every way files come in.
#pragma once

#include <array>
#include <filesystem>
#include <string_view>

namespace mirelo::app {

inline constexpr std::array<std::string_view, 16> importExtensions{
    "jpg", "jpeg", "jpe", "jfif", "png", "apng", "webp", "avif",
    "heic", "heif", "gif", "tif", "tiff", "svg", "jxl", "pdf"};

// Whether the file's last extension, lower-cased, is one of `importExtensions`.
bool hasImportExtension(const std::filesystem::path& file);
// Whether the file's last extension, lower-cased, is "pdf": such a source takes the preset's PDF form.
bool hasPDFExtension(const std::filesystem::path& file);

}  // namespace mirelo::app
