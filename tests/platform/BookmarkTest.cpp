// The Linux bookmark blob and file attributes.
#include "mirelo/platform/Bookmark.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include "TempDir.h"
#include "mirelo/platform/FileStat.h"

namespace mirelo::platform {
namespace {

namespace fs = std::filesystem;

TEST(BookmarkTest, ResolvesToTheCanonicalPath) {
    testing::TempDir dir;
    fs::create_directories(dir / "a" / "b");
    // The bookmark is made through this link, so the resolved path must be the real a/b and not
    // link/b.
    fs::create_directory_symlink(dir / "a", dir / "link");
    auto bookmark = makeBookmark(dir / "link" / "b");
    ResolvedBookmark resolved = resolveBookmark(bookmark);
    EXPECT_EQ(resolved.path, fs::canonical(dir / "a" / "b"));
    EXPECT_FALSE(resolved.stale);
    EXPECT_TRUE(startAccessing(resolved.path));
    stopAccessing(resolved.path);
    ScopedAccess access(resolved.path);
    // Files can be bookmarked too.
    auto file = dir.write("a/f.png", "x");
    EXPECT_EQ(resolveBookmark(makeBookmark(file)).path, fs::canonical(file));
}

TEST(BookmarkTest, StaleWhenThePathNamesAnotherItem) {
    testing::TempDir dir;
    fs::create_directory(dir / "x");
    auto bookmark = makeBookmark(dir / "x");
    // The original folder lives on as y, and a new one takes the name x. The path still exists, so
    // only a check of the item's identity can tell the difference.
    fs::rename(dir / "x", dir / "y");
    fs::create_directory(dir / "x");
    EXPECT_TRUE(resolveBookmark(bookmark).stale);
    fs::remove(dir / "x");
    // Now x leads to the original folder again, but through a link. That is stale too: reaching
    // the same item is not enough when the path itself has changed.
    fs::create_directory_symlink(dir / "y", dir / "x");
    EXPECT_TRUE(resolveBookmark(bookmark).stale);
    fs::remove(dir / "x");
    try {
        // With nothing at the path there is no item to return, so this is an error and not a stale
        // result.
        resolveBookmark(bookmark);
        ADD_FAILURE();
    } catch (const fs::filesystem_error& error) {
        EXPECT_EQ(error.code(), std::errc::no_such_file_or_directory);
    }
    EXPECT_THROW(makeBookmark(dir / "missing"), fs::filesystem_error);
}

TEST(BookmarkTest, DamagedBytes) {
    testing::TempDir dir;
    auto good = makeBookmark(dir.path());
    EXPECT_THROW(resolveBookmark({}), BookmarkError);
    auto truncated = good;
    // One byte too few and one too many are both refused, so the length must match exactly.
    truncated.pop_back();
    EXPECT_THROW(resolveBookmark(truncated), BookmarkError);
    auto longer = good;
    longer.push_back('x');
    EXPECT_THROW(resolveBookmark(longer), BookmarkError);
    auto version = good;
    version[8] = 2;
    EXPECT_THROW(resolveBookmark(version), BookmarkError);
    auto magic = good;
    magic[0] = 'X';
    EXPECT_THROW(resolveBookmark(magic), BookmarkError);
    // Tries each proper prefix, from zero bytes to one short of the whole, so a cut inside any
    // field must be noticed.
    for (std::size_t cut = 0; cut < good.size(); ++cut)
        EXPECT_THROW(resolveBookmark(std::span(good.data(), cut)), BookmarkError) << cut;
}

TEST(FileStatTest, Attributes) {
    testing::TempDir dir;
    auto file = dir.write("f", "12345");
    // The first entry is the access time and the second the modification time; only the second is
    // checked below.
    timespec times[2] = {{1700000000, 5}, {1700000000, 5}};
    ASSERT_EQ(utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
    FileAttributes a = readFileAttributes(file);
    EXPECT_EQ(a.size, 5u);
    EXPECT_TRUE(a.isRegularFile);
    EXPECT_FALSE(a.isDirectory);
    EXPECT_EQ(a.modified, referenceSeconds(1700000000, 5));
    // Times count from 2001-01-01 UTC, which is 978307200 in Unix seconds. Nanoseconds add
    // forwards even before that point: one second earlier plus half a second is -1 + 0.5 = -0.5.
    EXPECT_EQ(referenceSeconds(978307200, 0), 0.0);
    EXPECT_EQ(referenceSeconds(978307201, 500000000), 1.5);
    EXPECT_EQ(referenceSeconds(978307199, 500000000), -0.5);
    fs::create_symlink(file, dir / "l");
    // The plain reading describes the link itself; the following one describes its target.
    EXPECT_TRUE(readFileAttributes(dir / "l").isSymbolicLink);
    EXPECT_TRUE(readFileAttributesFollowingLinks(dir / "l").isRegularFile);
    EXPECT_TRUE(readFileAttributes(dir.path()).isDirectory);
    EXPECT_THROW(readFileAttributes(dir / "nothing"), fs::filesystem_error);
}

}  // namespace
}  // namespace mirelo::platform
