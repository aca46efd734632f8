// Forked children that run one check each, optionally after dropping root.
#include "ForkedChecks.h"

#include <sys/wait.h>
#include <unistd.h>

namespace mirelo::testing {
namespace {

constexpr uid_t nobody = 65534;
// The exit code of a child that could not drop root.
constexpr int cannotDropPrivileges = 2;

// Starts a child that runs `body` and exits 0 when it returns true, 1 otherwise; -1 when fork failed.
pid_t forkBody(const std::function<bool()>& body, bool unprivileged) {
    const pid_t pid = ::fork();
    if (pid != 0) return pid;
    if (unprivileged && ::geteuid() == 0 && (::setgid(nobody) != 0 || ::setuid(nobody) != 0))
        ::_exit(cannotDropPrivileges);
    bool ok = false;
    try {
        ok = body();
    } catch (...) {
        ok = false;
    }
    ::_exit(ok ? 0 : 1);
}

// The child's exit code, or -1 when it did not exit normally.
int reap(pid_t child) {
    int status = 0;
    while (::waitpid(child, &status, 0) < 0) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

bool runConcurrently(const std::vector<std::function<bool()>>& bodies) {
    std::vector<pid_t> children;
    for (const auto& body : bodies) {
        const pid_t pid = forkBody(body, false);
        if (pid < 0) break;
        children.push_back(pid);
    }
    bool allSucceeded = children.size() == bodies.size();
    for (const pid_t child : children) allSucceeded = reap(child) == 0 && allSucceeded;
    return allSucceeded;
}

int asUnprivileged(const std::function<bool()>& check) {
    const pid_t child = forkBody(check, true);
    if (child < 0) return 0;
    const int code = reap(child);
    return code == 0 ? 1 : code == cannotDropPrivileges ? -1 : 0;
}

void giveToUnprivileged(const std::filesystem::path& tree) {
    if (::geteuid() != 0) return;
    std::error_code error;
    ::lchown(tree.c_str(), nobody, nobody);
    for (auto it = std::filesystem::recursive_directory_iterator(tree, error);
         !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error))
        ::lchown(it->path().c_str(), nobody, nobody);
}

}  // namespace mirelo::testing
