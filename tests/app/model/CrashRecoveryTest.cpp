// What a crash between two journal writes leaves for the next start: committed outputs found again through
// their commit notes, a drop that was not yet journalled, and the writes that are coalesced or made at once.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>

#include "ByteFixtures.h"
#include "ModelFixture.h"
#include "mirelo/app/CommitLog.h"
#include "mirelo/app/OutputLedgerStore.h"
#include "mirelo/app/QueueJournal.h"
#include "mirelo/core/Json.h"

namespace mirelo::app::testing {
namespace {

namespace fs = std::filesystem;
using Status = ImageJob::Status;

std::vector<fs::path> filesUnder(const fs::path& folder) {
    std::vector<fs::path> found;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file()) found.push_back(entry.path());
    std::sort(found.begin(), found.end());
    return found;
}

std::size_t journalledJobs(const fs::path& journal) {
    return json::parse(mirelo::testing::readText(journal))["jobs"].size();
}

ImageJob restoredJob(const fs::path& source) {
    ImageJob job = waitingJob(source, Uuid::random());
    job.needsResume = true;
    return job;
}

// ---- commit notes ----

class CommitNotesTest : public ::testing::Test {
protected:
    mirelo::testing::TempDir dir;
    fs::path notes = dir / "notes.jsonl";

    // A verified temporary file as commit leaves it just before the rename, and its note.
    ImageProcessor::PendingCommit pendingFile(const std::string& name, const OutputResult& result) {
        const fs::path temporary = dir / ("." + name + ".tmp");
        std::ofstream(temporary) << "bytes of " << name;
        struct stat facts {};
        ::stat(temporary.c_str(), &facts);
        const ImageProcessor::PendingCommit pending{temporary, dir / (name + ".png"), static_cast<std::uint64_t>(facts.st_dev),
                                                    static_cast<std::uint64_t>(facts.st_ino), facts.st_size};
        CommitLog::Writer writer(notes);
        EXPECT_TRUE(writer.note(pending, result));
        return pending;
    }

    static OutputResult committed(const Uuid& id) {
        return {id, OutputResult::Status::completed, ProcessedOutput{std::nullopt, ImageFormat::png, 9, 4, 3, false, false},
                std::nullopt};
    }
};

TEST_F(CommitNotesTest, FindEachCommittedFileUnderTheNameItTookAndDropWhatWasNeverRenamed) {
    const Uuid atDestination = Uuid::random(), numbered = Uuid::random(), unrenamed = Uuid::random(),
               vanished = Uuid::random();
    const auto first = pendingFile("a", committed(atDestination));
    fs::rename(first.temporary, first.destination);
    // The name was taken, so keep-both moved on to "b_1".
    const auto second = pendingFile("b", committed(numbered));
    std::ofstream(second.destination) << "someone else's b";
    fs::rename(second.temporary, dir / "b_1.png");
    const auto third = pendingFile("c", committed(unrenamed));
    const auto fourth = pendingFile("d", committed(vanished));
    fs::remove(fourth.temporary);
    // A line the kill cut short.
    std::ofstream(notes, std::ios::app) << R"({"temporary":"file:///x)";

    const auto results = CommitLog::recover(notes);
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[0].id, atDestination);
    EXPECT_EQ(results[0].output->url, first.destination);
    EXPECT_EQ(results[0].output->width, 4);
    EXPECT_EQ(results[1].id, numbered);
    EXPECT_EQ(results[1].output->url, dir / "b_1.png");
    // The temporary the kill left behind is gone; the output will be made again.
    EXPECT_FALSE(fs::exists(third.temporary));
}

// The fault: an output renamed into place reached the journal only when the main thread merged its result,
// so a kill in between made the resumed job write "img_1.png" beside "img.png".
TEST(CommitRecoveryTest, AKillBetweenTheRenameAndTheMergeLeavesNoDuplicateAfterTheResume) {
    ModelHarness harness;
    const fs::path source = harness.dir / "in" / "img15.png";
    mirelo::testing::writeFile(source, mirelo::testing::pngImage(24, 16, 15));
    const fs::path snapshot = harness.dir / "data-at-the-kill";
    harness.script->scripts[source] = [&](const ProcessRequest& request, const auto& onResult) {
        return pipelineProcessor()(request, [&](const OutputResult& result) {
            // What a kill right after the rename would leave on disk.
            if (result.status == OutputResult::Status::completed && !fs::exists(snapshot))
                fs::copy(harness.data(), snapshot, fs::copy_options::recursive);
            onResult(result);
        });
    };
    {
        auto model = harness.makeModel();
        model->importImages({source}, std::nullopt, std::nullopt, Uuid::random());
        harness.runner->runAll();
        ASSERT_EQ(model->jobs().size(), 1u);
        ASSERT_EQ(model->jobs()[0].status, Status::completed);
    }
    ASSERT_TRUE(fs::exists(snapshot));
    const auto outputs = filesUnder(harness.dir / "in");
    ASSERT_EQ(outputs.size(), 2u);  // the source and its one output

    AppModel restarted(snapshot, harness.services(), harness.script->processor(), [&] { return harness.clock; });
    ASSERT_EQ(restarted.jobs().size(), 1u);
    const ImageJob& job = restarted.jobs()[0];
    EXPECT_TRUE(job.needsResume);
    ASSERT_EQ(job.results.size(), 1u);
    EXPECT_EQ(job.results[0].status, OutputResult::Status::completed);
    EXPECT_TRUE(std::find(outputs.begin(), outputs.end(), *job.results[0].output->url) != outputs.end());

    restarted.resumePending();
    harness.runner->runAll();
    ASSERT_EQ(restarted.jobs()[0].status, Status::completed);
    EXPECT_EQ(filesUnder(harness.dir / "in"), outputs);
    // Once a journal holds the job's results, its notes go.
    restarted.flushJournal();
    EXPECT_FALSE(fs::exists(CommitLog::fileFor(snapshot, job.id)));
}

// ---- when the journal is written ----

TEST(JournalWritesTest, ABurstOfChangesIsOneWriteAtTheEndOfTheInterval) {
    ModelHarness harness;
    auto model = harness.makeModel();
    std::vector<ImageJob> jobs;
    for (int i = 0; i < 5; ++i) jobs.push_back(restoredJob(harness.dir / ("p" + std::to_string(i) + ".jpg")));
    model->setJobs(jobs);
    for (int i = 0; i < 3; ++i) model->cancel(jobs[static_cast<std::size_t>(i)].id);
    EXPECT_FALSE(fs::exists(harness.journal()));
    EXPECT_EQ(harness.timers->pending(), 1u);

    harness.timers->advance(AppModel::journalInterval.count() / 1000.0);
    ASSERT_TRUE(fs::exists(harness.journal()));
    EXPECT_EQ(journalledJobs(harness.journal()), 2u);
    EXPECT_EQ(harness.timers->pending(), 0u);
}

TEST(JournalWritesTest, ABatchIsJournalledAsItArrivesAndAJobStartsOnlyOnceTheJournalHoldsIt) {
    ModelHarness harness;
    auto model = harness.makeModel();
    const fs::path photo = harness.dir / "in" / "a.png";
    mirelo::testing::writeFile(photo, mirelo::testing::pngImage(8, 8, 1));
    model->importImages({photo}, std::nullopt, std::nullopt, Uuid::random());
    harness.runner->runNext();
    ASSERT_EQ(model->runningCount(), 1u);
    EXPECT_EQ(journalledJobs(harness.journal()), 1u);

    // A list given whole is written before the scheduler starts any of it.
    harness.runner->runAll();
    harness.timers->advance(1);
    EXPECT_EQ(journalledJobs(harness.journal()), 0u);
    model->setJobs({waitingJob(photo, Uuid::random())});
    EXPECT_EQ(journalledJobs(harness.journal()), 0u);
    model->schedule();
    EXPECT_EQ(model->runningCount(), 1u);
    EXPECT_EQ(journalledJobs(harness.journal()), 1u);
}

TEST(JournalWritesTest, QuittingAndClosingWriteWhatWaitsForTheInterval) {
    ModelHarness harness;
    {
        auto model = harness.makeModel();
        model->setJobs({restoredJob(harness.dir / "a.jpg"), restoredJob(harness.dir / "b.jpg")});
        harness.timers->advance(1);
        model->cancel(model->jobs()[0].id);
        EXPECT_EQ(journalledJobs(harness.journal()), 2u);
        int replies = 0;
        model->setTerminationReply([&] { ++replies; });
        model->finishThenQuit(false);
        EXPECT_EQ(replies, 1);
        EXPECT_EQ(journalledJobs(harness.journal()), 1u);
        model->cancel(model->jobs()[1].id);
    }
    EXPECT_EQ(journalledJobs(harness.journal()), 0u);
}

// ---- the journal written on a thread of its own ----

// The window hands each write to the journal's thread; what a write settles waits until it is on disk.
TEST(JournalThreadTest, AJobStartsAndTheDropMarkerGoesOnlyOnceTheWriteThatHoldsThemIsOnDisk) {
    ModelHarness harness;
    harness.journalWrites = std::make_shared<HeldSerialTasks>();
    auto model = harness.makeModel();
    const fs::path photo = harness.dir / "in" / "a.png";
    mirelo::testing::writeFile(photo, mirelo::testing::pngImage(8, 8, 1));
    const fs::path marker = harness.data() / AppModel::pendingDropFileName;
    model->importImages({photo}, std::nullopt, std::nullopt, Uuid::random());
    harness.runner->runNext();
    ASSERT_EQ(model->jobs().size(), 1u);
    EXPECT_EQ(harness.journalWrites->held.size(), 1u);
    EXPECT_EQ(model->runningCount(), 0u);
    EXPECT_FALSE(fs::exists(harness.journal()));
    EXPECT_TRUE(fs::exists(marker));

    harness.journalWrites->release();
    EXPECT_EQ(journalledJobs(harness.journal()), 1u);
    EXPECT_EQ(model->runningCount(), 1u);
    EXPECT_FALSE(fs::exists(marker));
    harness.runner->runAll();
    EXPECT_EQ(model->jobs()[0].status, Status::completed);
}

// A write's text is taken before it reaches the disk; a job that starts again in between may commit
// more, so its notes outlive that write and go with the next one.
TEST(JournalThreadTest, AJobStartedAgainWhileAWriteIsUnderWayKeepsItsCommitNotes) {
    ModelHarness harness;
    harness.journalWrites = std::make_shared<HeldSerialTasks>();
    auto model = harness.makeModel();
    const fs::path source = harness.dir / "a.jpg";
    bool fail = true;
    harness.script->scripts[source] = [&](const ProcessRequest& request, const auto&) {
        if (!fail) return completedWithoutFiles(request.preset);
        return std::vector<OutputResult>{
            OutputResult{request.preset.outputs[0].id, OutputResult::Status::failed, std::nullopt, "broken"}};
    };
    model->setJobs({waitingJob(source, Uuid::random())});
    model->schedule();
    EXPECT_EQ(model->runningCount(), 0u);
    harness.journalWrites->release();
    ASSERT_EQ(model->runningCount(), 1u);
    const Uuid id = model->jobs()[0].id;
    const fs::path notes = CommitLog::fileFor(harness.data(), id);
    fs::create_directories(notes.parent_path());
    std::ofstream(notes) << "{}\n";
    harness.runner->runAll();
    ASSERT_EQ(model->jobs()[0].status, Status::failed);

    // The failed job's text is taken; before it is on disk the user retries, and the job runs again.
    harness.timers->advance(1);
    ASSERT_EQ(harness.journalWrites->held.size(), 1u);
    fail = false;
    model->retry(id);
    EXPECT_EQ(model->runningCount(), 1u);
    harness.journalWrites->release();
    EXPECT_TRUE(fs::exists(notes));

    harness.runner->runAll();
    EXPECT_EQ(model->jobs()[0].status, Status::completed);
    harness.timers->advance(1);
    harness.journalWrites->release();
    EXPECT_FALSE(fs::exists(notes));
}

// Written outputs are the model's own at once, though their records reach the ledger's file in turn
// with the journal: a watch pass that reloads the ledger meanwhile still sees them as ours; a record
// file that cannot take them is said to be broken.
TEST(JournalThreadTest, RecordedOutputsAreKnownAtOnceAndReachTheLedgerFileInTurn) {
    ModelHarness harness;
    harness.journalWrites = std::make_shared<HeldSerialTasks>();
    auto model = harness.makeModel();
    const OutputLedgerStore disk = OutputLedgerStore::inDataDirectory(harness.data());
    auto runJob = [&](const std::string& name) {
        const fs::path source = harness.dir.write("in/" + name + ".jpg", "x");
        harness.script->scripts[source] = [&harness, name](const ProcessRequest& request, const auto&) {
            return completedResults(request.preset, harness.dir / "out", name, 5);
        };
        model->setJobs({waitingJob(source, Uuid::random())});
        model->schedule();
        harness.journalWrites->release();
        harness.runner->runAll();
        return harness.dir / "out" / (name + "-0.jpg");
    };

    const fs::path output = runJob("photo");
    EXPECT_EQ(harness.journalWrites->held.size(), 1u);
    EXPECT_TRUE(model->ledger().isGeneratedOutput(output));
    EXPECT_FALSE(OutputLedgerStore(disk.url()).load().isGeneratedOutput(output));
    model->setLedger(OutputLedgerStore(disk.url()).load());
    EXPECT_TRUE(model->ledger().isGeneratedOutput(output));
    harness.journalWrites->release();
    EXPECT_TRUE(OutputLedgerStore(disk.url()).load().isGeneratedOutput(output));
    EXPECT_FALSE(model->storageError());

    fs::remove(disk.recordsURL());
    fs::create_directories(disk.recordsURL() / "taken");
    runJob("second");
    EXPECT_FALSE(model->storageError());
    harness.journalWrites->release();
    EXPECT_TRUE(model->storageError());
    EXPECT_EQ(model->message(), "watch_storage_error");
}

// ---- a drop not yet journalled, and a journal that cannot be written ----

TEST(PendingDropTest, AKillBeforeTheDropIsJournalledIsToldAtTheNextStart) {
    ModelHarness harness;
    const fs::path photo = harness.dir / "in" / "a.png";
    mirelo::testing::writeFile(photo, mirelo::testing::pngImage(8, 8, 1));
    const fs::path marker = harness.data() / AppModel::pendingDropFileName;
    {
        auto model = harness.makeModel();
        model->importImages({photo}, std::nullopt, std::nullopt, Uuid::random());
        EXPECT_TRUE(fs::exists(marker));
    }
    // The process died while the jobs were built.
    harness.runner->tasks.clear();
    {
        auto model = harness.makeModel();
        EXPECT_EQ(model->message(), "last_drop_not_saved");
        EXPECT_FALSE(fs::exists(marker));
        model->importImages({photo}, std::nullopt, std::nullopt, Uuid::random());
        harness.runner->runNext();
        EXPECT_EQ(journalledJobs(harness.journal()), 1u);
        EXPECT_FALSE(fs::exists(marker));
        harness.runner->runAll();
    }
    EXPECT_EQ(harness.makeModel()->message(), std::nullopt);

    // Killed once the batch was journalled but before the marker went: the jobs are back, nothing to say.
    const ImageJob journalled = waitingJob(photo, Uuid::random());
    harness.makeModel()->setJobs({journalled});
    std::ofstream(marker) << journalled.batchID.string();
    auto model = harness.makeModel();
    EXPECT_EQ(model->jobs().size(), 1u);
    EXPECT_EQ(model->message(), std::nullopt);
    EXPECT_FALSE(fs::exists(marker));
}

// A kill once the journal holds part of a large drop, still being built, is told at the next start too,
// though the part that was journalled comes back.
TEST(PendingDropTest, AKillWhenOnlyPartOfTheDropIsJournalledIsToldAtTheNextStart) {
    ModelHarness harness;
    std::vector<fs::path> photos;
    for (int i = 0; i < 450; ++i) photos.push_back(harness.dir.write("in/p" + std::to_string(i) + ".png", "x"));
    const fs::path marker = harness.data() / AppModel::pendingDropFileName;
    {
        auto model = harness.makeModel();
        harness.runner->holdPosts = true;
        model->importImages(photos, std::nullopt, std::nullopt, Uuid::random());
        harness.runner->runNext();
        harness.runner->holdPosts = false;
        ASSERT_GE(harness.runner->held.size(), 2u);
        harness.runner->held.front()();
        harness.timers->advance(1);
        EXPECT_GT(journalledJobs(harness.journal()), 0u);
        EXPECT_LT(journalledJobs(harness.journal()), photos.size());
        EXPECT_TRUE(fs::exists(marker));
    }
    harness.runner->held.clear();
    harness.runner->tasks.clear();
    auto model = harness.makeModel();
    EXPECT_FALSE(model->jobs().empty());
    EXPECT_EQ(model->message(), "last_drop_not_saved");
    EXPECT_FALSE(fs::exists(marker));
}

// A full data folder: the batch stays in memory only, the queue pauses with every job still able to start,
// and the notice says the batch will not come back after a restart.
class UnsavedQueueTest : public ::testing::TestWithParam<bool> {};

TEST_P(UnsavedQueueTest, ABatchThatCannotBeJournalledIsListedPausedAndSaidToBeLostOnRestart) {
    ModelHarness harness;
    if (GetParam()) harness.journalWrites = std::make_shared<HeldSerialTasks>();
    auto model = harness.makeModel();
    std::vector<fs::path> photos;
    for (int i = 0; i < 50; ++i) {
        photos.push_back(harness.dir / "in" / ("img" + std::to_string(i) + ".png"));
        mirelo::testing::writeFile(photos.back(), mirelo::testing::pngImage(4, 4, i));
    }
    // The journal's place is taken, as good as a full disk for its replacement.
    fs::create_directories(harness.journal() / "taken");
    model->importImages(photos, std::nullopt, std::nullopt, Uuid::random());
    harness.runner->runAll();
    if (harness.journalWrites) harness.journalWrites->release();
    ASSERT_EQ(model->jobs().size(), 50u);
    EXPECT_TRUE(model->queueStorageFailed());
    EXPECT_TRUE(model->queueState().paused());
    EXPECT_EQ(model->message(), "queue_not_saved");
    EXPECT_EQ(model->runningCount(), 0u);
    for (const auto& job : model->jobs()) {
        EXPECT_EQ(job.status, Status::waiting);
        EXPECT_FALSE(job.needsResume);
    }
    EXPECT_FALSE(fs::exists(harness.data() / AppModel::pendingDropFileName));
}

INSTANTIATE_TEST_SUITE_P(WrittenHereOrOnItsThread, UnsavedQueueTest, ::testing::Bool());

}  // namespace
}  // namespace mirelo::app::testing
