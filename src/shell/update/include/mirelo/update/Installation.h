// A user-owned installation of the program, and replacing it as a whole.
//
// The layout the update archive unpacks to, and the running program is found in:
//   <root>/mirelo          the launcher the desktop entry starts (an executable)
//   <root>/bin/mirelo      the program
//   <root>/share/mirelo/   texts and icons
//   <root>/share/mirelo/build   the build number of this installation, one line
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace mirelo::update {

struct Installation {
    std::filesystem::path root;
    std::vector<std::string> relaunchArguments;

    std::filesystem::path launcher() const { return root / launcherName; }
    static constexpr const char* launcherName = "mirelo";
    static constexpr const char* buildFileName = "share/mirelo/build";
};

// The installation the executable at `program` belongs to, when it is laid out as above; no value
// for a program installed by a system package (for example /usr/bin/mirelo).
std::optional<Installation> installationOf(const std::filesystem::path& program);

// True when this user owns the installation folder and may write it and the folder that holds it, so
// the installation can be swapped for a new one.
bool canReplace(const Installation& installation);

// A folder only this user can enter (0700), beside the installation so that a rename can swap the two.
// Removed with everything in it when the object goes.
class PrivateFolder {
public:
    // Throws std::filesystem::filesystem_error.
    explicit PrivateFolder(const std::filesystem::path& besideFolder);
    ~PrivateFolder();
    PrivateFolder(const PrivateFolder&) = delete;
    PrivateFolder& operator=(const PrivateFolder&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// True when `staged` has the launcher as an executable regular file.
bool looksLikeInstallation(const std::filesystem::path& staged);

// The build number the installation at `root` declares of itself, or none when it has no such file (a
// regular file of at most a line, not a link).
std::optional<std::string> installedBuild(const std::filesystem::path& root);

// Swaps `staged` into the place of `installation.root` in one rename, then removes the old copy.
// No value on success, the reason otherwise (the installation is then as it was).
std::optional<std::string> replaceInstallation(const Installation& installation, const std::filesystem::path& staged);

// Starts the installation's launcher with its arguments as an argument vector (no shell).
bool relaunch(const Installation& installation);

}  // namespace mirelo::update
