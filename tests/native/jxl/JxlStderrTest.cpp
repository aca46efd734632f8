// JPEG XL calls on several threads leave the process's standard error stream alone and usable.
#include "JxlTestFiles.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace mirelo::testing::jxl {
namespace {

// Points descriptor 2 at a file for the test's life, so what reaches it can be read back.
class StderrToFile {
public:
    explicit StderrToFile(std::string path) : path_(std::move(path)) {
        std::fflush(stderr);
        saved_ = ::dup(STDERR_FILENO);
        const int file = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(file, STDERR_FILENO);
        ::close(file);
    }
    ~StderrToFile() {
        std::fflush(stderr);
        ::dup2(saved_, STDERR_FILENO);
        ::close(saved_);
        std::remove(path_.c_str());
    }
    std::string written() const {
        std::fflush(stderr);
        std::ifstream in(path_);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

private:
    std::string path_;
    int saved_ = -1;
};

TEST(JxlStderr, ConcurrentCallsLeaveStandardErrorUsable) {
    EncodeArgs args;
    args.width = 24;
    args.height = 16;
    args.level = 1;
    args.frames = {premultiplied(patternRGBA8(24, 16, false))};
    const Bytes good = encodeRGBA(args);
    ASSERT_FALSE(good.empty());
    const Bytes broken(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(good.size() / 2));

    std::FILE* const stream = stderr;
    // A name of this process only: another test run on the machine must not share the file.
    const StderrToFile capture(::testing::TempDir() + "jxl-stderr-" + std::to_string(::getpid()) + ".txt");
    std::atomic<bool> running{true};
    std::atomic<int> encodes{0};
    std::vector<std::thread> workers;
    for (int t = 0; t < 4; ++t) {
        workers.emplace_back([&] {
            while (running) {
                EXPECT_FALSE(encodeRGBA(args).empty());
                std::uint32_t w = 0, h = 0, frames = 0;
                std::int32_t orientation = 0;
                std::uint8_t* icc = nullptr;
                std::uint8_t* decoded = nullptr;
                std::size_t iccSize = 0, size = 0;
                EXPECT_NE(mirl_jxl_preview(broken.data(), broken.size(), &w, &h, &frames, &orientation, &icc,
                                           &iccSize, &decoded, &size),
                          MIRL_JXL_OK);
                Owned pixels(decoded), profile(icc);
                EXPECT_EQ(pixels.data, nullptr);
                ++encodes;
            }
        });
    }
    // Every line written while the calls run must arrive through the very same stream: each line waits
    // for more calls to have run since the previous one.
    constexpr int lines = 100;
    for (int i = 0; i < lines; ++i) {
        const int seen = encodes;
        while (encodes < seen + 2) std::this_thread::yield();
        EXPECT_EQ(stderr, stream);
        std::fprintf(stderr, "marker %d\n", i);
        std::fflush(stderr);
    }
    running = false;
    for (auto& worker : workers) worker.join();

    EXPECT_EQ(stderr, stream);
    const std::string text = capture.written();
    for (int i = 0; i < lines; ++i) EXPECT_NE(text.find("marker " + std::to_string(i) + "\n"), std::string::npos) << i;
}

}  // namespace
}  // namespace mirelo::testing::jxl
