// The window's instance lock: one holder at a time, free again once the holder lets go.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include "TempDir.h"
#include "mirelo/shell/InstanceLock.h"

namespace mirelo::shell {
namespace {

// Whether another process could take the lock now.
bool anotherProcessTakes(const std::filesystem::path& folder) {
    const pid_t child = ::fork();
    if (child == 0) ::_exit(InstanceLock::acquire(folder) ? 0 : 1);
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST(InstanceLock, OneHolderAtATime) {
    mirelo::testing::TempDir folder;
    const auto data = folder / "data";
    {
        auto lock = InstanceLock::acquire(data);
        ASSERT_TRUE(lock);
        EXPECT_TRUE(std::filesystem::exists(data / InstanceLock::fileName));
        EXPECT_FALSE(anotherProcessTakes(data));
        EXPECT_FALSE(InstanceLock::acquire(data));
    }
    EXPECT_TRUE(anotherProcessTakes(data));
}

}  // namespace
}  // namespace mirelo::shell
