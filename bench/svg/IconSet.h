// A handful of real SVG icons for the benchmarks, read from the system icon themes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace mirelo::bench {

struct Icon {
    std::string path;
    std::vector<std::uint8_t> bytes;
};

// The largest `count` SVG files under `folder` (default: MIRELO_SVG_ICONS or /usr/share/icons); one
// generated icon when none are found, so the benchmarks always have work.
std::vector<Icon> loadIcons(std::size_t count, std::string folder = {});

}  // namespace mirelo::bench
