// What a run shows while it goes: each file's line as it ends, and the progress line on a terminal only.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "CliFixture.h"
#include "cli/LiveOutput.h"

namespace mirelo::testing {
namespace {

namespace fs = std::filesystem;
using LiveOutput = CliTest;

// Holds the ledger's inter-process lock, so that a run stops after its first file's line, while it
// waits to record that file's outputs.
class HeldLedgerLock {
public:
    explicit HeldLedgerLock(const fs::path& dataDirectory) {
        fs::create_directories(dataDirectory);
        fd_ = ::open((dataDirectory / "watch-ledger-v1.json.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd_ >= 0) ::flock(fd_, LOCK_EX);
    }
    ~HeldLedgerLock() { release(); }
    void release() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_ = -1;
};

TEST_F(LiveOutput, EachLineAppearsWhenItsFileEndsAndATerminalShowsProgress) {
    const auto first = image("in/a.png", 1);
    const auto second = image("in/b.png", 2);
    const std::vector<std::string> arguments{"process", "--output-dir", path("out"), first.string(), second.string()};
    const std::string firstLine = "completed\t" + first.string() + "\t" + path("out/a.png") + "\n";
    const std::string secondLine = "completed\t" + second.string() + "\t" + path("out/b.png") + "\n";

    HeldLedgerLock lock(user.dataDirectory());
    ChildProcess child(mireloExecutable(), arguments, user, temp.path(), ErrorStream::terminal);
    ASSERT_TRUE(child.readUntil(firstLine));
    // The run has not finished: it waits for the lock to record the first file.
    ASSERT_TRUE(child.readUntil("1 of 2 files done", true));
    EXPECT_TRUE(child.running());
    lock.release();
    const RunResult result = child.wait();
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, firstLine + secondLine);

    // Drawn in place, naming the file in hand, and erased at the end.
    EXPECT_NE(result.err.find("\r\x1b[K0 of 2 files done, 0 bytes saved \u00b7 a.png"), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("\r\x1b[K1 of 2 files done, "), std::string::npos);
    EXPECT_NE(result.err.find(" \u00b7 b.png"), std::string::npos);
    EXPECT_NE(result.err.find("\r\x1b[K2 of 2 files done, "), std::string::npos);
    EXPECT_TRUE(result.err.ends_with("\r\x1b[K")) << result.err;
    EXPECT_EQ(result.err.find('\n'), std::string::npos);
}

TEST_F(LiveOutput, NothingExtraWhenStandardErrorIsNoTerminalAndJsonStaysOneReport) {
    const auto input = image("a.png");
    const auto plain = run({"process", "--output-dir", path("out"), input.string()});
    EXPECT_EQ(plain.status, 0);
    EXPECT_EQ(plain.err, "");
    EXPECT_EQ(plain.out, "completed\t" + input.string() + "\t" + path("out/a.png") + "\n");

    ChildProcess json(mireloExecutable(), {"process", "--json", "--output-dir", path("json"), input.string()}, user, temp.path(),
                      ErrorStream::terminal);
    const RunResult report = json.wait();
    EXPECT_EQ(report.status, 0);
    EXPECT_EQ(lines(report.out).size(), 1u);
    EXPECT_TRUE(report.out.starts_with("{\"schemaVersion\":1,"));
    EXPECT_TRUE(report.err.ends_with("\r\x1b[K"));
}

TEST(ProgressText, CountsSizesAndFitsTheTerminal) {
    using namespace mirelo::automation::cli;
    const std::vector<std::pair<std::int64_t, std::string>> sizes{
        {0, "0 bytes"},       {999, "999 bytes"},    {1000, "1.0 kB"},  {1'450'000, "1.4 MB"},
        {123'456'789, "123 MB"}, {999'999, "1.0 MB"}, {-2'500, "-2.5 kB"}, {7'200'000'000, "7.2 GB"}};
    for (const auto& [bytes, text] : sizes) EXPECT_EQ(byteCountText(bytes), text) << bytes;

    EXPECT_EQ(progressText(3, 500, 12'400'000, "photo.jpg"), "3 of 500 files done, 12.4 MB saved \u00b7 photo.jpg");
    EXPECT_EQ(progressText(500, 500, 0, ""), "500 of 500 files done, 0 bytes saved");
    // Cut by characters, never inside a multi-byte one.
    EXPECT_EQ(fitToColumns("caf\u00e9 au lait", 6), "caf\u00e9 \u2026");
    EXPECT_EQ(fitToColumns("short", 5), "short");
    EXPECT_EQ(fitToColumns("anything", 0), "");
}

}  // namespace
}  // namespace mirelo::testing
