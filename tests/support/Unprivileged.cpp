// A forked child that drops root before it runs the check.
#include "Unprivileged.h"

#include <sys/wait.h>
#include <unistd.h>

namespace mirelo::testing {
namespace {

// Runs a check in a forked child, which takes this id first when it is root, and turns the child's
// exit code into a verdict. A tree the check must reach is handed to the same id beforehand.
constexpr uid_t nobody = 65534;

}  // namespace

int asUnprivileged(const std::function<bool()>& check) {
    const pid_t child = ::fork();
    if (child == 0) {
        // The group goes first, since after setuid the process may no longer change it. Code 2
        // stays apart from the check's 0 and 1.
        if (::geteuid() == 0 && (::setgid(nobody) != 0 || ::setuid(nobody) != 0)) ::_exit(2);
        bool ok = false;
        try {
            ok = check();
        } catch (...) {
            ok = false;
        }
        ::_exit(ok ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    // A child ended by a signal has no exit code and counts as failed.
    if (!WIFEXITED(status)) return 0;
    const int code = WEXITSTATUS(status);
    return code == 0 ? 1 : code == 2 ? -1 : 0;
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
