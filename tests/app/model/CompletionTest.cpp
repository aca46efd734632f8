// Batch completion: folders, sound and notification as asked, clipboard outcomes, the deferred watched-folder notice.
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <set>

#include "ModelFixture.h"
#include "mirelo/app/TextLookup.h"

namespace mirelo::app::testing {
namespace {

using Status = ImageJob::Status;

// Takes a real AppModel through complete batches and checks what leaves it when they end:
// notifications, sound, opened folders and calls on the clipboard bridge. Work advances when a
// test says so: enqueueFiles queues a batch and runs the one step that builds it, runAll works off
// the jobs, and advancing the timers lets a delayed notice fire. Tests change preferences,
// clipboard state or the queue between those steps, so the order of the calls is itself what is
// tested. Per-file scripts must be in place before the jobs run. The clipboard double keeps counts
// and ids instead of touching a desktop.
class RecordingClipboard final : public ClipboardBridge {
public:
    // Returns what a test put into pending. ClipboardBatchOutcomes relies on this: a write follows
    // only when the value equals the id of the batch that ends.
    std::optional<Uuid> pendingWriteID() const override { return pending; }
    std::int64_t changeCount() const override { return change; }
    // Reports success whatever it is given, so a missing copy in a test comes from the model's
    // decision and not from here. The counter is the only trace of the call.
    std::string write(const std::vector<ImageJob>& jobs) override {
        ++writes;
        return "clipboard_copied";
    }
    // Stores the argument even when it is null, so the size of the list counts calls, with or
    // without a batch named.
    void invalidateWriteback(const std::optional<Uuid>& batchID) override { invalidated.push_back(batchID); }
    void recordOutput(const ImageJob& job) override { recorded.push_back(job.id); }
    void forgetBaseline() override { ++baselinesForgotten; }
    void refresh() override { ++refreshes; }
    void stop() override { ++stops; }
    std::optional<Uuid> pending;
    // Equals the change number the tests put into their submissions, so by default the clipboard
    // looks untouched since the batch was submitted.
    std::int64_t change = 7;
    int writes = 0;
    int baselinesForgotten = 0;
    int refreshes = 0;
    int stops = 0;
    std::vector<std::optional<Uuid>> invalidated;
    std::vector<Uuid> recorded;
};

class CompletionTest : public ::testing::Test {
protected:
    // Must stay ahead of model and preferences: their initialisers call it, and members are
    // destroyed in reverse, so the harness outlives the model.
    ModelHarness harness;
    std::unique_ptr<AppModel> model = harness.makeModel();
    std::shared_ptr<AppPreferences> preferences = harness.makePreferences();

    // Switches on all three kinds of feedback, so a test that expects silence must switch one off
    // or have another reason for it. The text tables get no paths, and the tests expect message
    // keys such as batch_finished in the notification body.
    void SetUp() override {
        preferences->setNotifyOnComplete(true);
        preferences->setPlaySound(true);
        preferences->setOpenOutputFolder(true);
        preferences->setTextTables(std::make_shared<TextTables>(std::vector<std::filesystem::path>{}));
        model->setPreferences(preferences);
    }

    // Queues real (tiny) files as one batch and builds it.
    Uuid enqueueFiles(const std::vector<std::string>& names, std::optional<Uuid> watchID = std::nullopt,
                      std::optional<ClipboardSubmission> clipboard = std::nullopt) {
        std::vector<std::filesystem::path> files;
        for (const auto& name : names) files.push_back(harness.dir.write(name, "x"));
        // A clipboard batch has to carry the submission's own id, because the pending write is
        // matched against it later. Other batches get a fresh one.
        const Uuid batch = clipboard ? clipboard->id : Uuid::random();
        model->enqueue({.urls = files, .watchID = watchID, .clipboard = clipboard, .batchID = batch});
        // Runs one step only, the building of the batch. Its jobs are still unfinished on return,
        // which lets a test change preferences or cancel before runAll.
        harness.runner->runNext();
        return batch;
    }
    void writesInto(const std::string& name, const std::string& folder) {
        // The script runs long after this call returns, so name and folder are captured by value.
        // The key is the full source path, the same one enqueueFiles passes on.
        harness.script->scripts[harness.dir / name] = [this, name, folder](const ProcessRequest& r, const auto&) {
            return completedResults(r.preset, harness.dir / folder, std::filesystem::path(name).stem().string(), 3);
        };
    }
    void failsWith(const std::string& name, const std::string& error) {
        harness.script->scripts[harness.dir / name] = [error](const ProcessRequest& r, const auto&) {
            // One failed result without an output path: the job counts in the batch's total but
            // not as completed, and it gives no folder to open.
            return std::vector<OutputResult>{
                OutputResult{r.preset.outputs[0].id, OutputResult::Status::failed, std::nullopt, error}};
        };
    }
};

TEST_F(CompletionTest, ABatchIsAnnouncedOnceWithItsCountsAndOpensEachFolderOnce) {
    writesInto("a.jpg", "out1");
    writesInto("b.jpg", "out2");
    failsWith("c.jpg", "read_error");
    // Two of the three jobs write files and one fails, hence 2/3 in the body and two folders.
    const Uuid batch = enqueueFiles({"a.jpg", "b.jpg", "c.jpg"});
    harness.runner->runAll();

    EXPECT_EQ(model->queueState().batches().count(batch), 0u);
    ASSERT_EQ(harness.notifier->posted.size(), 1u);
    EXPECT_EQ(harness.notifier->posted[0].title, "Mirelo");
    EXPECT_EQ(harness.notifier->posted[0].body, "batch_finished \u00B7 2/3");
    // Parsing the identifier and printing it again must give the same text, which shows that it is
    // a UUID in the form string() produces.
    EXPECT_EQ(Uuid::parse(harness.notifier->posted[0].identifier)->string(), harness.notifier->posted[0].identifier);
    EXPECT_EQ(harness.sound->played, 1);
    // Sorted on a copy, so the test does not depend on the order in which the folders were opened.
    std::vector<std::filesystem::path> opened = harness.files->opened;
    std::sort(opened.begin(), opened.end());
    EXPECT_EQ(opened, (std::vector<std::filesystem::path>{harness.dir / "out1", harness.dir / "out2"}));

    // A batch without written files opens nothing.
    harness.files->opened.clear();
    // No script is set for d.jpg. The batch is still announced, taking the posted count from 1 to
    // 2, although no folder opens.
    enqueueFiles({"d.jpg"});
    harness.runner->runAll();
    EXPECT_TRUE(harness.files->opened.empty());
    EXPECT_EQ(harness.notifier->posted.size(), 2u);
}

TEST_F(CompletionTest, PreferencesSwitchedOffAfterQueuingSilenceTheBatch) {
    enqueueFiles({"a.jpg"});
    // Both were on when the batch was queued. Switching them off before runAll shows that they are
    // consulted again when it ends.
    preferences->setNotifyOnComplete(false);
    preferences->setPlaySound(false);
    harness.runner->runAll();
    EXPECT_TRUE(harness.notifier->posted.empty());
    EXPECT_EQ(harness.sound->played, 0);
}

// Each kind of feedback needs its own preference both when the batch is queued and when it ends.
TEST_F(CompletionTest, EachFeedbackFollowsOnlyItsOwnPreference) {
    // Expected counts follow from queued and at-end values together: with notifyQueued false and
    // notifyAtEnd true, posted is 0. The folder has a queued column only, since the loop leaves
    // that preference alone between queuing and the end.
    struct Case {
        const char* name;
        bool notifyQueued, soundQueued, openQueued;
        bool notifyAtEnd, soundAtEnd;
        std::size_t posted;
        int played;
        std::size_t opened;
    };
    const std::vector<Case> cases{
        {"all on", true, true, true, true, true, 1, 1, 1},
        {"notification only", true, false, false, true, true, 1, 0, 0},
        {"sound only", false, true, false, true, true, 0, 1, 0},
        {"folder only", false, false, true, true, true, 0, 0, 1},
        {"switched on after queuing", false, false, false, true, true, 0, 0, 0},
        {"sound switched off at the end", true, true, false, true, false, 1, 0, 0},
        {"notification switched off at the end", true, true, false, false, true, 0, 1, 0},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The harness is shared by all rounds, so its recorders are emptied first and each
        // expected count stands for one case alone.
        harness.notifier->posted.clear();
        harness.sound->played = 0;
        harness.files->opened.clear();
        preferences->setNotifyOnComplete(c.notifyQueued);
        preferences->setPlaySound(c.soundQueued);
        preferences->setOpenOutputFolder(c.openQueued);
        // The name takes the old value of n and the folder below the new one, so the first round
        // writes feedback0.jpg into out1. Fresh names keep the script of one round from serving
        // another.
        const std::string name = "feedback" + std::to_string(n++) + ".jpg";
        writesInto(name, "out" + std::to_string(n));
        enqueueFiles({name});
        preferences->setNotifyOnComplete(c.notifyAtEnd);
        preferences->setPlaySound(c.soundAtEnd);
        harness.runner->runAll();
        EXPECT_EQ(harness.notifier->posted.size(), c.posted);
        EXPECT_EQ(harness.sound->played, c.played);
        EXPECT_EQ(harness.files->opened.size(), c.opened);
    }

    // Watched-folder batches fold what each asked for into the one notice.
    harness.notifier->posted.clear();
    harness.sound->played = 0;
    preferences->setOpenOutputFolder(true);
    const Uuid rule = Uuid::random();
    // The first watched batch asks for sound only and the second for a notification only. The
    // single notice must do both, as each was asked for by one of them.
    preferences->setNotifyOnComplete(false);
    preferences->setPlaySound(true);
    enqueueFiles({"watched1.jpg"}, rule);
    preferences->setNotifyOnComplete(true);
    preferences->setPlaySound(false);
    enqueueFiles({"watched2.jpg"}, rule);
    // Sound was off for the second batch and has to be on again at the end, or the request of the
    // first one would be dropped.
    preferences->setPlaySound(true);
    harness.runner->runAll();
    harness.timers->advance(5.1);
    ASSERT_EQ(harness.notifier->posted.size(), 1u);
    EXPECT_EQ(harness.notifier->posted[0].body, "batch_finished \u00B7 2/2");
    EXPECT_EQ(harness.sound->played, 1);
    EXPECT_TRUE(harness.files->opened.empty()) << "watched batches open no folder";
}

TEST_F(CompletionTest, ARefusedNotificationSetsTheIssue) {
    harness.notifier->grant = false;
    enqueueFiles({"a.jpg"});
    harness.runner->runAll();
    EXPECT_EQ(model->notificationIssue(), "notification_denied");

    // Cleared so that the second expectation cannot pass on the issue left by the first. This time
    // permission is granted but delivery fails, and the issue must be the same.
    model->setNotificationIssue(std::nullopt);
    harness.notifier->grant = true;
    harness.notifier->deliver = false;
    enqueueFiles({"b.jpg"});
    harness.runner->runAll();
    EXPECT_EQ(model->notificationIssue(), "notification_denied");
}

TEST_F(CompletionTest, CancelledBeforeStartingStillAnnouncesZeroCompleted) {
    // Paused, the jobs stay waiting, so cancelling ends them on the spot. The batch then ends with
    // the last cancel, without runAll, and reports 0/2.
    model->queueState().setPaused(true);
    const Uuid batch = enqueueFiles({"a.jpg", "b.jpg"});
    // Loops over a copy because cancel works on the model's own list.
    for (const auto& job : std::vector<ImageJob>(model->jobs())) model->cancel(job.id);
    EXPECT_EQ(model->queueState().batches().count(batch), 0u);
    ASSERT_EQ(harness.notifier->posted.size(), 1u);
    EXPECT_EQ(harness.notifier->posted[0].body, "batch_finished \u00B7 0/2");
}

TEST_F(CompletionTest, RemovingEveryJobFinishesSilentlyAndAClipboardBatchReportsIncomplete) {
    auto clipboard = std::make_shared<RecordingClipboard>();
    model->installClipboard(clipboard);
    model->queueState().setPaused(true);
    ClipboardSubmission submission;
    submission.id = Uuid::random();
    submission.naming = OutputNamingContext{1, "20240101120000"};
    submission.autoCopy = true;
    submission.change = 7;
    enqueueFiles({"a.png", "b.png"}, std::nullopt, submission);
    EXPECT_FALSE(model->importing());
    // SetUp asked for folders to be opened, yet a clipboard batch does not take that over.
    EXPECT_FALSE(model->queueState().batches().at(submission.id).openFolder);
    for (const auto& job : std::vector<ImageJob>(model->jobs())) model->remove(job.id);
    // No job completed, out of two. The total stays 2 although both jobs are gone from the list by
    // now, so it cannot be a count of the jobs left.
    EXPECT_EQ(model->clipboardState().clipboardResult(), (ClipboardResult{0, 2, "clipboard_incomplete"}));
    EXPECT_TRUE(harness.notifier->posted.empty());
    EXPECT_EQ(harness.sound->played, 0);
    EXPECT_TRUE(harness.files->opened.empty());
}

TEST_F(CompletionTest, ClipboardBatchOutcomes) {
    struct Case {
        bool autoCopy;
        std::int64_t changeNow;
        bool pendingIsBatch;
        std::string message;
        int writes;
    };
    // A copy needs three things at once: autoCopy, an unchanged clipboard and a pending write of
    // this batch. Change 8 against the submitted 7 means something was copied since, so nothing is
    // overwritten; a foreign pending id leaves the files saved only. Without autoCopy the result
    // is the ordinary batch message.
    const std::vector<Case> cases{
        {true, 7, true, "clipboard_copied", 1},
        {true, 8, true, "clipboard_copy_changed", 0},
        {true, 7, false, "clipboard_saved_only", 0},
        {false, 7, true, "batch_finished", 0},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        // A new double for each case, so its counts start at zero.
        auto clipboard = std::make_shared<RecordingClipboard>();
        model->installClipboard(clipboard);
        ClipboardSubmission submission;
        submission.id = Uuid::random();
        submission.naming = OutputNamingContext{1, "20240101120000"};
        submission.autoCopy = c.autoCopy;
        submission.change = 7;
        clipboard->change = c.changeNow;
        // A random id stands for a pending write that belongs to some other batch.
        clipboard->pending = c.pendingIsBatch ? submission.id : Uuid::random();
        const std::string name = "clip" + std::to_string(n++) + ".png";
        submission.formats[harness.dir / name] = ImageFormat::png;
        enqueueFiles({name}, std::nullopt, submission);
        harness.runner->runAll();
        EXPECT_EQ(model->clipboardState().clipboardResult(), (ClipboardResult{1, 1, c.message}));
        EXPECT_EQ(clipboard->writes, c.writes);
        // The output is recorded in each of the four cases, including those that write nothing
        // back.
        EXPECT_EQ(clipboard->recorded.size(), 1u);
        ASSERT_FALSE(clipboard->invalidated.empty());
        // Whatever the outcome, the last invalidation names this batch, so its write-back does not
        // stay open after the end.
        EXPECT_EQ(clipboard->invalidated.back(), submission.id);
    }
}

TEST_F(CompletionTest, WatchedFolderBatchesFoldIntoOneNoticeFiveSecondsAfterTheLast) {
    const Uuid rule = Uuid::random();
    enqueueFiles({"w1.jpg"}, rule);
    harness.runner->runAll();
    EXPECT_TRUE(harness.notifier->posted.empty());
    EXPECT_TRUE(harness.files->opened.empty());
    // The first batch ended at 0, so its notice would be due at 5. The second ends at 3 and moves
    // that to 8: at 7.9 nothing is posted, at 8.1 the notice is.
    harness.timers->advance(3);
    failsWith("w2.jpg", "read_error");
    enqueueFiles({"w2.jpg", "w3.jpg"}, rule);
    harness.runner->runAll();
    harness.timers->advance(4.9);
    EXPECT_TRUE(harness.notifier->posted.empty());
    harness.timers->advance(0.2);
    ASSERT_EQ(harness.notifier->posted.size(), 1u);
    // One job from the first batch and two from the second make 3, of which w2.jpg failed.
    EXPECT_EQ(harness.notifier->posted[0].body, "batch_finished \u00B7 2/3");
    // The sums are back at zero once the notice is out, so the next one does not count these jobs
    // again.
    EXPECT_EQ(model->watchNotice(), CompletionSummary{});
    EXPECT_EQ(harness.timers->pending(), 0u);
}

TEST_F(CompletionTest, TheWatchNoticeWaitsForWaitingWatchJobsAndForAScan) {
    const Uuid rule = Uuid::random();
    enqueueFiles({"w1.jpg"}, rule);
    harness.runner->runAll();
    model->queueState().setPaused(true);
    enqueueFiles({"w2.jpg"}, rule);
    harness.timers->advance(5);
    EXPECT_TRUE(harness.notifier->posted.empty());
    // The five seconds are over, but w2.jpg is still waiting. The notice is put off rather than
    // dropped, which is why a timer remains.
    EXPECT_EQ(harness.timers->pending(), 1u);

    model->queueState().setPaused(false);
    // Set before the last job runs, so that after runAll the scan is the only thing holding the
    // notice back, even for ten seconds.
    model->watchState().setWatchScanning(true);
    model->schedule();
    harness.runner->runAll();
    harness.timers->advance(10);
    EXPECT_TRUE(harness.notifier->posted.empty());
    model->watchState().setWatchScanning(false);
    harness.timers->advance(5);
    ASSERT_EQ(harness.notifier->posted.size(), 1u);
    EXPECT_EQ(harness.notifier->posted[0].body, "batch_finished \u00B7 2/2");
}

TEST_F(CompletionTest, QuittingSilencesFeedbackAndRestoredJobsNeverAnnounce) {
    // Placed in the queue directly with a random batch id, not through enqueue, so there is no
    // batch whose end could be announced.
    ImageJob restored = waitingJob(harness.dir.write("old.jpg", "x"), Uuid::random());
    model->setJobs({restored});
    model->schedule();
    harness.runner->runAll();
    EXPECT_TRUE(harness.notifier->posted.empty());

    enqueueFiles({"a.jpg"});
    // Called after the batch was queued with feedback on: quitting overrides what the batch had
    // asked for.
    model->finishThenQuit(false);
    harness.runner->runAll();
    EXPECT_TRUE(harness.notifier->posted.empty());
    EXPECT_EQ(harness.sound->played, 0);
}

TEST_F(CompletionTest, CommitsTellTheClipboardWatcherOnlyWhatConcernsIt) {
    auto clipboard = std::make_shared<RecordingClipboard>();
    model->installClipboard(clipboard);
    PresetDocument next = model->document();
    next.clipboard = ClipboardRule();
    next.clipboard->enabled = true;
    next.clipboard->autoCopy = true;
    model->commitDocument(next);
    // Switching the rule on only has the watcher look again; there is no earlier write-back to
    // withdraw.
    EXPECT_EQ(clipboard->refreshes, 1);
    EXPECT_TRUE(clipboard->invalidated.empty());

    next.clipboard->autoCopy = false;
    model->commitDocument(next);
    // With autoCopy off a pending write must not go ahead, so it is invalidated, and the watcher
    // is refreshed as well.
    EXPECT_EQ(clipboard->invalidated.size(), 1u);
    EXPECT_EQ(clipboard->refreshes, 2);

    next.clipboard->enabled = false;
    model->commitDocument(next);
    // Disabling the rule also drops the baseline, besides a second invalidation.
    EXPECT_EQ(clipboard->baselinesForgotten, 1);
    EXPECT_EQ(clipboard->invalidated.size(), 2u);

    WatchRule rule;
    rule.folderPath = harness.dir.path().string();
    next.watches.push_back(rule);
    // Only a watched folder is added here, so the count must stand still. The catch lets the check
    // hold whether or not the commit throws.
    const int before = clipboard->refreshes;
    try {
        model->commitDocument(next);
    } catch (...) {
    }
    EXPECT_EQ(clipboard->refreshes, before);
}

// ---- a batch too large for one part: its jobs arrive part by part while the first ones run ----

class BuiltInPartsTest : public CompletionTest {
protected:
    // Large enough to be split: the first test below asserts at least two parts before the end.
    static constexpr int fileCount = 450;
    Uuid batch = Uuid::random();

    // Builds the batch and holds what the building posted: its parts, then its end.
    std::deque<std::function<void()>> buildHeld() {
        std::vector<std::filesystem::path> files;
        for (int i = 0; i < fileCount; ++i) files.push_back(harness.dir.write("p" + std::to_string(i) + ".jpg", "x"));
        // Holding is on only while the batch is built, so its posts are kept in order instead of
        // running. It is off again before returning, so that later posts from running jobs are not
        // caught too.
        harness.runner->holdPosts = true;
        model->enqueue({.urls = files, .batchID = batch});
        harness.runner->runNext();
        harness.runner->holdPosts = false;
        return std::move(harness.runner->held);
    }
    bool everyJobEnded() const {
        // Also true for an empty list.
        return std::none_of(model->jobs().begin(), model->jobs().end(),
                            [](const ImageJob& job) { return job.isWaitingOrProcessing(); });
    }
};

TEST_F(BuiltInPartsTest, ABatchEndsOnceWithEveryJobOnlyAfterItsLastPart) {
    auto held = buildHeld();
    ASSERT_GE(held.size(), 3u);  // at least two parts before the end
    // Stops before the last entry, which ends the batch instead of bringing jobs. Adding to i
    // avoids subtracting from an unsigned size.
    for (std::size_t i = 0; i + 1 < held.size(); ++i) {
        held[i]();
        EXPECT_TRUE(model->queueState().importing());
        // Every job so far ends before the next part comes: the batch is not over yet.
        harness.runner->runAll();
        EXPECT_TRUE(everyJobEnded());
        EXPECT_EQ(model->queueState().batches().count(batch), 1u);
        EXPECT_TRUE(harness.notifier->posted.empty());
        EXPECT_EQ(harness.sound->played, 0);
    }
    held.back()();
    harness.runner->runAll();
    EXPECT_FALSE(model->queueState().importing());
    EXPECT_EQ(model->queueState().batches().count(batch), 0u);
    ASSERT_EQ(harness.notifier->posted.size(), 1u);
    EXPECT_EQ(harness.notifier->posted[0].body, "batch_finished \u00B7 450/450");
    EXPECT_EQ(harness.sound->played, 1);
    ASSERT_EQ(model->jobs().size(), static_cast<std::size_t>(fileCount));
    // The job count alone would miss a file queued twice in place of another; 450 distinct sources
    // rule that out.
    std::set<std::filesystem::path> sources;
    for (const auto& job : model->jobs()) {
        EXPECT_EQ(job.batchID, batch);
        EXPECT_EQ(job.status, Status::completed);
        sources.insert(job.source);
    }
    EXPECT_EQ(sources.size(), static_cast<std::size_t>(fileCount));
}

TEST_F(BuiltInPartsTest, JobsCancelledWhileTheBatchIsBuiltCountInItsOneEnd) {
    auto held = buildHeld();
    held.front()();
    // A copy of the jobs the first part brought, as the model's list changes while they are
    // cancelled.
    const std::vector<ImageJob> firstPart = model->jobs();
    for (const auto& job : firstPart) model->cancel(job.id);
    harness.runner->runAll();
    EXPECT_EQ(model->queueState().batches().count(batch), 1u);
    EXPECT_TRUE(harness.notifier->posted.empty());

    for (std::size_t i = 1; i < held.size(); ++i) held[i]();
    harness.runner->runAll();
    ASSERT_EQ(harness.notifier->posted.size(), 1u);
    // Counted from the model because the size of a part is not fixed here. The cancelled jobs
    // still belong to the total of 450.
    const auto completed = std::count_if(model->jobs().begin(), model->jobs().end(),
                                         [](const ImageJob& job) { return job.status == Status::completed; });
    EXPECT_EQ(harness.notifier->posted[0].body,
              "batch_finished \u00B7 " + std::to_string(completed) + "/" + std::to_string(fileCount));
    EXPECT_LT(completed, fileCount);
}

TEST_F(BuiltInPartsTest, AQueueClearedWhileTheBatchIsBuiltTakesNoLaterPartAndEndsTheImport) {
    auto held = buildHeld();
    held.front()();
    model->clearJobs();
    // The later parts are still delivered after the clearing. They must add no jobs, but the last
    // one has to end the import, or importing would stay true.
    for (std::size_t i = 1; i < held.size(); ++i) held[i]();
    harness.runner->runAll();
    EXPECT_TRUE(model->jobs().empty());
    EXPECT_FALSE(model->queueState().importing());
    EXPECT_TRUE(model->queueState().batches().empty());
    EXPECT_TRUE(harness.notifier->posted.empty());
    EXPECT_EQ(harness.sound->played, 0);
}

}  // namespace
}  // namespace mirelo::app::testing
