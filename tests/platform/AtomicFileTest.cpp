// Atomic file replacement and whole-file reading.
#include "mirelo/platform/AtomicFile.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include "TempDir.h"

namespace mirelo::platform {
namespace {

namespace fs = std::filesystem;

// Counts direct children only, under whatever name, so a leftover temporary file raises the number
// while the contents of a subfolder do not.
std::size_t entries(const fs::path& folder) {
    std::size_t n = 0;
    for ([[maybe_unused]] auto& e : fs::directory_iterator(folder)) ++n;
    return n;
}

TEST(AtomicFileTest, CreatesAndReplacesWithoutLeftovers) {
    testing::TempDir dir;
    auto file = dir / "doc.json";
    writeFileAtomically(file, std::string_view("first"));
    EXPECT_EQ(testing::readText(file), "first");
    struct stat before {};
    ::stat(file.c_str(), &before);
    writeFileAtomically(file, std::string_view("second, longer"));
    EXPECT_EQ(readTextFile(file), "second, longer");
    struct stat after {};
    ::stat(file.c_str(), &after);
    // A new file took the old one's place (never written in place).
    EXPECT_NE(before.st_ino, after.st_ino);
    // A count of one proves that neither write left a temporary file beside doc.json.
    EXPECT_EQ(entries(dir.path()), 1u);
    // Empty content is a valid write: the old text must be gone, not kept.
    writeFileAtomically(file, std::string_view(""));
    EXPECT_TRUE(readFile(file).empty());
}

TEST(AtomicFileTest, KeepsPermissionsOfTheReplacedFile) {
    testing::TempDir dir;
    auto file = dir.write("doc.json", "x");
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
    writeFileAtomically(file, std::string_view("y"));
    // The mask drops the set-user-ID, set-group-ID and sticky bits, so only the nine rwx bits are
    // compared.
    EXPECT_EQ(fs::status(file).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
}

TEST(AtomicFileTest, FailuresLeaveTheOldFile) {
    testing::TempDir dir;
    // The writer does not create a missing parent folder; it throws.
    EXPECT_THROW(writeFileAtomically(dir / "missing" / "doc.json", std::string_view("x")), fs::filesystem_error);
    // The destination is a folder that is not empty: the rename fails, and no temporary file stays.
    fs::create_directories(dir / "doc.json" / "inner");
    EXPECT_THROW(writeFileAtomically(dir / "doc.json", std::string_view("x")), fs::filesystem_error);
    EXPECT_TRUE(fs::is_directory(dir / "doc.json"));
    // The one entry is doc.json itself; `inner` lies a level deeper and is not counted.
    EXPECT_EQ(entries(dir.path()), 1u);
}

TEST(AtomicFileTest, ReadErrors) {
    testing::TempDir dir;
    try {
        // A try block is used because the caught error itself must be examined; ADD_FAILURE covers
        // the case that nothing is thrown.
        readFile(dir / "missing");
        ADD_FAILURE();
    } catch (const std::exception& error) {
        EXPECT_TRUE(isNoSuchFile(error));
    }
    fs::create_directory(dir / "folder");
    try {
        readFile(dir / "folder");
        ADD_FAILURE();
    } catch (const std::exception& error) {
        EXPECT_FALSE(isNoSuchFile(error));
    }
    // An exception that carries no error code must give false.
    EXPECT_FALSE(isNoSuchFile(std::runtime_error("x")));
    // Large enough that a reader working in chunks of, say, 64 KiB needs several, so a lost or
    // repeated chunk would show.
    std::string big(300000, 'z');
    auto file = dir.write("big", big);
    EXPECT_EQ(readTextFile(file), big);
}

}  // namespace
}  // namespace mirelo::platform
