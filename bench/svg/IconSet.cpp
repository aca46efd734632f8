// Picking benchmark icons from the installed icon themes.
#include "IconSet.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace mirelo::bench {

// Collects sizes and paths first and reads file contents only after sorting, so no more than
// `count` files are loaded.
std::vector<Icon> loadIcons(std::size_t count, std::string folder) {
    namespace fs = std::filesystem;
    if (folder.empty()) {
        const char* chosen = std::getenv("MIRELO_SVG_ICONS");
        folder = chosen ? chosen : "/usr/share/icons";
    }
    std::vector<std::pair<std::uintmax_t, fs::path>> found;
    std::error_code error;
    // Uses error codes instead of exceptions: a folder that is missing or cannot be opened ends
    // the walk with nothing found, and the generated icon below takes over.
    for (fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, error), end;
         !error && it != end; it.increment(error)) {
        if (it->is_regular_file(error) && it->path().extension() == ".svg") {
            found.emplace_back(it->file_size(error), it->path());
        }
    }
    // Compares sizes only, so the order among files of equal size is unspecified.
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    std::vector<Icon> icons;
    for (const auto& [size, path] : found) {
        if (icons.size() == count) break;
        std::ifstream in(path, std::ios::binary);
        icons.push_back({path.string(), {std::istreambuf_iterator<char>(in), {}}});
    }
    // Also reached when `count` is 0, so the result is never empty. Its long decimals, px unit,
    // comment and style attribute give an optimiser something to shorten.
    if (icons.empty()) {
        const std::string made =
            "<?xml version='1.0'?>\n<svg xmlns='http://www.w3.org/2000/svg' version='1.1' width='48.000' "
            "height='48.000'>\n"
            "  <!-- generated -->\n  <g fill='#FFFFFF' stroke='#000000' stroke-width='1.000px'>\n"
            "    <path d='M 4.000 4.000 L 44.000 4.000 L 44.000 44.000 L 4.000 44.000 Z'/>\n"
            "    <circle cx='24.000' cy='24.000' r='10.500' style='fill: #FF0000; opacity: 0.50'/>\n  </g>\n</svg>\n";
        icons.push_back({"generated", {made.begin(), made.end()}});
    }
    return icons;
}

}  // namespace mirelo::bench
