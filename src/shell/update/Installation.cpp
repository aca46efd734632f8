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

#include "mirelo/platform/FileDescriptor.h"

namespace mirelo::update {
namespace {

// Finds the folder a program was installed in, tests whether the current user may replace it, and
// trades it for a staged copy in a single rename. The result of installationOf feeds canReplace,
// replaceInstallation and relaunch. The staged copy must be on the installation's filesystem,
// because renameat2 cannot cross filesystems. After the trade the staged path holds the old
// installation.
bool ownedAndWritable(const std::filesystem::path& folder) {
    struct stat info {};
    if (::stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return false;
    return info.st_uid == ::geteuid() && ::access(folder.c_str(), W_OK | X_OK) == 0;
}

// lstat does not follow a link, so a symbolic link to an executable is refused here.
bool isExecutableFile(const std::filesystem::path& file) {
    struct stat info {};
    return ::lstat(file.c_str(), &info) == 0 && S_ISREG(info.st_mode) && (info.st_mode & S_IXUSR);
}

}  // namespace

std::optional<Installation> installationOf(const std::filesystem::path& program) {
    std::error_code error;
    // canonical resolves links and fails if the path does not exist. A link to
    // /home/u/app/bin/tool therefore yields the root /home/u/app.
    const auto real = std::filesystem::canonical(program, error);
    if (error || real.parent_path().filename() != "bin") return std::nullopt;
    Installation installation{real.parent_path().parent_path(), {}};
    if (!isExecutableFile(installation.launcher())) return std::nullopt;
    return installation;
}

// The parent must be writable because the exchange changes its entries, and the root because
// moving a folder to another parent rewrites its ".." entry.
bool canReplace(const Installation& installation) {
    return ownedAndWritable(installation.root) && ownedAndWritable(installation.root.parent_path());
}

PrivateFolder::PrivateFolder(const std::filesystem::path& besideFolder) {
    std::string pattern = (besideFolder / ".mirelo-update-XXXXXX").string();
    // mkdtemp overwrites the six X characters in place, so pattern holds the real name afterwards.
    if (!::mkdtemp(pattern.data())) {
        throw std::filesystem::filesystem_error("cannot make a private folder", besideFolder,
                                                std::error_code(errno, std::generic_category()));
    }
    path_ = pattern;  // mkdtemp makes it 0700
}

PrivateFolder::~PrivateFolder() {
    std::error_code ignored;
    // The overload with an error code keeps a failed removal from throwing out of the destructor.
    std::filesystem::remove_all(path_, ignored);
}

bool looksLikeInstallation(const std::filesystem::path& staged) {
    return isExecutableFile(staged / Installation::launcherName);
}

std::optional<std::string> installedBuild(const std::filesystem::path& root) {
    const auto file = root / Installation::buildFileName;
    // O_NOFOLLOW refuses a link as the last path element, and O_NONBLOCK keeps a named pipe from
    // blocking the open before fstat can reject it.
    const platform::FileDescriptor fd(::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!fd.valid()) return std::nullopt;
    struct stat info {};
    // One byte more than the 64 accepted: a read that fills the buffer means the file is too long.
    std::string text(65, '\0');
    ssize_t got = -1;
    if (::fstat(fd.get(), &info) == 0 && S_ISREG(info.st_mode)) got = ::read(fd.get(), text.data(), text.size());
    if (got <= 0 || static_cast<std::size_t>(got) == text.size()) return std::nullopt;
    text.resize(static_cast<std::size_t>(got));
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    // "120\n" gives "120", while "120\n121\n" still has an inner line break and is refused.
    if (text.empty() || text.find_first_of("\n\r") != std::string::npos) return std::nullopt;
    return text;
}

std::optional<std::string> replaceInstallation(const Installation& installation, const std::filesystem::path& staged) {
    if (!looksLikeInstallation(staged)) return std::string("the update holds no launcher");
    // The staged copy was made owner-only; the installation is as readable as the one it replaces.
    struct stat old {};
    if (::stat(installation.root.c_str(), &old) == 0) ::chmod(staged.c_str(), old.st_mode & 07777);
    // RENAME_EXCHANGE needs both paths to exist and swaps them atomically, so the root path holds
    // either the old or the new version at every moment.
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
