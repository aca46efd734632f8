// SIGINT and SIGTERM in the middle of a run cancel it: the report still comes, with status 1.
#include <signal.h>

#include <chrono>
#include <thread>

#include "CliFixture.h"

namespace mirelo::testing {
namespace {

namespace fs = std::filesystem;
using Cancellation = CliTest;

bool holdsVisibleFile(const fs::path& folder) {
    std::error_code error;
    for (const auto& item : fs::directory_iterator(folder, error))
        if (item.path().filename().string().front() != '.') return true;
    return false;
}

void interruptMidRun(const UserHome& user, const fs::path& workingDirectory, const std::vector<std::string>& arguments,
                     const fs::path& outputs, int number) {
    ChildProcess child(mireloExecutable(), arguments, user, workingDirectory);
    // Wait (bounded) for the first committed output, so the signal lands while files remain.
    for (int i = 0; i < 60000 && !holdsVisibleFile(outputs); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    child.signal(number);
    const auto result = child.wait();
    EXPECT_EQ(result.signal, 0);
    EXPECT_EQ(result.status, 1);
    const auto reported = lines(result.out);
    ASSERT_EQ(reported.size(), 40u) << result.out << result.err;
    EXPECT_TRUE(reported.front().starts_with("completed\t"));
    EXPECT_TRUE(reported.back().starts_with("cancelled\t"));
    EXPECT_TRUE(reported.back().ends_with(".png\t"));
    // Once one file is cancelled, every later one is too.
    bool cancelledSeen = false;
    for (const auto& line : reported) {
        if (cancelledSeen) EXPECT_TRUE(line.starts_with("cancelled\t")) << line;
        cancelledSeen = cancelledSeen || line.starts_with("cancelled\t");
    }
}

TEST_F(Cancellation, InterruptOrTerminateMarksTheRemainingFilesCancelled) {
    std::vector<std::string> arguments{"process", "--format", "avif", "--output-dir", path("out")};
    for (int i = 0; i < 40; ++i) {
        const auto file = temp / ("in/photo-" + std::to_string(100 + i) + ".png");
        writePNG(file, 256, 256, i);
        arguments.push_back(file.string());
    }
    interruptMidRun(user, temp.path(), arguments, temp / "out", SIGINT);
    arguments[4] = path("out2");
    interruptMidRun(user, temp.path(), arguments, temp / "out2", SIGTERM);
}

}  // namespace
}  // namespace mirelo::testing
