// Finding, swapping and restarting a user-owned installation.
#include "mirelo/update/Installation.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QProcess>
#include <QStringList>

namespace mirelo::update {
namespace {

bool ownedAndWritable(const std::filesystem::path& folder) {
    struct stat info {};
    if (::stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return false;
    return info.st_uid == ::geteuid() && ::access(folder.c_str(), W_OK | X_OK) == 0;
}

bool isExecutableFile(const std::filesystem::path& file) {
    struct stat info {};
    return ::lstat(file.c_str(), &info) == 0 && S_ISREG(info.st_mode) && (info.st_mode & S_IXUSR);
}

}  // namespace

std::optional<Installation> installationOf(const std::filesystem::path& program) {
    std::error_code error;
    const auto real = std::filesystem::canonical(program, error);
    if (error || real.parent_path().filename() != "bin") return std::nullopt;
    Installation installation{real.parent_path().parent_path(), {}};
    if (!isExecutableFile(installation.launcher())) return std::nullopt;
    return installation;
}

bool canReplace(const Installation& installation) {
    return ownedAndWritable(installation.root) && ownedAndWritable(installation.root.parent_path());
}

PrivateFolder::PrivateFolder(const std::filesystem::path& besideFolder) {
    std::string pattern = (besideFolder / ".mirelo-update-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) {
        throw std::filesystem::filesystem_error("cannot make a private folder", besideFolder,
                                                std::error_code(errno, std::generic_category()));
    }
    path_ = pattern;  // mkdtemp makes it 0700
}

PrivateFolder::~PrivateFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

bool looksLikeInstallation(const std::filesystem::path& staged) {
    return isExecutableFile(staged / Installation::launcherName);
}

std::optional<std::string> replaceInstallation(const Installation& installation, const std::filesystem::path& staged) {
    if (!looksLikeInstallation(staged)) return std::string("the update holds no launcher");
    // The staged copy was made owner-only; the installation is as readable as the one it replaces.
    struct stat old {};
    if (::stat(installation.root.c_str(), &old) == 0) ::chmod(staged.c_str(), old.st_mode & 07777);
    if (::renameat2(AT_FDCWD, staged.c_str(), AT_FDCWD, installation.root.c_str(), RENAME_EXCHANGE) != 0) {
        return std::string("cannot swap in the new version: ") + std::strerror(errno);
    }
    // `staged` now holds the old installation; it goes with the private folder.
    return std::nullopt;
}

bool relaunch(const Installation& installation) {
    QStringList arguments;
    for (const auto& argument : installation.relaunchArguments) arguments << QString::fromStdString(argument);
    return QProcess::startDetached(QString::fromStdString(installation.launcher().string()), arguments,
                                   QString::fromStdString(installation.root.string()));
}

}  // namespace mirelo::update
