// The watch loop over real folders, with a fake model and a fake clock.
#include "mirelo/app/WatchLoop.h"

#include <gtest/gtest.h>

#include <fstream>

#include "TempDir.h"
#include "WatchFixtures.h"
#include "mirelo/core/ProcessingError.h"
#include "mirelo/platform/Bookmark.h"

namespace mirelo::testing {
namespace {

// Runs the watch loop over real folders in a temporary directory, while the model, the background
// tasks, the timer and the clock are fakes the test controls. A poll queues work, draining runs it
// and applies its results, and moving the clock lets a file settle before a later poll submits it.
// What a pass learns goes to the ledger, in the host and on disk; what it submits is collected in
// the host's batches. Most tests need an earlier pass to seed the rule or note a file before the
// pass they check. The last test checks folder bookmarks and error texts without a loop.
class WatchLoopTest : public ::testing::Test {
protected:
    // The host takes just the path of its data folder, which is created in the body together with
    // the watched folder, before a test can make a bookmark or store a ledger.
    WatchLoopTest() : host(temp / "data"), loop(host, tasks, timer, clock.function()) {
        std::filesystem::create_directories(temp / "data");
        std::filesystem::create_directories(watched);
    }

    // Returns a copy. Its id stays good for looking up states and errors, but an edit to the rule
    // must go to host.doc.watches to reach the loop.
    WatchRule addRule(bool includeExisting = false) {
        WatchRule rule;
        rule.folderPath = watched.string();
        rule.bookmark = platform::makeBookmark(watched);
        rule.includeExisting = includeExisting;
        host.doc.watches.push_back(rule);
        return rule;
    }

    // A rule on a folder with one settled file, whose batch is handed to the queue and held there.
    WatchRule holdBatchOfOneFile() {
        // The first pass notes the file at time 0 and the second finds it unchanged at 2.5 seconds
        // and submits it. Holding is switched on in between, so the completion lands in heldDone,
        // and the test can change the model before calling it.
        temp.write("watched/a.png", "a");
        WatchRule rule = addRule(true);
        pass(2.5);
        host.holdSubmissions = true;
        pass(2.5);
        return rule;
    }

    // One full pass at the current fake time, then the clock moves on.
    void pass(double advance = 1.0) {
        // The clock moves after the work is done, so a file first noted in this pass is "advance"
        // seconds old at the next one.
        loop.pollWatches();
        tasks.drain();
        clock.now += advance;
    }

    // Names in order of submission across all batches. A file submitted twice shows up twice,
    // which is how the tests notice repeats.
    std::vector<std::string> submittedNames() const {
        std::vector<std::string> names;
        for (const auto& batch : host.batches)
            for (const auto& file : batch.urls) names.push_back(file.filename().string());
        return names;
    }

    // The order of these members matters: the watched path is built from the temporary directory,
    // and the host and fakes must exist before the loop that is given them.
    TempDir temp;
    std::filesystem::path watched = temp / "watched";
    ManualTasks tasks;
    FakeTimer timer;
    FakeClock clock;
    FakeWatchHost host;
    app::WatchLoop loop;
};

TEST_F(WatchLoopTest, ExistingFilesAreSeenAndOnlyNewSettledFilesAreProcessedOnce) {
    temp.write("watched/old.png", "old");
    WatchRule rule = addRule();
    // This pass seeds the rule: files already present are recorded as seen and not submitted,
    // because includeExisting is off.
    pass();
    EXPECT_TRUE(host.batches.empty());
    EXPECT_TRUE(host.storedLedger().states.at(rule.id).initialized);

    temp.write("watched/new.jpg", "new");
    pass(2.5);  // first seen: pending
    EXPECT_TRUE(host.batches.empty());
    pass(2.5);  // unchanged for the settle time
    // One pass more than needed, to show that the file is not submitted again.
    pass(2.5);
    EXPECT_EQ(submittedNames(), std::vector<std::string>{"new.jpg"});
    ASSERT_EQ(host.batches.size(), 1u);
    EXPECT_EQ(host.batches[0].watchID, rule.id);
    EXPECT_EQ(host.batches[0].watchBookmark, rule.bookmark);
    // This preset does not ask for a folder, so the batch names no output root.
    EXPECT_FALSE(host.batches[0].root);
    EXPECT_TRUE(host.state.watchReady().count(rule.id));
}

// Each pass reads the rule's state back from the ledger file: a name that is not UTF-8 must keep its
// key there to settle (it came back as U+FFFD, so the file was new at every pass and never queued).
TEST_F(WatchLoopTest, FileNamedInBytesThatAreNotUtf8IsPickedUp) {
    addRule();
    pass();
    // The byte E9 followed by a dot is not valid UTF-8. The dot also ends the hex escape, so the
    // name holds exactly that byte.
    temp.write("watched/caf\xE9.jpg", "new");
    // Two passes are enough for a file whose key survives the ledger; with a changed key it would
    // look new each time.
    for (int i = 0; i < 3; ++i) pass(2.5);
    EXPECT_EQ(submittedNames(), std::vector<std::string>{"caf\xE9.jpg"});
    for (int i = 0; i < 3; ++i) pass(2.5);
    EXPECT_EQ(host.batches.size(), 1u) << "once";
}

TEST_F(WatchLoopTest, IncludeExistingProcessesExistingFilesOnce) {
    temp.write("watched/a.png", "a");
    temp.write("watched/b.webp", "b");
    addRule(true);
    for (int i = 0; i < 4; ++i) pass(2.5);
    // Compares names across batches, so it does not pin whether the two files travel together.
    EXPECT_EQ(submittedNames(), (std::vector<std::string>{"a.png", "b.webp"}));
}

TEST_F(WatchLoopTest, FileWrittenInChunksIsHeldUntilItSettles) {
    addRule();
    pass();
    std::ofstream out(watched / "growing.png", std::ios::binary);
    for (int chunk = 0; chunk < 4; ++chunk) {
        // The flush makes each chunk visible to the pass that follows; left in the stream's
        // buffer, the file would seem unchanged and could settle early.
        out << std::string(1000, 'x') << std::flush;
        // Settling counts from the last change, not from the first sight. The chunks are seen at
        // 0, 1.5, 3 and 4.5 seconds, and the file is still held although it is by then 4.5 seconds
        // old.
        pass(1.5);
        EXPECT_TRUE(host.batches.empty()) << "chunk " << chunk;
    }
    out.close();
    // The final size was first seen at 4.5 seconds. These passes look at 6 and 8.5, so the file
    // has been unchanged for 1.5 and then 4 seconds.
    pass(2.5);
    pass(2.5);
    EXPECT_EQ(submittedNames(), std::vector<std::string>{"growing.png"});
}

TEST_F(WatchLoopTest, HiddenLinkedOtherExtensionAndOwnOutputsAreIgnored) {
    addRule();
    // Seeds the rule while the folder is empty, so the files below are ignored for their own
    // reasons and not for having been there before.
    pass();
    temp.write("watched/.hidden.png", "h");
    temp.write("watched/notes.txt", "t");
    temp.write("elsewhere.png", "e");
    // The link has an image's name and leads to a real file, so it is skipped for being a link.
    std::filesystem::create_symlink(temp / "elsewhere.png", watched / "link.png");
    auto own = temp.write("watched/own.png", "o");
    WatchLedger withOutput = host.storedLedger();
    withOutput.recordOutput(own, std::nullopt);
    // Moves just the outputs into the stored ledger. Replacing all of it is avoided, so the rule's
    // state from the first pass stays as it is.
    host.updateLedger([&](WatchLedger& ledger) { ledger.outputs = withOutput.outputs; });
    temp.write("watched/real.png", "r");
    for (int i = 0; i < 3; ++i) pass(2.5);
    EXPECT_EQ(submittedNames(), std::vector<std::string>{"real.png"});
}

TEST_F(WatchLoopTest, RuleEditedWhileItsSnapshotRunsIsDropped) {
    WatchRule rule = addRule(true);
    temp.write("watched/a.png", "a");
    loop.pollWatches();
    ASSERT_EQ(tasks.queued.size(), 1u);
    // Runs the snapshot but keeps its continuation, which opens the gap in which the rule is
    // edited.
    auto apply = tasks.takeOne();
    host.doc.watches[0].recursive = true;  // re-saved meanwhile
    // The result belongs to the rule as it was, so applying it must neither mark the rule ready
    // nor store a state.
    apply();
    tasks.drain();
    EXPECT_FALSE(host.state.watchReady().count(rule.id));
    EXPECT_FALSE(host.storedLedger().states.count(rule.id));
    // Dropping the result still has to end the scan, or the state would go on showing one.
    EXPECT_FALSE(host.state.watchScanning());
}

TEST_F(WatchLoopTest, StateIsDroppedWhenRuleMovesToAnotherFolderDuringSubmission) {
    WatchRule rule = holdBatchOfOneFile();
    ASSERT_EQ(host.batches.size(), 1u);
    ASSERT_EQ(host.heldDone.size(), 1u);

    // Re-saved with another folder and freshly seeded while the batch was being queued.
    std::filesystem::create_directories(temp / "other");
    // The edit keeps the rule's id, so the late completion cannot tell from the id alone that the
    // folder has changed.
    host.doc.watches[0].folderPath = (temp / "other").string();
    host.doc.watches[0].bookmark = platform::makeBookmark(temp / "other");
    WatchLedger seeded = host.ledger();
    seeded.states[rule.id] = WatchScanState{true, {}, {}};
    // Sets the value in memory only; the file still holds what the first pass stored.
    host.setLedger(seeded);
    host.heldDone[0]();
    tasks.drain();

    // The late completion must not write a.png of the old folder into the state seeded for the new
    // one.
    EXPECT_EQ(host.ledger().states.at(rule.id), (WatchScanState{true, {}, {}}));
    EXPECT_TRUE(host.storedLedger().states.at(rule.id).seen.empty());
}

TEST_F(WatchLoopTest, StateIsNotStoredWhenTheQueueJournalFailedDuringSubmission) {
    WatchRule rule = holdBatchOfOneFile();
    ASSERT_EQ(host.heldDone.size(), 1u);
    // Set before the completion runs, as when the queue could not save the batch it was given.
    host.queueFailed = true;
    host.heldDone[0]();
    // The file is not recorded as seen, so it still counts as unprocessed.
    EXPECT_TRUE(host.storedLedger().states.at(rule.id).seen.empty());
}

TEST_F(WatchLoopTest, FilesOfABatchDroppedByAClearedListAreTakenAtTheNextPass) {
    WatchRule rule = holdBatchOfOneFile();
    ASSERT_EQ(host.heldDone.size(), 1u);
    // The list is cleared while the batch is built, so the queue drops it.
    host.generation += 1;
    // The completion arrives normally; the changed generation is the one sign that the batch was
    // dropped.
    host.heldDone[0]();
    EXPECT_TRUE(host.storedLedger().states.at(rule.id).seen.empty());
    EXPECT_TRUE(host.ledger().states.at(rule.id).seen.empty());

    host.holdSubmissions = false;
    pass(2.5);
    ASSERT_EQ(host.batches.size(), 2u);
    // The file had already settled, so a single pass submits the same files again.
    EXPECT_EQ(host.batches[1].urls, host.batches[0].urls);
    pass(2.5);
    // This time the completion ran with the generation unchanged, so the file is recorded and not
    // taken a third time.
    EXPECT_EQ(host.batches.size(), 2u);
}

TEST_F(WatchLoopTest, MissingOutputFolderOfAskPresetIsReportedOnTheRule) {
    Preset asking;
    asking.id = Uuid::random();
    // With this mode the output folder comes from the rule's own bookmark, so the rule depends on
    // a second folder.
    asking.saveMode = SaveMode::ask;
    host.doc.presets.push_back(asking);
    std::filesystem::create_directories(temp / "out");
    WatchRule rule = addRule(true);
    host.doc.watches[0].presetID = asking.id;
    host.doc.watches[0].outputBookmark = platform::makeBookmark(temp / "out");
    temp.write("watched/a.png", "a");
    pass(2.5);
    EXPECT_TRUE(host.state.watchReady().count(rule.id));

    std::filesystem::remove(temp / "out");
    // Enough passes for a.png to settle, so the empty batches below are due to the missing folder
    // and not to waiting.
    for (int i = 0; i < 3; ++i) pass(2.5);
    EXPECT_EQ(host.state.watchErrors().at(rule.id), "watch_output_unavailable");
    EXPECT_FALSE(host.state.watchReady().count(rule.id));
    EXPECT_TRUE(host.batches.empty());

    std::filesystem::create_directories(temp / "out");
    // The folder was created anew, so the rule gets a fresh bookmark instead of relying on the old
    // one.
    host.doc.watches[0].outputBookmark = platform::makeBookmark(temp / "out");
    for (int i = 0; i < 2; ++i) pass(2.5);
    ASSERT_EQ(host.batches.size(), 1u);
    EXPECT_EQ(host.batches[0].root, temp / "out");
    // An error is not kept once the rule works again.
    EXPECT_FALSE(host.state.watchErrors().count(rule.id));
}

TEST_F(WatchLoopTest, MissingWatchedFolderAndDamagedLedgerAreFailuresOfTheRule) {
    WatchRule rule = addRule();
    std::filesystem::remove_all(watched);
    pass();
    EXPECT_EQ(host.state.watchErrors().at(rule.id), "watch_source_unavailable");

    std::filesystem::create_directories(watched);
    // Repairs the folder first, so that the damaged ledger is the one failure left.
    host.doc.watches[0].bookmark = platform::makeBookmark(watched);
    temp.write("data/watch-ledger-v1.json", "{not json");
    pass();
    EXPECT_TRUE(host.state.watchErrors().count(rule.id));
    // The text of this error is not pinned, just that it is not blamed on the folder.
    EXPECT_NE(host.state.watchErrors().at(rule.id), "watch_source_unavailable");
}

TEST_F(WatchLoopTest, RestartKeepsRulesPausedUntilResumedAndProcessesNothingTwice) {
    WatchRule rule = addRule(true);
    temp.write("watched/a.png", "a");
    for (int i = 0; i < 3; ++i) pass(2.5);
    ASSERT_EQ(host.batches.size(), 1u);

    // A new model over the same data: every enabled rule waits for a resume.
    FakeWatchHost restarted(temp / "data");
    restarted.doc = host.doc;
    // Marks the rule as paused, the state in which it must wait for a resume.
    restarted.state.setWatchNeedsResume({rule.id});
    // A second loop on the same tasks and clock. The fixture's pass() polls the first loop, so the
    // passes are written out here.
    app::WatchLoop again(restarted, tasks, timer, clock.function());
    app::WatchRuleOperations operations(restarted, again, tasks, clock.function());
    temp.write("watched/b.png", "b");
    for (int i = 0; i < 3; ++i) {
        again.pollWatches();
        tasks.drain();
        clock.now += 2.5;
    }
    EXPECT_TRUE(restarted.batches.empty());

    // Lifts the pause. Its work goes through the same manual tasks and has to be drained before
    // the next poll.
    operations.retryWatch(rule);
    tasks.drain();
    for (int i = 0; i < 3; ++i) {
        again.pollWatches();
        tasks.drain();
        clock.now += 2.5;
    }
    ASSERT_EQ(restarted.batches.size(), 1u);
    // a.png is missing because the ledger on disk remembers it from before the restart; b.png came
    // during the pause and is still new.
    EXPECT_EQ(restarted.batches[0].urls, std::vector<std::filesystem::path>{resolvedPath(watched / "b.png")});
}

TEST_F(WatchLoopTest, LoopPausesTwoSecondsAfterEachPassAndSkipsWhileBusy) {
    addRule();
    loop.start();
    // A second start must not begin a second chain of passes, which would show as two delays
    // below.
    loop.start();
    tasks.drain();
    ASSERT_EQ(timer.delays, std::vector<std::chrono::milliseconds>{std::chrono::milliseconds(2000)});
    EXPECT_TRUE(host.storedLedger().states.size() == 1);

    host.busy = true;
    timer.fireNext();
    EXPECT_TRUE(tasks.queued.empty());
    // A busy model skips the pass but the timer is set again, so the loop goes on by itself later.
    EXPECT_EQ(timer.actions.size(), 1u);

    host.busy = false;
    loop.stop();
    // The fake timer's cancel does nothing, so the pending action still fires after stop and has
    // to find out by itself that it is out of date.
    timer.fireNext();
    EXPECT_TRUE(tasks.queued.empty());
    EXPECT_TRUE(timer.actions.empty());
}

TEST_F(WatchLoopTest, PassStartedWhileAnotherRunsDoesNothingAndTwoRulesGiveTwoBatches) {
    std::filesystem::create_directories(temp / "second");
    addRule(true);
    WatchRule second;
    second.folderPath = (temp / "second").string();
    second.bookmark = platform::makeBookmark(temp / "second");
    second.includeExisting = true;
    host.doc.watches.push_back(second);
    temp.write("watched/a.png", "a");
    temp.write("second/b.png", "b");
    // Notes both files, so that the next pass has something settled to submit from each rule.
    pass(2.5);
    loop.pollWatches();
    bool secondDone = false;
    // The pass already running is not joined: the callback comes at once and no further work is
    // queued.
    loop.pollWatches([&] { secondDone = true; });
    EXPECT_TRUE(secondDone);
    EXPECT_EQ(tasks.queued.size(), 1u);
    tasks.drain();
    ASSERT_EQ(host.batches.size(), 2u);
    EXPECT_NE(host.batches[0].batchID, host.batches[1].batchID);
}


// Every way a rule's folder can be gone gives the one key of that folder, never another error.
TEST(WatchFolderCheck, EachKindOfMissingFolderGivesTheFoldersKey) {
    TempDir temp;
    const std::filesystem::path folder = temp / "folder";
    std::filesystem::create_directories(folder);
    const Bytes live = platform::makeBookmark(folder);
    std::filesystem::create_directory_symlink(folder, temp / "link");
    // Taken through the link, which must be accepted as the folder it leads to.
    const Bytes linked = platform::makeBookmark(temp / "link");
    temp.write("plain.png", "x");
    const Bytes plainFile = platform::makeBookmark(temp / "plain.png");
    std::filesystem::create_directories(temp / "replaced");
    // Taken while this is still a folder; the path becomes a regular file just below.
    const Bytes stale = platform::makeBookmark(temp / "replaced");
    std::filesystem::remove(temp / "replaced");
    temp.write("replaced", "now a file");
    std::filesystem::create_directories(temp / "removed");
    const Bytes removed = platform::makeBookmark(temp / "removed");
    std::filesystem::remove(temp / "removed");

    // One kind of bookmark and whether watchFolder should accept it; the name appears in failure
    // messages.
    struct Case {
        const char* name;
        std::optional<Bytes> bookmark;
        bool usable;
    };
    const std::vector<Case> cases{
        {"a folder", live, true},
        {"a link to a folder", linked, true},
        {"no bookmark", std::nullopt, false},
        {"damaged bookmark", Bytes{'n', 'o', 'p', 'e'}, false},
        {"a regular file", plainFile, false},
        {"the folder replaced by a file", stale, false},
        {"the folder removed", removed, false},
    };
    for (const Case& c : cases) {
        // The same bookmark is tried in both roles, since the role decides which key is reported.
        for (bool output : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (output ? " (output)" : " (watched)"));
            if (c.usable) {
                EXPECT_NO_THROW(app::watchFolder(c.bookmark, output));
                continue;
            }
            try {
                app::watchFolder(c.bookmark, output);
                // Not fatal, so the remaining cases still run.
                ADD_FAILURE() << "accepted";
            } catch (const ProcessingError& error) {
                EXPECT_EQ(error.errorDescription(), output ? "watch_output_unavailable" : "watch_source_unavailable");
            } catch (...) {
                // An error of another type, such as one from the file system, would reach the user
                // without the folder's key.
                ADD_FAILURE() << "another kind of error";
            }
        }
    }

    EXPECT_EQ(app::failureDescription(std::make_exception_ptr(ProcessingError::invalidPreset("watch_duplicate"))),
              "watch_duplicate");
    EXPECT_EQ(app::failureDescription(std::make_exception_ptr(std::runtime_error("disk full"))), "disk full");
    // A thrown value that is no exception object has no text to show, so a fixed key stands in for
    // it.
    EXPECT_EQ(app::failureDescription(std::make_exception_ptr(42)), "unknown_error");
}

}  // namespace
}  // namespace mirelo::testing
