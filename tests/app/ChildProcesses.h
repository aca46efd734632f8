// Runs bodies of a test in forked child processes at the same time and collects their exit states.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <exception>
#include <functional>
#include <vector>

namespace mirelo::testing {

// Forks one child per body, all started before any is waited for. A child exits 0 when its body returns
// true and 1 when it returns false or throws. Returns true when every child exited 0.
inline bool runConcurrently(const std::vector<std::function<bool()>>& bodies) {
    std::vector<pid_t> children;
    for (const auto& body : bodies) {
        const pid_t pid = ::fork();
        if (pid < 0) break;
        if (pid == 0) {
            bool ok = false;
            try {
                ok = body();
            } catch (...) {
                ok = false;
            }
            ::_exit(ok ? 0 : 1);
        }
        children.push_back(pid);
    }
    bool allSucceeded = children.size() == bodies.size();
    for (const pid_t child : children) {
        int status = 0;
        while (::waitpid(child, &status, 0) < 0) {
        }
        allSucceeded = allSucceeded && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
    return allSucceeded;
}

}  // namespace mirelo::testing
