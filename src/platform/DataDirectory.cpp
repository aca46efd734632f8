// The XDG base-directory rules for the data and configuration folders.
#include "mirelo/platform/DataDirectory.h"

#include <cstdlib>
#include <pwd.h>
#include <unistd.h>

namespace mirelo::platform {
namespace {

std::filesystem::path homeDirectory() {
    if (const char* home = std::getenv("HOME"); home && *home == '/') return home;
    if (const passwd* entry = getpwuid(getuid()); entry && entry->pw_dir) return entry->pw_dir;
    return "/";
}

std::filesystem::path xdgFolder(const char* variable, const char* fallback) {
    // The XDG rules ignore relative values.
    if (const char* value = std::getenv(variable); value && *value == '/') return value;
    return homeDirectory() / fallback;
}

}  // namespace

std::filesystem::path localDataDirectory() { return xdgFolder("XDG_DATA_HOME", ".local/share") / "mirelo"; }
std::filesystem::path configDirectory() { return xdgFolder("XDG_CONFIG_HOME", ".config") / "mirelo"; }

}  // namespace mirelo::platform
