// Path resolution and byte-exact comparison for the folder scan.
#include "import/PathRules.h"

#include <system_error>

#include "mirelo/core/Text.h"

namespace mirelo::app::paths {

std::filesystem::path standardised(const std::filesystem::path& path) {
    std::error_code ec;
    std::filesystem::path absolute = path.is_absolute() ? path : std::filesystem::absolute(path, ec);
    // Only the relative branch can set an error; the path then stays relative and is still
    // normalised as text.
    if (ec) absolute = path;
    std::filesystem::path normal = absolute.lexically_normal();
    // "/a/b/" and "/a/b" name the same folder; only the root keeps its separator.
    if (!normal.has_filename() && normal.has_relative_path()) normal = normal.parent_path();
    return normal;
}

std::filesystem::path resolvedForm(const std::filesystem::path& path) {
    std::error_code ec;
    // Since ".." is removed as text before links are followed, "/a/link/../b" becomes "/a/b"
    // wherever link points.
    const std::filesystem::path resolved = std::filesystem::weakly_canonical(standardised(path), ec);
    if (ec) return standardised(path);
    return standardised(resolved);
}

std::string key(const std::filesystem::path& path) { return path.native(); }

Components components(const std::filesystem::path& path) {
    Components result;
    for (const auto& part : path) {
        const std::string& text = part.native();
        // A trailing separator iterates as an empty last part, so "/a/b/" and "/a/b" both give
        // "/", "a", "b".
        if (text.empty() || text == ".") continue;
        result.push_back(text);
    }
    return result;
}

bool liesInside(const Components& inner, const Components& outer) {
    // Keeps inner[i] in range in the loop below.
    if (outer.size() > inner.size()) return false;
    // Whole names are compared, so "/a/bc" is not inside "/a/b"; an empty outer contains every
    // path.
    for (std::size_t i = 0; i < outer.size(); ++i)
        if (inner[i] != outer[i]) return false;
    return true;
}

}  // namespace mirelo::app::paths
