// Watch rules: defaults, stored form, and folder access through bookmarks.
#include "mirelo/core/Json.h"
#include "mirelo/core/WatchRule.h"

#include <gtest/gtest.h>

#include "TempDir.h"
#include "mirelo/platform/Bookmark.h"

namespace mirelo {
namespace {

// Exercises a watch rule in memory, through its JSON text and through the strict decoder, then
// resolves folder bookmarks against real directories. The rule tests share no state: each builds
// its own rules or JSON values. The folder test is one ordered story on a temporary directory,
// because the same bookmark bytes are resolved before and after the directory behind them is
// renamed, replaced and removed.
TEST(WatchRuleTest, Defaults) {
    WatchRule a, b;
    EXPECT_NE(a.id, b.id);
    EXPECT_NE(a, b);
    EXPECT_EQ(a.presetID.string(), "00000000-0000-0000-0000-000000000001");
    EXPECT_TRUE(a.enabled);
    EXPECT_FALSE(a.recursive);
    EXPECT_FALSE(a.includeExisting);
    // Copying the id is enough to make two default rules equal, so nothing else in them is
    // generated per object.
    b.id = a.id;
    EXPECT_EQ(a, b);
    b.bookmark = Bytes{};
    EXPECT_NE(a, b);  // an empty bookmark is not an absent one
}

TEST(WatchRuleTest, StoredForm) {
    WatchRule rule;
    rule.id = Uuid::fromString("22222222-3333-4444-5555-666666666666");
    rule.folderPath = "/in";
    // The text is compared exactly: key order counts, the slash is written as \/, and an absent
    // bookmark leaves no key rather than a null.
    EXPECT_EQ(toJson(rule),
              R"({"id":"22222222-3333-4444-5555-666666666666","folderPath":"\/in","presetID":"00000000-0000-0000-0000-000000000001",)"
              R"("recursive":false,"includeExisting":false,"enabled":true,"outputPath":""})");
    EXPECT_EQ(fromJson<WatchRule>(toJson(rule)), rule);
    // From here each field except presetID departs from its default, so one lost on the way out or
    // in would fail the round trip.
    rule.bookmark = Bytes{1, 2, 3};
    rule.outputBookmark = Bytes{4};
    rule.outputPath = "/out";
    rule.recursive = rule.includeExisting = true;
    rule.enabled = false;
    EXPECT_EQ(fromJson<WatchRule>(toJson(rule)), rule);
    // For the two optional bookmarks null reads as absent, and the unknown key "x" is ignored
    // rather than rejected.
    auto nulls = fromJson<WatchRule>(
        R"({"id":"22222222-3333-4444-5555-666666666666","folderPath":"","bookmark":null,"outputBookmark":null,"presetID":"00000000-0000-0000-0000-000000000001","recursive":false,"includeExisting":false,"enabled":true,"outputPath":"","x":1})");
    EXPECT_FALSE(nulls.bookmark);
    EXPECT_FALSE(nulls.outputBookmark);
}

TEST(WatchRuleTest, StrictReading) {
    const std::string full =
        R"({"id":"22222222-3333-4444-5555-666666666666","folderPath":"","presetID":"00000000-0000-0000-0000-000000000001","recursive":false,"includeExisting":false,"enabled":true,"outputPath":""})";
    for (const char* key : {"id", "folderPath", "presetID", "recursive", "includeExisting", "enabled", "outputPath"}) {
        json::Value v = json::parse(full);
        v.erase(key);
        EXPECT_THROW(WatchRule::decode(v), json::DecodeError) << key;
        // Parsed afresh so that null is the only fault in the value, not the key erased above.
        v = json::parse(full);
        v[key] = nullptr;
        EXPECT_THROW(WatchRule::decode(v), json::DecodeError) << key;
    }
    json::Value v = json::parse(full);
    v["bookmark"] = "not base64!";
    EXPECT_THROW(WatchRule::decode(v), json::DecodeError);
    v = json::parse(full);
    // A number is no substitute for a boolean, not even 1.
    v["enabled"] = 1;
    EXPECT_THROW(WatchRule::decode(v), json::DecodeError);
    v = json::parse(full);
    v["presetID"] = "nope";
    EXPECT_THROW(WatchRule::decode(v), json::DecodeError);
}

TEST(FolderAccessTest, ThreeOutcomes) {
    testing::TempDir dir;
    std::filesystem::create_directory(dir / "watched");
    // The inner catch checks the code and rethrows; without the rethrow the outer EXPECT_THROW
    // would see no exception and fail.
    EXPECT_THROW(
        {
            try {
                FolderAccess::resolve(std::nullopt);
            } catch (const ProcessingError& e) {
                EXPECT_EQ(e.code(), "folder_unavailable");
                throw;
            }
        },
        ProcessingError);
    Bytes bookmark = platform::makeBookmark(dir / "watched");
    EXPECT_EQ(FolderAccess::resolve(bookmark), std::filesystem::canonical(dir / "watched"));
    // Damaged bytes: the platform's error, not folder_unavailable.
    Bytes damaged = bookmark;
    damaged.resize(damaged.size() - 1);
    EXPECT_THROW(FolderAccess::resolve(damaged), platform::BookmarkError);
    EXPECT_THROW(FolderAccess::resolve(Bytes{1, 2, 3}), platform::BookmarkError);
    // Stale: the path now names another folder.
    std::filesystem::rename(dir / "watched", dir / "moved");
    // The original folder lives on as "moved", yet resolving neither follows the rename nor
    // accepts the newcomer at the old path.
    std::filesystem::create_directory(dir / "watched");
    EXPECT_THROW(FolderAccess::resolve(bookmark), ProcessingError);
    // Vanished: the platform's error.
    std::filesystem::remove(dir / "watched");
    EXPECT_THROW(FolderAccess::resolve(bookmark), std::filesystem::filesystem_error);
}

}  // namespace
}  // namespace mirelo
