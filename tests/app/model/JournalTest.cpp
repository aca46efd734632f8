// The queue journal: what is written, the start-up repair, whole-journal rejection, and write failures.
#include <gtest/gtest.h>

#include <fstream>

#include "ModelFixture.h"
#include "mirelo/app/QueueJournal.h"
#include "mirelo/core/Json.h"

namespace mirelo::app::testing {
namespace {

using Status = ImageJob::Status;

// Builds journal text from a valid encode, then lets edit change the parsed tree before it is
// dumped again. A rejection case therefore differs from an accepted journal only in what its edit
// touches. With no edit, the jobs pass through unchanged.
std::string journalWith(const std::vector<ImageJob>& jobs, const std::function<void(json::Value&)>& edit = {}) {
    json::Value root = json::parse(QueueJournal::encode(jobs));
    if (edit) edit(root);
    return root.dump();
}

// The parent is created first because ofstream does not make directories. Binary mode keeps the
// bytes exact for later comparisons, and the temporary stream closes at the end of its statement,
// so the text can be read back as soon as this returns.
void writeText(const std::filesystem::path& file, const std::string& text) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
}

std::vector<Uuid> idsOf(const std::vector<ImageJob>& jobs) {
    std::vector<Uuid> ids;
    for (const auto& job : jobs) ids.push_back(job.id);
    return ids;
}

TEST(QueueJournalTest, KeepsOnlyUnfinishedJobsInQueueOrder) {
    const Uuid batch = Uuid::random();
    std::vector<ImageJob> jobs;
    // One job is made for each listed status, so a status added to the list also has to be placed
    // in the expected result below.
    for (Status status : allJobStatuses) {
        ImageJob job = waitingJob("/photos/" + std::string(rawValue(status)) + ".jpg", batch);
        job.status = status;
        jobs.push_back(job);
    }
    const auto written = json::parse(QueueJournal::encode(jobs));
    EXPECT_EQ(written["schemaVersion"], 2);
    std::vector<std::string> statuses;
    for (const auto& job : written["jobs"]) statuses.push_back(job["status"]);
    // The order is that of the input jobs, and completed is among the statuses left out. The
    // comparison is on the whole list, so a missing, extra or moved job fails it.
    EXPECT_EQ(statuses, (std::vector<std::string>{"waiting", "processing", "partial", "failed"}));
    // An empty queue still gives a full object with its version and an empty array. The raw text
    // is compared here, so key order and spacing count too.
    EXPECT_EQ(QueueJournal::encode({}), R"({"schemaVersion":2,"jobs":[]})");
}

// The kept texts give the same journal as a whole encode through changes, removals, additions and
// finished jobs; and the model writes a changed job's new text.
TEST(QueueJournalTest, KeptTextsWriteWhatAWholeEncodeWrites) {
    const Uuid batch = Uuid::random();
    std::vector<ImageJob> jobs;
    for (const char* name : {"a", "b", "c", "d"}) jobs.push_back(waitingJob(std::string("/photos/") + name + ".jpg", batch));
    QueueJournal::EncodedJobs kept;
    // This first call fills the kept texts; the later calls on the same object show whether they
    // stay in step with the jobs.
    EXPECT_EQ(kept.encode(jobs), QueueJournal::encode(jobs));
    jobs[1].status = Status::processing;
    // A job changed in place has to be reported by its id, or the text kept from the first encode
    // could still say waiting.
    kept.forget(jobs[1].id);
    // Removal and addition need no call to forget. The queue goes from a, b, c, d to a, b, d and
    // then to a, b, d, e, and the next encode has to follow it.
    jobs.erase(jobs.begin() + 2);
    jobs.push_back(waitingJob("/photos/e.jpg", batch));
    EXPECT_EQ(kept.encode(jobs), QueueJournal::encode(jobs));
    // A finished job leaves the journal although it stays in the vector, so b, d and e are what
    // remains to be written.
    jobs[0].status = Status::completed;
    kept.forget(jobs[0].id);
    EXPECT_EQ(kept.encode(jobs), QueueJournal::encode(jobs));
    EXPECT_EQ(kept.encode({}), QueueJournal::encode({}));

    ModelHarness harness;
    auto model = harness.makeModel();
    model->setJobs({waitingJob("/photos/a.jpg", batch), waitingJob("/photos/b.jpg", batch)});
    // Both jobs are written as waiting first, so the later flush has to replace text that is
    // already on disk.
    model->flushJournal();
    // The first job starts (its work is held by the fake runner) and the second is cancelled.
    const auto preferences = harness.makePreferences();
    // With room for one job, the second is still waiting when it is cancelled.
    preferences->setConcurrency(1);
    model->setPreferences(preferences);
    model->schedule();
    model->cancel(model->jobs()[1].id);
    model->flushJournal();
    const auto written = json::parse(mirelo::testing::readText(harness.journal()));
    // The cancelled job is gone from the file. The assertion stops the test before index 0 is read
    // from an empty array.
    ASSERT_EQ(written["jobs"].size(), 1u);
    EXPECT_EQ(written["jobs"][0]["status"], "processing");
}

TEST(QueueJournalTest, JobRoundTripsWithoutThumbnailAndWithOptionalKeysOnlyWhenPresent) {
    ImageJob job = waitingJob("/photos/a b.jpg", Uuid::random());
    job.root = "/out";
    job.watchID = Uuid::random();
    job.clipboardFormat = ImageFormat::png;
    job.sourceBookmark = Bytes{1, 2, 3};
    job.outputDirectoryParts = std::vector<std::string>{"Trip", "Day 1"};
    job.sourceFrameCount = 3;
    job.error = "image_only";
    // Set on purpose, so that its absence after decoding shows it was dropped and not merely never
    // there.
    job.thumbnail = Thumbnail{1, 1, {1, 2, 3, 4}};
    OutputResult result;
    result.id = job.preset.outputs.front().id;
    result.status = OutputResult::Status::completed;
    result.output = ProcessedOutput{"/out/a.jpg", ImageFormat::jpeg, 10, 1, 1, false, false};
    job.results = {result};

    json::Writer writer;
    job.encode(writer);
    ImageJob decoded = ImageJob::decode(json::parse(writer.text()));
    EXPECT_FALSE(decoded.thumbnail);
    // The thumbnail is the one expected difference. Clearing it lets a single comparison of whole
    // jobs cover the other fields.
    job.thumbnail.reset();
    EXPECT_EQ(decoded, job);

    json::Writer plain;
    // A job with none of the optional values set must leave their keys out altogether; a key
    // holding null would still be found by contains.
    waitingJob("/a.jpg", Uuid::random()).encode(plain);
    const auto keys = json::parse(plain.text());
    for (const char* optional : {"root", "watchID", "clipboardFormat", "sourceBookmark", "sourceDigest", "watchBookmark",
                                 "rootBookmark", "sourceFolderBookmark", "outputDirectoryParts", "sourceFrameCount",
                                 "error", "thumbnail"})
        EXPECT_FALSE(keys.contains(optional)) << optional;
}

TEST(QueueJournalTest, OutputBytesCountsOnlyProducedOutputs) {
    ImageJob job = waitingJob("/a.jpg", Uuid::random());
    EXPECT_EQ(job.outputBytes(), 0);
    OutputResult withFile;
    withFile.output = ProcessedOutput{"/o.jpg", ImageFormat::jpeg, 700, 1, 1, false, false};
    OutputResult without;
    without.status = OutputResult::Status::failed;
    // The sum is 700 + 0 + 700 = 1400: the failed result has no output and adds nothing, and the
    // repeated one counts twice.
    job.results = {withFile, without, withFile};
    EXPECT_EQ(job.outputBytes(), 1400);
}

// GoogleTest builds a new fixture for each test, so each has its own harness. Models made within
// one test share that harness and its journal path, which lets a test write the file first and
// then start a model on it.
class JournalStartUpTest : public ::testing::Test {
protected:
    ModelHarness harness;
};

TEST_F(JournalStartUpTest, RepairsProcessingJobsMarksAllForResumeAndLeavesTheFileUntilTheNextChange) {
    const Uuid batch = Uuid::random();
    ImageJob running = waitingJob("/photos/running.jpg", batch);
    running.status = Status::processing;
    OutputResult done;
    done.id = running.preset.outputs.front().id;
    done.status = OutputResult::Status::completed;
    // The interrupted job already has one completed output. The repair resets only its status to
    // waiting and must keep this result.
    running.results = {done};
    ImageJob failed = waitingJob("/photos/failed.jpg", batch);
    failed.status = Status::failed;
    failed.error = "read_error";
    const std::string text = journalWith({running, failed});
    writeText(harness.journal(), text);

    auto model = harness.makeModel();
    ASSERT_FALSE(model->queueStorageFailed());
    ASSERT_EQ(model->jobs().size(), 2u);
    EXPECT_EQ(model->jobs()[0].status, Status::waiting);
    EXPECT_EQ(model->jobs()[0].results, running.results);
    EXPECT_EQ(model->jobs()[1].status, Status::failed);
    EXPECT_EQ(model->jobs()[1].error, "read_error");
    for (const auto& job : model->jobs()) EXPECT_TRUE(job.needsResume);
    // The repair lives in memory only: the file still holds the old processing status, byte for
    // byte.
    EXPECT_EQ(mirelo::testing::readText(harness.journal()), text);
    EXPECT_TRUE(model->waitingForResume());
    EXPECT_FALSE(model->isBusy());

    // Restored jobs do not start on their own.
    model->schedule();
    EXPECT_EQ(model->runningCount(), 0u);

    // The random id matches no job, so the queue keeps both, yet the call is enough to have the
    // journal rewritten once the timers advance. The file then shows the repaired status and the
    // resume mark.
    model->remove(Uuid::random());
    harness.timers->advance(1);
    const auto rewritten = json::parse(mirelo::testing::readText(harness.journal()));
    EXPECT_EQ(rewritten["jobs"].size(), 2u);
    EXPECT_EQ(rewritten["jobs"][0]["needsResume"], true);
    EXPECT_EQ(rewritten["jobs"][0]["status"], "waiting");
}

TEST_F(JournalStartUpTest, RejectsTheWholeJournalAndNeverOverwritesIt) {
    const Uuid batch = Uuid::random();
    const std::vector<ImageJob> three{waitingJob("/a.jpg", batch), waitingJob("/b.jpg", batch),
                                      waitingJob("/c.jpg", batch)};
    ImageJob dated = waitingJob("/d.jpg", batch);
    dated.preset.outputs.front().filenameMode = FilenameMode::dateTime;
    // Date-based file names need the job's naming value, so removing it makes this otherwise valid
    // job unacceptable.
    dated.naming.reset();

    // Where an edit spoils one job of three, the other two stay valid, yet the model must end up
    // with no jobs at all. The last two texts fail earlier, as broken JSON and as a root that is
    // an array.
    const std::vector<std::pair<std::string, std::string>> cases{
        {"schema 3", journalWith(three, [](json::Value& r) { r["schemaVersion"] = 3; })},
        {"schema 0", journalWith(three, [](json::Value& r) { r["schemaVersion"] = 0; })},
        {"one job without needsResume", journalWith(three, [](json::Value& r) { r["jobs"][1].erase("needsResume"); })},
        {"unknown status", journalWith(three, [](json::Value& r) { r["jobs"][2]["status"] = "done"; })},
        {"dated names without naming", journalWith({dated})},
        {"invalid preset", journalWith(three, [](json::Value& r) { r["jobs"][0]["preset"]["outputs"] = json::Value::array(); })},
        {"not JSON", "{\"schemaVersion\":2,"},
        {"not an object", "[]"},
    };
    for (const auto& [name, text] : cases) {
        SCOPED_TRACE(name);
        writeText(harness.journal(), text);
        auto model = harness.makeModel();
        EXPECT_TRUE(model->queueStorageFailed());
        EXPECT_EQ(model->message(), "queue_storage_error");
        EXPECT_TRUE(model->jobs().empty());
        // Unlike a failed write, a rejected journal does not pause the queue, and the model still
        // reports ready.
        EXPECT_FALSE(model->queueState().paused());
        EXPECT_TRUE(model->ready());

        // Imports are refused and nothing ever writes the journal in this state.
        model->importImages({"/x.jpg"}, std::nullopt, std::nullopt, Uuid::random());
        EXPECT_FALSE(model->importing());
        model->setJobs({waitingJob("/e.jpg", batch)});
        model->clearJobs();
        EXPECT_EQ(mirelo::testing::readText(harness.journal()), text);
    }
}

// The same date-based preset is accepted when naming is present. Together with the rejected
// versions 0 and 3, this fixes the readable schema versions at 1 and 2.
TEST_F(JournalStartUpTest, DatedNamesWithNamingAndSchemaOneAreRestored) {
    ImageJob dated = waitingJob("/d.jpg", Uuid::random());
    dated.preset.outputs.front().filenameMode = FilenameMode::dateTime;
    writeText(harness.journal(), journalWith({dated}, [](json::Value& r) { r["schemaVersion"] = 1; }));
    auto model = harness.makeModel();
    EXPECT_FALSE(model->queueStorageFailed());
    ASSERT_EQ(idsOf(model->jobs()), std::vector<Uuid>{dated.id});
}

TEST_F(JournalStartUpTest, AFailedWritePausesForGoodAndWaitThenQuitStillEnds) {
    // The model starts before the path is blocked, so its start-up succeeds and the failure comes
    // from the write alone.
    auto model = harness.makeModel();
    // The data directory's place is taken by a file, so the journal cannot be written.
    writeText(harness.data(), "not a folder");
    const Uuid batch = Uuid::random();
    model->setJobs({waitingJob(harness.dir / "a.jpg", batch), waitingJob(harness.dir / "b.jpg", batch)});
    harness.timers->advance(1);
    EXPECT_TRUE(model->queueStorageFailed());
    EXPECT_TRUE(model->queueState().paused());
    EXPECT_EQ(model->message(), "queue_not_saved");

    // From here a write could succeed again. The journal must still not appear after resuming,
    // clearing and setting jobs, which shows that the failure lasts for the life of the model.
    std::filesystem::remove(harness.data());
    model->resumePending();
    model->clearJobs();
    model->setJobs({waitingJob(harness.dir / "a.jpg", batch)});
    EXPECT_FALSE(std::filesystem::exists(harness.journal()));
    model->schedule();
    EXPECT_EQ(model->runningCount(), 0u);

    // Waiting jobs that can never start must not hold the quit up for ever.
    int replies = 0;
    // The reply is set before quitting because the count is checked straight after finishThenQuit,
    // with no timer advanced between. It must be called exactly once.
    model->setTerminationReply([&] { ++replies; });
    EXPECT_FALSE(model->isBusy());
    model->finishThenQuit(false);
    EXPECT_EQ(replies, 1);
}

// A job whose source, mirrored folder names and outputs are named in bytes that are not UTF-8 reads
// back from the journal with every name exactly as it was (folder names came back as U+FFFD).
TEST(JournalNamesTest, NamesThatAreNotUtf8ReadBackExactly) {
    // In UTF-8 the byte E9 must be followed by two continuation bytes, and here a slash or a dot
    // follows instead. Those characters also end the hex escape, which would otherwise take in any
    // hex digits after it.
    ImageJob job = waitingJob("/photos/d\xE9/caf\xE9.jpg", Uuid::random());
    job.root = "/photos/d\xE9";
    // FF never occurs in UTF-8, and C3 starts a two-byte sequence that is cut off by the end of
    // the name.
    job.outputDirectoryParts = std::vector<std::string>{"d\xE9", "sub\xFF\xC3"};
    // Partial is one of the statuses the journal keeps; a completed job would be left out and
    // nothing would be read back.
    job.status = Status::partial;
    job.needsResume = true;
    OutputResult result;
    result.status = OutputResult::Status::completed;
    result.output = ProcessedOutput{};
    result.output->url = "/out/d\xE9/caf\xE9.webp";
    result.output->format = ImageFormat::webp;
    job.results.push_back(result);
    const auto read = QueueJournal::decodeAndRepair(QueueJournal::encode({job}));
    ASSERT_EQ(read.size(), 1u);
    EXPECT_EQ(read[0].source, job.source);
    EXPECT_EQ(read[0].root, job.root);
    EXPECT_EQ(read[0].outputDirectoryParts, job.outputDirectoryParts);
    ASSERT_EQ(read[0].results.size(), 1u);
    EXPECT_EQ(read[0].results[0].output->url, result.output->url);
}

}  // namespace
}  // namespace mirelo::app::testing
