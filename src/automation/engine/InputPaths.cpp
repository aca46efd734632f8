// Standardising request paths and sorting inputs into folders, files and refused items.
#include "engine/InputPaths.h"

#include <sys/stat.h>

#include <system_error>

#include "mirelo/app/ImportExtensions.h"

namespace mirelo::automation {

namespace fs = std::filesystem;

fs::path standardisedPath(const std::string& text) {
    std::error_code error;
    fs::path path = fs::absolute(fs::path(text), error);
    if (error) path = fs::path(text);
    path = path.lexically_normal();
    // "/a/b/" normalises to "/a/b/"; the trailing separator would make lstat follow a final link.
    std::string form = path.string();
    while (form.size() > 1 && form.back() == '/') form.pop_back();
    return fs::path(form);
}

fs::path resolvedFolderPath(const std::string& text) {
    const fs::path standard = standardisedPath(text);
    std::error_code error;
    fs::path resolved = fs::weakly_canonical(standard, error);
    if (error) return standard;
    std::string form = resolved.string();
    while (form.size() > 1 && form.back() == '/') form.pop_back();
    return fs::path(form);
}

std::optional<InputKind> classifyInput(const fs::path& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) return std::nullopt;
    // Linux has no packages; a symbolic link is never followed.
    if (S_ISDIR(info.st_mode)) return InputKind::folder;
    if (S_ISREG(info.st_mode) && app::hasImportExtension(path)) return InputKind::file;
    return InputKind::unsupported;
}

}  // namespace mirelo::automation
