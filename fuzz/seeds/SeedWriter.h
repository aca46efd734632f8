// Writing seed files into the per-harness folders, and the small test pictures every raster seed starts from.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace mirelo::seeds {

using Bytes = std::vector<std::uint8_t>;

class SeedWriter {
public:
    explicit SeedWriter(std::filesystem::path root) : root_(std::move(root)) {}
    // <root>/<harness>/<name>, with an optional leading selector byte for harnesses that read one.
    void write(std::string_view harness, std::string_view name, const Bytes& bytes) const;
    void write(std::string_view harness, std::string_view name, std::uint8_t selector, const Bytes& bytes) const;
    void writeText(std::string_view harness, std::string_view name, std::uint8_t selector, std::string_view text) const;
    const std::filesystem::path& root() const { return root_; }

private:
    std::filesystem::path root_;
};

// A straight-alpha RGBA gradient with a transparent corner, width x height x 4 bytes.
Bytes gradientRGBA(int width, int height);

// The seed families; each writes under the harness names it serves.
void writeRasterSeeds(const SeedWriter& out);     // PNG, APNG, JPEG, GIF, WebP
void writeContainerSeeds(const SeedWriter& out);  // TIFF, HEIC, AVIF, JPEG XL
void writePdfSeeds(const SeedWriter& out);
void writeTextSeeds(const SeedWriter& out);       // SVG and the stored JSON records
void writeAutomationSeeds(const SeedWriter& out);  // automation requests and MCP conversations

}  // namespace mirelo::seeds
