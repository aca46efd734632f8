// The inter-process lock: file creation, body results and errors, and exclusion between processes.
#include "mirelo/platform/LocalStateLock.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <stdexcept>
#include <string>
#include <system_error>

#include "ForkedChecks.h"
#include "TempDir.h"

namespace mirelo::platform {
namespace {

using mirelo::testing::TempDir;

TEST(LocalStateLock, CreatesMissingFolderAndAnEmptyPrivateLockFileThatStays) {
    TempDir dir;
    const auto lockFile = dir / "nested/state/ledger.json.lock";
    LocalStateLock lock(lockFile);

    const int result = lock.withLock([] { return 42; });

    EXPECT_EQ(result, 42);
    struct stat info {};
    ASSERT_EQ(::stat(lockFile.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(info.st_size, 0);
}

TEST(LocalStateLock, RethrowsTheBodysErrorAndReleasesTheLock) {
    TempDir dir;
    LocalStateLock lock(dir / "a.lock");

    EXPECT_THROW(lock.withLock([]() -> int { throw std::logic_error("body failed"); }), std::logic_error);
    // A lock still held would make this wait forever; the descriptor was closed on the way out.
    EXPECT_EQ(lock.withLock([] { return std::string("again"); }), "again");
}

TEST(LocalStateLock, ReportsPosixErrorsForAFileThatCannotBeOpened) {
    TempDir dir;
    std::filesystem::create_directory(dir / "taken.lock");
    try {
        LocalStateLock(dir / "taken.lock").withLock([] {});
        FAIL() << "opening a folder as the lock file must fail";
    } catch (const std::system_error& error) {
        EXPECT_EQ(error.code(), std::errc::is_a_directory);
    }
}

TEST(LocalStateLock, ReportsTheFolderErrorWhenTheFolderCannotBeMade) {
    TempDir dir;
    dir.write("file", "x");
    EXPECT_THROW(LocalStateLock(dir / "file/sub/a.lock").withLock([] {}), std::filesystem::filesystem_error);
}

// Each process increments a counter file many times inside the lock; any overlap would lose increments.
TEST(LocalStateLock, ExcludesOtherProcessesForTheWholeBody) {
    TempDir dir;
    const auto counter = dir.write("counter", "0");
    const LocalStateLock lock(dir / "counter.lock");
    constexpr int rounds = 200;
    auto incrementer = [&] {
        for (int i = 0; i < rounds; ++i) {
            lock.withLock([&] {
                int value = 0;
                std::ifstream(counter) >> value;
                std::ofstream(counter, std::ios::trunc) << value + 1;
            });
        }
        return true;
    };

    ASSERT_TRUE(mirelo::testing::runConcurrently({incrementer, incrementer, incrementer}));

    int total = 0;
    std::ifstream(counter) >> total;
    EXPECT_EQ(total, 3 * rounds);
}

}  // namespace
}  // namespace mirelo::platform
