// Running a check as an unprivileged user, so permission tests still bind when the suite runs as root.
#pragma once

#include <filesystem>
#include <functional>

namespace mirelo::testing {

// Runs `check` in a forked child, as the user and group 65534 ("nobody") when this process is root
// (root reads and writes every folder), otherwise as this user. Gives the verdict: 1 passed, 0 failed
// (false, an exception or a crash), -1 privileges could not be dropped.
int asUnprivileged(const std::function<bool()>& check);

// When this process is root, hands `tree` (and everything in it) to 65534 so a check run through
// asUnprivileged can reach it; otherwise does nothing. Permissions are kept as they are.
void giveToUnprivileged(const std::filesystem::path& tree);

}  // namespace mirelo::testing
