// The scan record's narrowing by a late output folder, and the mirrored names of its roots.
#include <sys/stat.h>

#include <algorithm>
#include <unordered_set>

#include "import/PathRules.h"
#include "mirelo/app/FolderImport.h"

namespace mirelo::app {
namespace {

namespace fs = std::filesystem;

// Hands out folder names unique without regard to case, in the order they are asked for.
class RootNamer {
public:
    // Asked for /a/Photos, /b/photos and /c/PHOTOS in turn, it gives "Photos", "photos (2)" and
    // "PHOTOS (3)". The file system root has no file name of its own, hence the fixed one.
    std::string name(const fs::path& root) {
        const std::string base = root == fs::path("/") ? std::string("Volume") : root.filename().string();
        std::string candidate = base;
        // The insertion is test and reservation in one: it fails while the lowercased candidate is
        // taken, and the first free one is kept at once.
        for (std::int64_t counter = 2; !taken_.insert(composedLowercase(candidate)).second; ++counter)
            candidate = base + " (" + std::to_string(counter) + ")";
        return candidate;
    }

private:
    std::unordered_set<std::string> taken_;
};

}  // namespace

std::vector<fs::path> FolderImport::directories(const std::vector<fs::path>& urls) {
    std::vector<fs::path> result;
    for (const auto& url : urls) {
        struct stat info {};
        // lstat does not follow links, so a link to a folder is left out, as is a path that cannot
        // be examined.
        if (::lstat(url.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) result.push_back(url);
    }
    return result;
}

void FolderImport::excludeOutput(const fs::path& base, const Preset& preset) {
    const paths::Components excluded = paths::components(paths::resolvedForm(preset.outputFolder(base)));
    for (const auto& root : scannedRoots) {
        const paths::Components rootParts = paths::components(root);
        if (rootParts == excluded || !paths::liesInside(excluded, rootParts)) continue;
        // Only files found by walking have an entry in sources, so loose files stay even inside
        // the output folder.
        std::erase_if(files, [&](const fs::path& file) {
            return sources.contains(file) && paths::liesInside(paths::components(file), excluded);
        });
        // The erasure went over the files of all roots, so a further enclosing root would have
        // nothing to add.
        return;
    }
}

std::map<fs::path, std::vector<std::string>> FolderImport::outputDirectories() const {
    RootNamer namer;
    std::map<fs::path, std::string> rootNames;
    std::map<fs::path, std::vector<std::string>> result;
    for (const auto& file : files) {
        const auto source = sources.find(file);
        if (source == sources.end()) continue;
        // A root is named once, at its first file, so the order of files decides which of two
        // equally named roots gets the number.
        auto named = rootNames.find(source->second.root);
        if (named == rootNames.end())
            named = rootNames.emplace(source->second.root, namer.name(source->second.root)).first;
        std::vector<std::string> chain{named->second};
        chain.insert(chain.end(), source->second.path.begin(), source->second.path.end());
        result.emplace(file, std::move(chain));
    }
    return result;
}

// The names match the roots by position. Every position is named anew, so a root listed twice gets
// two different names.
std::vector<std::string> uniqueRootNames(const std::vector<fs::path>& roots) {
    RootNamer namer;
    std::vector<std::string> names;
    for (const auto& root : roots) names.push_back(namer.name(root));
    return names;
}

}  // namespace mirelo::app
