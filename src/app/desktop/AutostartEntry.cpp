// The XDG autostart entry: Exec= quoting, its place and its atomic write.
#include "mirelo/app/AutostartEntry.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <system_error>

#include "mirelo/platform/AtomicFile.h"

namespace mirelo::app {

namespace fs = std::filesystem;

// Escapes twice because two layers are undone on reading: the string value first, then the quoted
// argument. For a$b the first pass gives "a\$b" and the second "a\\$b"; a single backslash ends up
// as four. A percent sign is doubled so that it is not taken for a field code.
std::string desktopExecArgument(std::string_view argument) {
    std::string quoted = "\"";
    for (char c : argument) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
        if (c == '%') quoted += '%';
        quoted += c;
    }
    quoted += '"';
    std::string value;
    for (char c : quoted) {
        if (c == '\\') value += '\\';
        value += c;
    }
    return value;
}

std::string autostartEntryText(const fs::path& executable) {
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=Mirelo\n"
           "Exec=" +
           desktopExecArgument(executable.string()) +
           "\n"
           "Terminal=false\n"
           "X-GNOME-Autostart-enabled=true\n";
}

fs::path autostartEntryPath() {
    fs::path config;
    // A relative value is ignored, and so is an empty one, because an empty path is not absolute;
    // both fall through to HOME.
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && fs::path(xdg).is_absolute()) {
        config = xdg;
    } else if (const char* home = std::getenv("HOME")) {
        config = fs::path(home) / ".config";
    }
    return config / "autostart" / "mirelo.desktop";
}

void setAutostartEntry(const fs::path& entry, bool enabled, const fs::path& executable) {
    if (!enabled) {
        // Removing an entry that does not exist is no error, so switching off twice is fine; other
        // failures throw.
        fs::remove(entry);
        return;
    }
    // The atomic write needs its folder to exist; an existing one is left as it is.
    fs::create_directories(entry.parent_path());
    platform::writeFileAtomically(entry, autostartEntryText(executable));
    // The umask may have taken read access from others; the entry is meant to be world-readable.
    if (::chmod(entry.c_str(), 0644) != 0)
        throw fs::filesystem_error("chmod", entry, std::error_code(errno, std::generic_category()));
}

bool autostartEntryPresent(const fs::path& entry) {
    // The error_code form makes a missing or unreachable entry a plain false instead of an
    // exception.
    std::error_code error;
    return fs::is_regular_file(entry, error);
}

}  // namespace mirelo::app
