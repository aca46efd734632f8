// Saving, switching, retrying and removing watch rules: errors, duplicates, seeding and marks.
#include "mirelo/app/WatchRuleOperations.h"

#include <gtest/gtest.h>

#include "TempDir.h"
#include "WatchFixtures.h"
#include "mirelo/platform/Bookmark.h"

namespace mirelo::testing {
namespace {

// Runs the watch rule operations against a fake host: a test edits the host's document, ledger or
// marks, calls an operation and reads the same host back. Loop and operations work on that one
// host and share one task queue and one clock. save() turns the callback-style save into a plain
// return value by draining the queue, while toggling, removing and beginning a rule are checked
// right after the call. The watched folder holds one file from the start, so a first save has
// something to record as seen.
class WatchRuleOperationsTest : public ::testing::Test {
protected:
    WatchRuleOperationsTest()
        : host(temp / "data"), loop(host, tasks, timer, clock.function()),
          operations(host, loop, tasks, clock.function()) {
        std::filesystem::create_directories(temp / "data");
        std::filesystem::create_directories(folder);
        temp.write("folder/existing.png", "x");
    }

    // Only the path and its bookmark are set. The other fields keep their defaults, and such a
    // draft is accepted as it stands, so a test changes just the field it is about.
    WatchRule draftFor(const std::filesystem::path& path) {
        WatchRule rule;
        rule.folderPath = path.string();
        rule.bookmark = platform::makeBookmark(path);
        return rule;
    }

    std::optional<std::string> save(const WatchRule& draft) {
        // If the callback has not run after the drain, this text is returned. It equals neither
        // std::nullopt nor one of the expected keys, so an unfinished save cannot pass for a
        // success or a refusal.
        std::optional<std::string> failure = "not finished";
        operations.saveWatch(draft, [&](std::optional<std::string> result) { failure = std::move(result); });
        tasks.drain();
        return failure;
    }

    // Declaration order matters: folder and host are built from temp, loop from host, tasks, timer
    // and clock, and operations from loop. Destruction runs in reverse, so users go before what
    // they use.
    TempDir temp;
    std::filesystem::path folder = temp / "folder";
    ManualTasks tasks;
    FakeTimer timer;
    FakeClock clock;
    FakeWatchHost host;
    app::WatchLoop loop;
    app::WatchRuleOperations operations;
};

TEST_F(WatchRuleOperationsTest, SaveRefusesWithItsKeys) {
    WatchRule noPreset = draftFor(folder);
    // No preset in the document has this fresh id, so the save is refused although the folder
    // itself is fine.
    noPreset.presetID = Uuid::random();
    EXPECT_EQ(save(noPreset), "invalid_watch");

    WatchRule noFolder;
    EXPECT_EQ(save(noFolder), "watch_source_unavailable");

    Preset asking;
    asking.id = Uuid::random();
    asking.saveMode = SaveMode::ask;
    // The preset has to be in the document, or the refusal would be invalid_watch again instead of
    // the one about the output.
    host.doc.presets.push_back(asking);
    WatchRule noOutput = draftFor(folder);
    noOutput.presetID = asking.id;
    EXPECT_EQ(save(noOutput), "watch_output_unavailable");

    host.quitting = true;
    EXPECT_EQ(save(draftFor(folder)), "watch_save_quitting");
    // Checked after all four refusals, so none of them may leave a rule or a ledger state behind.
    EXPECT_TRUE(host.doc.watches.empty());
    EXPECT_TRUE(host.ledger().states.empty());
}

TEST_F(WatchRuleOperationsTest, DuplicateFolderIsFoundThroughLinksOnEitherSide) {
    std::filesystem::create_directory_symlink(folder, temp / "link");
    struct Case {
        const char* name;
        std::filesystem::path stored;
        std::filesystem::path drafted;
    };
    for (const Case& c : {Case{"stored through link", temp / "link", folder},
                          Case{"draft through link", folder, temp / "link"},
                          Case{"same path", folder, folder}}) {
        // A rule left from the previous case names the same folder and would report a duplicate
        // even if this case's own pair were missed.
        host.doc.watches.clear();
        WatchRule stored;
        stored.folderPath = c.stored.string();
        stored.bookmark = platform::makeBookmark(c.stored);
        host.doc.watches.push_back(stored);
        WatchRule draft = draftFor(c.drafted);
        draft.folderPath = c.drafted.string();
        EXPECT_EQ(save(draft), "watch_duplicate") << c.name;
        // The stored rule itself, saved again, is no duplicate.
        EXPECT_EQ(save(stored), std::nullopt) << c.name;
    }
}

TEST_F(WatchRuleOperationsTest, SeedingFollowsFolderAndRecursionOnly) {
    WatchRule draft = draftFor(folder);
    ASSERT_EQ(save(draft), std::nullopt);
    // The ledger keys seen files by resolved path, so the expected key has to go through
    // resolvedPath as well.
    const std::string existing = resolvedPath(folder / "existing.png");
    EXPECT_TRUE(host.storedLedger().states.at(draft.id).seen.count(existing));

    // A file seen later by the loop stays seen when only includeExisting changes.
    temp.write("folder/later.png", "y");
    WatchLedger ledger = host.ledger();
    // Stands in for the loop, which does not run here. With existing.png from the first save, the
    // ledger now holds two seen files.
    ledger.states[draft.id].seen[resolvedPath(folder / "later.png")] = FileStamp::read(folder / "later.png");
    host.setLedger(ledger);
    draft.includeExisting = true;
    ASSERT_EQ(save(draft), std::nullopt);
    // Two entries mean the state was kept. A reseed with includeExisting on would have left none.
    EXPECT_EQ(host.storedLedger().states.at(draft.id).seen.size(), 2u);

    draft.recursive = true;
    ASSERT_EQ(save(draft), std::nullopt);
    // Reseeded with includeExisting on: nothing counts as seen, every file will be processed once.
    EXPECT_TRUE(host.storedLedger().states.at(draft.id).seen.empty());
}

TEST_F(WatchRuleOperationsTest, MarksFollowSaveToggleAndRemove) {
    WatchRule draft = draftFor(folder);
    host.state.setWatchErrors({{draft.id, "watch_source_unavailable"}});
    host.state.setWatchReady({draft.id});
    host.state.setWatchNeedsResume({draft.id});
    ASSERT_EQ(save(draft), std::nullopt);
    // A successful save clears all three marks of the rule.
    EXPECT_FALSE(host.state.watchErrors().count(draft.id) || host.state.watchReady().count(draft.id) ||
                 host.state.watchNeedsResume().count(draft.id));

    host.state.setWatchReady({draft.id});
    host.state.setWatchErrors({{draft.id, "e"}});
    operations.toggleWatch(draft, false);
    EXPECT_FALSE(host.doc.watches[0].enabled);
    EXPECT_FALSE(host.state.watchReady().count(draft.id));
    // Disabling drops the ready mark but keeps the error. The enabling below is what clears it.
    EXPECT_TRUE(host.state.watchErrors().count(draft.id));

    host.state.setWatchReady({draft.id});
    host.state.setWatchNeedsResume({draft.id});
    operations.toggleWatch(draft, true);
    EXPECT_TRUE(host.doc.watches[0].enabled);
    EXPECT_TRUE(host.state.watchReady().count(draft.id));
    EXPECT_FALSE(host.state.watchErrors().count(draft.id) || host.state.watchNeedsResume().count(draft.id));

    host.failCommits = true;
    operations.removeWatch(draft.id);
    EXPECT_EQ(host.message, "commit_failed");
    // A commit that fails leaves the rule in the document and its error in the message.
    EXPECT_EQ(host.doc.watches.size(), 1u);

    host.failCommits = false;
    operations.removeWatch(draft.id);
    EXPECT_TRUE(host.doc.watches.empty());
    EXPECT_FALSE(host.storedLedger().states.count(draft.id));
    EXPECT_FALSE(host.state.watchReady().count(draft.id));

    // The list is already empty, so the toggle must not bring the removed rule back.
    PresetDocument before = host.doc;
    operations.toggleWatch(draft, true);  // removed meanwhile
    EXPECT_EQ(host.doc.watches, before.watches);
}

TEST_F(WatchRuleOperationsTest, BeginAddWatchOpensTheEditorOrReportsTheFolder) {
    operations.beginAddWatch(folder);
    ASSERT_TRUE(host.state.editingWatch());
    EXPECT_EQ(host.state.editingWatch()->folderPath, folder.string());
    EXPECT_EQ(platform::resolveBookmark(*host.state.editingWatch()->bookmark).path, folder);

    // Closes the editor first, or the rule from the first call would still be there when the
    // missing folder is checked.
    host.state.setEditingWatch(std::nullopt);
    operations.beginAddWatch(temp / "missing");
    EXPECT_FALSE(host.state.editingWatch());
    EXPECT_TRUE(host.message);

    operations.beginAddWatch(std::nullopt);
    // Without a folder the editor still opens, with an empty path, whereas a missing folder opens
    // none and leaves a message.
    ASSERT_TRUE(host.state.editingWatch());
    EXPECT_TRUE(host.state.editingWatch()->folderPath.empty());
}

}  // namespace
}  // namespace mirelo::testing
