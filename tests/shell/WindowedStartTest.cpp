// A second windowed start while the first holds the lock: it says so on stderr and exits 0, opening nothing.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "TempDir.h"
#include "mirelo/shell/InstanceLock.h"

namespace mirelo::shell {
namespace {

TEST(WindowedStart, ASecondStartFindsTheLockAndExitsQuietly) {
    mirelo::testing::TempDir folder;
    const auto share = folder / "share";
    auto lock = InstanceLock::acquire(share / "mirelo");
    ASSERT_TRUE(lock);
    const auto errors = folder / "stderr.txt";
    // No display: were the lock missed, the window could not open and the exit code would say so.
    const std::string command = "env -u DISPLAY -u WAYLAND_DISPLAY HOME='" + folder.path().string() +
                                "' XDG_DATA_HOME='" + share.string() +
                                "' QT_QPA_PLATFORM=xcb '" MIRELO_EXECUTABLE "' 2> '" + errors.string() + "'";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    std::stringstream text;
    text << std::ifstream(errors).rdbuf();
    EXPECT_NE(text.str().find("already running"), std::string::npos) << text.str();
}

}  // namespace
}  // namespace mirelo::shell
