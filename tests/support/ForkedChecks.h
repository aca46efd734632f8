// Checks run in forked children: several side by side, or one as an unprivileged user (so permission
// tests still bind when the suite runs as root).
#pragma once

#include <filesystem>
#include <functional>
#include <vector>

namespace mirelo::testing {

// Forks one child per body, all started before any is waited for. A child exits 0 when its body returns
// true and 1 when it returns false or throws. Returns true when every child exited 0.
bool runConcurrently(const std::vector<std::function<bool()>>& bodies);

// Runs `check` in a forked child, as the user and group 65534 ("nobody") when this process is root
// (root reads and writes every folder), otherwise as this user. Gives the verdict: 1 passed, 0 failed
// (false, an exception or a crash), -1 privileges could not be dropped.
int asUnprivileged(const std::function<bool()>& check);

// When this process is root, hands `tree` (and everything in it) to 65534 so a check run through
// asUnprivileged can reach it; otherwise does nothing. Permissions are kept as they are.
void giveToUnprivileged(const std::filesystem::path& tree);

}  // namespace mirelo::testing
