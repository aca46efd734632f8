// The output commit: verified temporary file, name claiming under each policy, and nothing left behind.
#include "PipelineFixtures.h"
#include "mirelo/codecs/ImageCodec.h"
#include "mirelo/core/ProcessingError.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

#include "mirelo/core/Uuid.h"
#include "mirelo/platform/FileDescriptor.h"
#include "mirelo/platform/Utf8.h"

namespace mirelo {
namespace {

using namespace pipelinetest;
using testing::TempDir;

struct CollisionCase {
    const char* name;
    std::vector<std::string> existing;
    bool overwrite;
    CollisionPolicy collision;
    std::optional<std::string> committedAs;
};

TEST(Commit, ClaimsTheNameThePolicyAllows) {
    const fixtures::Bytes jpeg = quadrantJPEG(8, 8);
    const std::vector<CollisionCase> cases{
        {"free name", {}, false, CollisionPolicy::keepBoth, "a.jpg"},
        {"taken, keep both", {"a.jpg"}, false, CollisionPolicy::keepBoth, "a_1.jpg"},
        {"two taken", {"a.jpg", "a_1.jpg"}, false, CollisionPolicy::keepBoth, "a_2.jpg"},
        {"gap is filled", {"a.jpg", "a_2.jpg"}, false, CollisionPolicy::keepBoth, "a_1.jpg"},
        {"taken, skip", {"a.jpg"}, false, CollisionPolicy::skip, std::nullopt},
        {"overwrite replaces", {"a.jpg"}, true, CollisionPolicy::skip, "a.jpg"},
        {"taken by a folder", {"a.jpg/"}, false, CollisionPolicy::keepBoth, "a_1.jpg"},
    };
    for (const CollisionCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        for (const std::string& name : c.existing) {
            if (name.ends_with("/")) std::filesystem::create_directory(dir / name.substr(0, name.size() - 1));
            else dir.write(name, "old");
        }
        const CancellationFlag flag;
        // The caller hears of the verified temporary file before any rename, and it is the file that gets the name.
        std::optional<ImageProcessor::PendingCommit> told;
        const auto url = ImageProcessor::commit(jpeg, dir / "a.jpg", ImageFormat::jpeg, c.overwrite, c.collision, flag,
                                                [&](const ImageProcessor::PendingCommit& pending) {
                                                    EXPECT_EQ(testing::readFile(pending.temporary), jpeg);
                                                    told = pending;
                                                });
        ASSERT_TRUE(told);
        EXPECT_EQ(told->destination, dir / "a.jpg");
        EXPECT_EQ(told->bytes, static_cast<std::int64_t>(jpeg.size()));
        if (url) {
            struct stat facts {};
            ASSERT_EQ(::stat(url->c_str(), &facts), 0);
            EXPECT_EQ(static_cast<std::uint64_t>(facts.st_ino), told->inode);
            EXPECT_EQ(static_cast<std::uint64_t>(facts.st_dev), told->device);
        }
        if (!c.committedAs) {
            EXPECT_FALSE(url);
            EXPECT_EQ(testing::readText(dir / "a.jpg"), "old");
        } else {
            ASSERT_TRUE(url);
            EXPECT_EQ(*url, dir / *c.committedAs);
            EXPECT_EQ(testing::readFile(*url), jpeg);
        }
        // Names that existed keep their content unless overwrite replaced them.
        for (const std::string& name : c.existing)
            if (!name.ends_with("/") && !(c.overwrite && name == "a.jpg")) {
                EXPECT_EQ(testing::readText(dir / name), "old");
            }
        EXPECT_TRUE(leftoverTemporaries(dir.path()).empty());
    }
}

TEST(Commit, BytesThatDoNotVerifyNeverReachTheFolder) {
    const fixtures::Bytes jpeg = quadrantJPEG(16, 16);
    const fixtures::Bytes png = fixtures::png(4, 4, [](int, int) { return fixtures::RGBA{1, 2, 3, 255}; });
    struct Case {
        const char* name;
        fixtures::Bytes bytes;
        ImageFormat claimed;
        bool invalidOutput;  // otherwise the decoder's own error
    };
    const std::vector<Case> cases{
        {"PNG claiming to be WebP", png, ImageFormat::webp, true},
        {"JPEG claiming to be PNG", jpeg, ImageFormat::png, true},
        {"truncated JPEG", fixtures::Bytes(jpeg.begin(), jpeg.begin() + 40), ImageFormat::jpeg, false},
        {"nothing", {}, ImageFormat::jpeg, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const CancellationFlag flag;
        try {
            ImageProcessor::commit(c.bytes, dir / "out.x", c.claimed, false, CollisionPolicy::keepBoth, flag);
            ADD_FAILURE() << "committed";
        } catch (const ProcessingError& error) {
            EXPECT_TRUE(c.invalidOutput);
            EXPECT_EQ(error.code(), "invalid_output");
        } catch (const CodecError&) {
            EXPECT_FALSE(c.invalidOutput);
        }
        EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
    }
}

// JPEG, AVIF and JPEG XL outputs are checked by decoding without making pixels: a whole file still
// commits, a file cut inside its coded data is still refused with the decoder's error, and a file of
// another format is still refused as invalid output.
TEST(Commit, DecodesEveryCodedSampleOfJPEGAndAVIFAndJPEGXL) {
    const fixtures::Bytes noisyJPEG = fixtures::jpeg(96, 64, [](int x, int y) {
        const auto v = static_cast<std::uint8_t>((x * 37 + y * 101 + x * y * 13) % 251);
        return fixtures::RGBA{v, static_cast<std::uint8_t>(255 - v), static_cast<std::uint8_t>(v / 2), 255};
    });
    const DecodedImage image = ImageCodec::decode(noisyJPEG);
    const fixtures::Bytes avif = ImageCodec::encode(image, ImageFormat::avif, Quality::balanced, false, "");
    const fixtures::Bytes jxl = ImageCodec::encode(image, ImageFormat::jxl, Quality::balanced, false, "");
    const auto cut = [](const fixtures::Bytes& bytes, double share) {
        return fixtures::Bytes(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(bytes.size() * share));
    };
    // A wrong Huffman code is a warning that every JPEG decoder here reads past, so it still commits.
    fixtures::Bytes garbledScan = noisyJPEG;
    garbledScan[garbledScan.size() - 40] ^= 0x5A;
    struct Case {
        const char* name;
        fixtures::Bytes bytes;
        ImageFormat claimed;
        enum { commits, decoderError, invalidOutput } outcome;
    };
    const std::vector<Case> cases{
        {"whole JPEG", noisyJPEG, ImageFormat::jpeg, Case::commits},
        {"whole AVIF", avif, ImageFormat::avif, Case::commits},
        {"whole JPEG XL", jxl, ImageFormat::jxl, Case::commits},
        {"JPEG garbled inside its scan", garbledScan, ImageFormat::jpeg, Case::commits},
        {"JPEG cut inside its scan", cut(noisyJPEG, 0.7), ImageFormat::jpeg, Case::decoderError},
        {"JPEG without its end marker", cut(noisyJPEG, 0.999), ImageFormat::jpeg, Case::decoderError},
        {"AVIF cut inside its coded data", cut(avif, 0.8), ImageFormat::avif, Case::decoderError},
        {"JPEG XL cut inside its codestream", cut(jxl, 0.8), ImageFormat::jxl, Case::decoderError},
        {"AVIF claiming to be JPEG XL", avif, ImageFormat::jxl, Case::invalidOutput},
        {"JPEG XL claiming to be JPEG", jxl, ImageFormat::jpeg, Case::invalidOutput},
        {"JPEG claiming to be AVIF", noisyJPEG, ImageFormat::avif, Case::invalidOutput},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const CancellationFlag flag;
        try {
            const auto url =
                ImageProcessor::commit(c.bytes, dir / "out.x", c.claimed, false, CollisionPolicy::keepBoth, flag);
            EXPECT_EQ(c.outcome, Case::commits);
            EXPECT_TRUE(url && testing::readFile(*url) == c.bytes);
            continue;
        } catch (const ProcessingError& error) {
            EXPECT_EQ(c.outcome, Case::invalidOutput);
            EXPECT_EQ(error.code(), "invalid_output");
        } catch (const CodecError&) {
            EXPECT_EQ(c.outcome, Case::decoderError);
        }
        EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
    }
}

TEST(Commit, CancelledFlagWinsAfterVerificationAndLeavesNothing) {
    TempDir dir;
    CancellationFlag flag;
    flag.cancel();
    for (bool overwrite : {false, true})
        EXPECT_THROW(ImageProcessor::commit(quadrantJPEG(8, 8), dir / "a.jpg", ImageFormat::jpeg, overwrite,
                                            CollisionPolicy::keepBoth, flag),
                     CancellationError);
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

TEST(Commit, UnusableFoldersFailAtTheTemporaryFile) {
    TempDir dir;
    const CancellationFlag flag;
    const fixtures::Bytes jpeg = quadrantJPEG(8, 8);
    // Missing folder, and a "folder" that is a file.
    dir.write("file", "x");
    for (const auto& folder : {dir / "missing", dir / "file"})
        EXPECT_THROW(ImageProcessor::commit(jpeg, folder / "a.jpg", ImageFormat::jpeg, false, CollisionPolicy::keepBoth, flag),
                     std::system_error);
    if (::geteuid() != 0) {
        // A read-only folder (root writes anywhere, so only checked as an ordinary user).
        std::filesystem::create_directory(dir / "locked");
        std::filesystem::permissions(dir / "locked", std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
        EXPECT_THROW(ImageProcessor::commit(jpeg, dir / "locked" / "a.jpg", ImageFormat::jpeg, false,
                                            CollisionPolicy::keepBoth, flag),
                     std::system_error);
        EXPECT_TRUE(std::filesystem::is_empty(dir / "locked"));
    }
}

TEST(Commit, ConcurrentCommitsToOneNameNeverShareIt) {
    TempDir dir;
    const fixtures::Bytes jpeg = quadrantJPEG(8, 8);
    constexpr int writers = 6;
    std::vector<std::optional<std::filesystem::path>> urls(writers);
    std::vector<std::thread> threads;
    for (int i = 0; i < writers; ++i)
        threads.emplace_back([&, i] {
            const CancellationFlag flag;
            urls[i] = ImageProcessor::commit(jpeg, dir / "a.jpg", ImageFormat::jpeg, false, CollisionPolicy::keepBoth, flag);
        });
    for (auto& thread : threads) thread.join();
    std::set<std::filesystem::path> distinct;
    for (const auto& url : urls) {
        ASSERT_TRUE(url);
        distinct.insert(*url);
    }
    EXPECT_EQ(distinct.size(), static_cast<std::size_t>(writers));
    EXPECT_EQ(fileNames(dir.path()).size(), static_cast<std::size_t>(writers));
}

// A source whose name fills the file system's limit still gets its numbered names: the stem loses its end,
// never inside a character, and the name stays within the limit.
TEST(Commit, NumberedNamesOfALongestNameStayWithinTheLimit) {
    const fixtures::Bytes jpeg = quadrantJPEG(8, 8);
    TempDir dir;
    const auto limit = static_cast<std::size_t>(::pathconf(dir.path().c_str(), _PC_NAME_MAX));
    ASSERT_GT(limit, 20u);
    // Three-byte characters, so a cut by byte count alone would split one.
    std::string stem;
    while (stem.size() + 3 + 5 <= limit) stem += "\xE6\xB0\xB4";
    stem += "a";  // the name is now limit - 2 .. limit bytes long
    const std::string name = stem + ".jpg";
    ASSERT_LE(name.size(), limit);
    const CancellationFlag flag;
    std::set<std::string> names;
    for (int round = 0; round < 12; ++round) {
        SCOPED_TRACE(round);
        const auto url = ImageProcessor::commit(jpeg, dir / name, ImageFormat::jpeg, false, CollisionPolicy::keepBoth, flag);
        ASSERT_TRUE(url);
        const std::string committed = url->filename().string();
        EXPECT_LE(committed.size(), limit);
        EXPECT_TRUE(utf8::isValid(committed)) << committed;
        EXPECT_TRUE(committed.ends_with(round == 0 ? std::string(".jpg") : "_" + std::to_string(round) + ".jpg"));
        EXPECT_TRUE(names.insert(committed).second);
        EXPECT_EQ(testing::readFile(*url), jpeg);
    }
}

// A temporary file that a killed run left behind goes at the next commit into its folder; one that a live
// process holds stays, and so do names that only look like ours.
TEST(Commit, StaleTemporaryFilesOfKilledRunsAreRemoved) {
    TempDir dir;
    const std::string stale = ".mirelo-" + Uuid::random().string() + ".tmp";
    const std::string live = ".mirelo-" + Uuid::random().string() + ".tmp";
    const std::string other = ".mirelo-notes.tmp";
    // A run killed while it wrote: its process is gone, and so is its lock.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const int fd = ::open((dir / stale).c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
        ::flock(fd, LOCK_EX);
        ::raise(SIGKILL);
        ::_exit(1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    ASSERT_TRUE(std::filesystem::exists(dir / stale));
    // A run still writing holds its file locked.
    dir.write(live, "partial");
    platform::FileDescriptor holder(::open((dir / live).c_str(), O_RDONLY));
    ASSERT_EQ(::flock(holder.get(), LOCK_EX), 0);
    dir.write(other, "not ours");

    const CancellationFlag flag;
    ASSERT_TRUE(ImageProcessor::commit(quadrantJPEG(8, 8), dir / "a.jpg", ImageFormat::jpeg, false,
                                       CollisionPolicy::keepBoth, flag));
    EXPECT_FALSE(std::filesystem::exists(dir / stale));
    EXPECT_EQ(testing::readText(dir / live), "partial");
    EXPECT_EQ(testing::readText(dir / other), "not ours");
    EXPECT_EQ(fileNames(dir.path()), (std::vector<std::string>{live, other, "a.jpg"}));
}

}  // namespace
}  // namespace mirelo
