// Unpacking an update archive (.tar.gz) into a folder, refusing every entry that could land outside it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace mirelo::update {

struct ExtractionLimits {
    std::uint64_t maximumBytes = 2ull << 30;  // unpacked size of all files together
    std::uint64_t maximumEntries = 100000;
};

// Unpacks into `destination`, which must exist and be empty. Refuses absolute paths, ".." components,
// hard links, device and pipe entries, and symbolic links whose target is absolute, leads outside, or passes
// through another link.
// No value on success; the reason otherwise (then `destination` may hold a part, which the caller removes).
// `progress` receives the fraction of compressed bytes read.
std::optional<std::string> extractArchive(const std::filesystem::path& archive, const std::filesystem::path& destination,
                                          const std::function<void(double)>& progress = {},
                                          ExtractionLimits limits = {});

}  // namespace mirelo::update
