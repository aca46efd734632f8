// Admission under concurrency, memory and the one-PDF rule; the busy test; resuming restored jobs.
#include <gtest/gtest.h>

#include "ModelFixture.h"
#include "mirelo/app/Admission.h"
#include "mirelo/core/Json.h"
#include "mirelo/platform/Bookmark.h"

namespace mirelo::app::testing {
namespace {

using Status = ImageJob::Status;
// Checks which waiting jobs the model starts and how a started job ends. Tests hand jobs to the
// model with setJobs and call schedule, which marks the admitted ones as processing and queues
// their work on the fake runner. Nothing ends until runNext or runAll, so statuses can be read
// between admission and end. One runNext ends one job, and the room it frees is filled with
// further jobs within the same call. ExecutionTest reuses the fixture and scripts the processor to
// return results, throw or write files.
constexpr std::int64_t eightGiB = 8'589'934'592;

ImageJob pdfJob(const std::filesystem::path& source, const Uuid& batch, std::int64_t bytes = 100) {
    ImageJob job = waitingJob(source, batch);
    job.sourceFormat = "PDF";
    job.inputBytes = bytes;
    return job;
}

std::vector<Status> statuses(const AppModel& model) {
    std::vector<Status> result;
    for (const auto& job : model.jobs()) result.push_back(job.status);
    return result;
}

TEST(AdmissionTest, EstimatesAndLimits) {
    const Uuid batch = Uuid::random();
    EXPECT_EQ(memoryEstimate(pdfJob("/a.pdf", batch, 100)), 128'000'400);
    EXPECT_EQ(memoryEstimate(waitingJob("/a.jpg", batch, 10, 10)), 96'000'000);
    // 4000 by 3000 is 12,000,000 pixels, at 64 bytes each 768,000,000. The 10 by 10 image above
    // would come to 6,400 that way and gets the floor of 96,000,000 instead.
    EXPECT_EQ(memoryEstimate(waitingJob("/a.jpg", batch, 4000, 3000)), 768'000'000);
    // The product of the sides is 2 to the power 80, beyond 64 bits, so the estimate must stop at
    // the maximum instead of wrapping to a small number that would be admitted.
    EXPECT_EQ(memoryEstimate(waitingJob("/a.jpg", batch, std::int64_t{1} << 40, std::int64_t{1} << 40)),
              std::numeric_limits<std::int64_t>::max());
    // The budget is a quarter of physical memory: 8,589,934,592 / 4.
    EXPECT_EQ(memoryBudget(eightGiB), 2'147'483'648);

    // A pdf label is case-sensitive.
    ImageJob lower = pdfJob("/a.pdf", batch);
    lower.sourceFormat = "pdf";
    EXPECT_FALSE(isPDFJob(lower));

    // Unset, zero and negative preferences fall back to 2; positive ones are taken as they are.
    const std::vector<std::pair<std::optional<std::int64_t>, std::int64_t>> limits{
        {std::nullopt, 2}, {0, 2}, {-3, 2}, {1, 1}, {4, 4}};
    for (const auto& [preference, expected] : limits) EXPECT_EQ(concurrencyLimit(preference), expected);
}

class SchedulerTest : public ::testing::Test {
protected:
    // Declared first because the model and the preferences are built from it, and destroyed last
    // because the model reads the harness's clock and script.
    ModelHarness harness;
    std::unique_ptr<AppModel> model = harness.makeModel();
    std::shared_ptr<AppPreferences> preferences = harness.makePreferences();
    Uuid batch = Uuid::random();

    void queue(std::vector<ImageJob> jobs) {
        // Replaces the listed jobs, so a test can call this again for a new round; work already
        // queued on the runner stays there.
        model->setJobs(std::move(jobs));
        model->schedule();
    }
};

TEST_F(SchedulerTest, ConcurrencyPreferenceIsReadOnEveryPass) {
    // Four jobs are offered each time, more than the highest limit here, so the running count
    // shows the limit itself.
    const std::vector<std::pair<std::optional<std::int64_t>, std::size_t>> cases{
        {std::nullopt, 2}, {0, 2}, {-1, 2}, {1, 1}, {3, 3}};
    for (const auto& [concurrency, running] : cases) {
        // 99 labels the case without a preference, where the model is given no preferences store
        // at all.
        SCOPED_TRACE(concurrency.value_or(99));
        auto fresh = harness.makeModel();
        if (concurrency) {
            preferences->setConcurrency(*concurrency);
            fresh->setPreferences(preferences);
        }
        fresh->setJobs({waitingJob("/1.jpg", batch), waitingJob("/2.jpg", batch), waitingJob("/3.jpg", batch),
                        waitingJob("/4.jpg", batch)});
        fresh->schedule();
        EXPECT_EQ(fresh->runningCount(), running);
        // The runner is shared by the models of all rows. Dropping the tasks unrun keeps work of a
        // model about to be destroyed from being called later.
        harness.runner->tasks.clear();
    }
    // The stored value is left as the user set it.
    EXPECT_EQ(preferences->concurrency(), 3);
}

TEST_F(SchedulerTest, MemoryBudgetAdmitsTwoLargeImagesAndHoldsTheThird) {
    // Four slots for four jobs, so that memory alone can hold one back.
    preferences->setConcurrency(4);
    model->setPreferences(preferences);
    queue({waitingJob("/1.jpg", batch, 4000, 3000), waitingJob("/2.jpg", batch, 4000, 3000),
           waitingJob("/3.jpg", batch, 4000, 3000), waitingJob("/4.jpg", batch)});
    // Two images need 1,536,000,000 bytes and fit in the 2,147,483,648 budget; a third would make
    // 2,304,000,000.
    EXPECT_EQ(statuses(*model), (std::vector<Status>{Status::processing, Status::processing, Status::waiting,
                                                     Status::waiting}));
    // Head-of-line: the small job behind the refused one waits too.
    harness.runner->runNext();
    // With one large image gone, two large ones and the small one need 768,000,000 + 768,000,000 +
    // 96,000,000 = 1,632,000,000 bytes, so both waiting jobs start.
    EXPECT_EQ(statuses(*model), (std::vector<Status>{Status::completed, Status::processing, Status::processing,
                                                     Status::processing}));
}

TEST_F(SchedulerTest, AnOversizedJobRunsAloneWhenNothingElseRuns) {
    preferences->setConcurrency(4);
    model->setPreferences(preferences);
    // 900,000,000 pixels are estimated at 57,600,000,000 bytes, far over the budget. Since nothing
    // else runs it is admitted anyway, as it could otherwise never start; the small job then finds
    // no memory left.
    queue({waitingJob("/huge.jpg", batch, 30000, 30000), waitingJob("/small.jpg", batch)});
    EXPECT_EQ(statuses(*model), (std::vector<Status>{Status::processing, Status::waiting}));
}

TEST_F(SchedulerTest, TwoPDFsNeverRunTogetherButAPDFJoinsARunningImage) {
    preferences->setConcurrency(4);
    model->setPreferences(preferences);
    // These jobs are small enough for memory and slots to allow all four, so what waits does so
    // because of the PDF rule. The last image is held up by the second PDF ahead of it.
    queue({waitingJob("/1.jpg", batch), pdfJob("/a.pdf", batch), pdfJob("/b.pdf", batch), waitingJob("/2.jpg", batch)});
    EXPECT_EQ(statuses(*model), (std::vector<Status>{Status::processing, Status::processing, Status::waiting,
                                                     Status::waiting}));
    harness.runner->runNext();  // the image ends
    // The image's end frees a slot, but the first PDF still runs and keeps the second one out.
    EXPECT_EQ(statuses(*model)[2], Status::waiting);
    harness.runner->runNext();  // the first PDF ends
    EXPECT_EQ(statuses(*model), (std::vector<Status>{Status::completed, Status::completed, Status::processing,
                                                     Status::processing}));
}

TEST_F(SchedulerTest, ClearedJobsStillCountForThePDFRuleAndTheMemoryBudgetUntilTheyEnd) {
    preferences->setConcurrency(4);
    model->setPreferences(preferences);

    // A cleared PDF keeps running: a new PDF waits for its end, and so does the image behind it.
    queue({pdfJob("/a.pdf", batch)});
    // Clearing empties the list but leaves the PDF's task in the runner, where it still counts as
    // running.
    model->clearJobs();
    queue({pdfJob("/b.pdf", batch), waitingJob("/1.jpg", batch)});
    EXPECT_EQ(statuses(*model), (std::vector<Status>{Status::waiting, Status::waiting}));
    harness.runner->runNext();  // the cleared PDF ends
    EXPECT_EQ(statuses(*model), (std::vector<Status>{Status::processing, Status::processing}));
    // Ends the second PDF and the image, so the memory part below starts with nothing running.
    harness.runner->runAll();

    // Two cleared 12-megapixel images hold 1,536,000,000 of the 2,147,483,648 bytes until they end.
    queue({waitingJob("/2.jpg", batch, 4000, 3000), waitingJob("/3.jpg", batch, 4000, 3000)});
    // The rest of the test means nothing unless both images were admitted before they are cleared.
    ASSERT_EQ(model->runningCount(), 2u);
    model->clearJobs();
    queue({waitingJob("/4.jpg", batch, 4000, 3000)});
    EXPECT_EQ(statuses(*model), (std::vector<Status>{Status::waiting}));
    // One cleared image ends, leaving 768,000,000 bytes in use, and the new image fits beside it.
    harness.runner->runNext();
    EXPECT_EQ(statuses(*model), (std::vector<Status>{Status::processing}));
}

TEST_F(SchedulerTest, JobsWaitingForResumeArePassedOverAndDoNotMakeTheModelBusy) {
    ImageJob restored = waitingJob("/old.jpg", batch);
    restored.needsResume = true;
    model->setJobs({restored});
    // The restored job has status waiting, yet it does not count as busy, because it cannot start
    // until it is resumed.
    EXPECT_FALSE(model->isBusy());
    EXPECT_TRUE(model->waitingForResume());

    model->queueState().setPaused(true);
    model->setJobs({restored, waitingJob("/new.jpg", batch)});
    model->schedule();
    EXPECT_EQ(model->runningCount(), 0u);
    EXPECT_TRUE(model->isBusy());  // paused, yet a startable job waits

    model->queueState().setPaused(false);
    model->schedule();
    // Unlike a job refused for memory or the PDF rule, one that needs resuming does not block
    // those behind it.
    EXPECT_EQ(statuses(*model), (std::vector<Status>{Status::waiting, Status::processing}));
}

TEST_F(SchedulerTest, ResumeResolvesBookmarksAndFailsOnlyTheStaleOne) {
    const auto present = harness.dir.write("present.jpg", "x");
    const auto vanishing = harness.dir.write("vanishing.jpg", "x");
    // This path does not exist; the bookmark leads to the real file, and resuming must put that
    // file's path into the job.
    ImageJob good = waitingJob("/moved/present.jpg", batch);
    good.sourceBookmark = platform::makeBookmark(present);
    good.needsResume = true;
    ImageJob stale = waitingJob(vanishing, batch);
    stale.sourceBookmark = platform::makeBookmark(vanishing);
    stale.needsResume = true;
    // The bookmark was made while the file existed, so it is well formed but no longer resolves.
    std::filesystem::remove(vanishing);
    ImageJob noBookmark = waitingJob("/plain.jpg", batch);
    noBookmark.needsResume = true;
    model->setJobs({stale, good, noBookmark});
    // Paused beforehand to show that resumePending lifts the pause and starts jobs without a
    // separate call to schedule.
    model->queueState().setPaused(true);

    model->resumePending();
    const auto& jobs = model->jobs();
    EXPECT_EQ(jobs[0].status, Status::failed);
    EXPECT_EQ(jobs[0].error, "folder_unavailable");
    // The failed job keeps its mark, while the jobs that resumed lose theirs.
    EXPECT_TRUE(jobs[0].needsResume);
    // Compared in canonical form, since a temporary folder may be reached through a symbolic link.
    EXPECT_EQ(jobs[1].source, std::filesystem::weakly_canonical(present));
    EXPECT_FALSE(jobs[1].needsResume);
    EXPECT_EQ(jobs[1].status, Status::processing);
    EXPECT_EQ(jobs[2].status, Status::processing);
    EXPECT_FALSE(model->queueState().paused());
}

// Same fixture under its own suite name, separating how jobs end from how they are admitted.
class ExecutionTest : public SchedulerTest {};

TEST_F(ExecutionTest, FinalStatusRulesAndFirstFailedError) {
    using R = OutputResult::Status;
    auto result = [](R status, std::optional<std::string> error = std::nullopt) {
        OutputResult r;
        r.id = Uuid::random();
        r.status = status;
        r.error = std::move(error);
        return r;
    };
    struct Case {
        std::vector<OutputResult> results;
        Status status;
        std::optional<std::string> error;
    };
    // No results count as completed. A failure beside a completed output gives partial; with
    // nothing completed, failed outranks cancelled and cancelled outranks skipped. The error comes
    // from the first failed result, so "invalid_output" wins over "x", and it stays empty when
    // that result has none.
    const std::vector<Case> cases{
        {{}, Status::completed, std::nullopt},
        {{result(R::completed), result(R::completed)}, Status::completed, std::nullopt},
        {{result(R::completed), result(R::skipped), result(R::failed, "read_error")}, Status::partial, "read_error"},
        {{result(R::skipped), result(R::failed, "invalid_output"), result(R::failed, "x")}, Status::failed,
         "invalid_output"},
        {{result(R::skipped), result(R::cancelled)}, Status::cancelled, std::nullopt},
        {{result(R::failed), result(R::cancelled)}, Status::failed, std::nullopt},
        {{result(R::skipped), result(R::skipped)}, Status::skipped, std::nullopt},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        // Scripts are looked up by source path, so each row gets a path of its own and cannot pick
        // up an earlier row's script.
        const auto source = std::filesystem::path("/case" + std::to_string(i) + ".jpg");
        harness.script->scripts[source] = [results = cases[i].results](const ProcessRequest&, const auto&) {
            return results;
        };
        model->setJobs({waitingJob(source, batch)});
        model->schedule();
        harness.runner->runAll();
        ASSERT_EQ(model->jobs().size(), 1u);
        EXPECT_EQ(model->jobs()[0].status, cases[i].status);
        EXPECT_EQ(model->jobs()[0].error, cases[i].error);
        EXPECT_EQ(model->jobs()[0].results, cases[i].results);
        EXPECT_EQ(model->runningCount(), 0u);
    }
}

TEST_F(ExecutionTest, ResultsMergeWhileRunningAndTheReturnedListReplacesThem) {
    Preset three;
    three.outputs = {OutputSpec(), OutputSpec(), OutputSpec()};
    ImageJob job = waitingJob("/three.jpg", batch);
    job.preset = three;
    std::vector<std::vector<OutputResult>> seen;
    harness.script->scripts["/three.jpg"] = [&](const ProcessRequest& request, const auto& onResult) {
        std::vector<OutputResult> results;
        for (const auto& output : request.preset.outputs) {
            OutputResult progress{output.id, OutputResult::Status::processing, std::nullopt, std::nullopt};
            // Both reports for an output carry the same id, so the second must replace the first.
            // Appending instead would leave six entries for three outputs.
            onResult(progress);
            OutputResult done{output.id, OutputResult::Status::completed, std::nullopt, std::nullopt};
            onResult(done);
            results.push_back(done);
        }
        return results;
    };
    // Connected before the job is queued, and limited to snapshots taken while it is processing,
    // so the list returned at the end cannot hide a faulty merge.
    QObject::connect(&model->queueState(), &QueueState::jobsChanged, [&] {
        if (!model->jobs().empty() && model->jobs()[0].status == Status::processing)
            seen.push_back(model->jobs()[0].results);
    });
    queue({job});
    harness.runner->runAll();
    // Each output replaced its own processing entry; the final list is in output order.
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back().size(), 3u);
    EXPECT_EQ(model->jobs()[0].status, Status::completed);
    ASSERT_EQ(model->jobs()[0].results.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(model->jobs()[0].results[i].id, three.outputs[i].id);
    // Fires the timers due within the next second before the journal is read from disk.
    harness.timers->advance(1);
    const auto journal = json::parse(mirelo::testing::readText(harness.journal()));
    EXPECT_TRUE(journal["jobs"].empty());  // completed jobs are not journalled
}

TEST_F(ExecutionTest, ThrownFailuresBecomeReadableErrors) {
    struct Case {
        std::function<void()> raise;
        Status status;
        std::string error;
    };
    // Whatever the processor throws must end the job with an error text. Cancellation alone gives
    // the cancelled status; the thrown int shows that even something that is no std::exception is
    // caught. The filesystem row builds its expected text from the same error code, because the
    // system's message differs between platforms.
    const std::vector<Case> cases{
        {[] { throw CancellationError(); }, Status::cancelled, "cancelled"},
        {[] { throw ProcessingError::invalidPreset("output_path_conflict"); }, Status::failed, "output_path_conflict"},
        {[] { throw CodecError::invalidInput(); }, Status::failed, CodecError::invalidInput().errorDescription()},
        {[] {
             throw std::filesystem::filesystem_error("gone", "/vanished.jpg",
                                                     std::make_error_code(std::errc::no_such_file_or_directory));
         },
         Status::failed, "source_unavailable (" + std::make_error_code(std::errc::no_such_file_or_directory).message() + ")"},
        {[] { throw 42; }, Status::failed, "processing_failed"},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        const auto source = std::filesystem::path("/throw" + std::to_string(i) + ".jpg");
        harness.script->scripts[source] = [raise = cases[i].raise](const ProcessRequest&, const auto&)
            -> std::vector<OutputResult> {
            raise();
            // Not reached, as each raise above throws; it gives the lambda a value to return.
            return {};
        };
        model->setJobs({waitingJob(source, batch)});
        model->schedule();
        harness.runner->runAll();
        EXPECT_EQ(model->jobs()[0].status, cases[i].status);
        EXPECT_EQ(model->jobs()[0].error, cases[i].error);
    }
}

TEST_F(ExecutionTest, RequestCarriesTheJobAndAStaleClipboardFolderFailsBeforeProcessing) {
    const auto folder = harness.dir / "clipout";
    std::filesystem::create_directories(folder);
    ImageJob clip = waitingJob("/clip.png", batch);
    clip.clipboardFormat = ImageFormat::png;
    clip.rootBookmark = platform::makeBookmark(folder);
    // Without a naming context of its own, the job must get one made from the harness's clock, as
    // checked below.
    clip.naming.reset();
    clip.sourceDigest = "abc";
    clip.outputDirectoryParts = std::vector<std::string>{"Trip"};
    queue({clip});
    harness.runner->runAll();
    ASSERT_EQ(harness.script->calls.size(), 1u);
    // Refers into the calls vector, so it is good only until another call is recorded.
    const auto& request = harness.script->calls[0].request;
    EXPECT_EQ(request.rootOverride, std::filesystem::weakly_canonical(folder));
    EXPECT_EQ(request.expectedInputFormat, ImageFormat::png);
    EXPECT_EQ(request.expectedSourceDigest, "abc");
    EXPECT_EQ(request.outputDirectoryParts, clip.outputDirectoryParts);
    EXPECT_EQ(request.naming, OutputNamingContext::make(1, harness.clock));

    // remove deletes a folder only when it is empty, which holds here because an unscripted source
    // produces no files.
    std::filesystem::remove(folder);
    ImageJob again = clip;
    // A new id makes this a separate job rather than the one that has just ended.
    again.id = Uuid::random();
    queue({again});
    harness.runner->runAll();
    // Still one call: the bookmark is resolved before the processor is called, so a missing folder
    // fails the job without any processing.
    EXPECT_EQ(harness.script->calls.size(), 1u);
    EXPECT_EQ(model->jobs()[0].status, Status::failed);
    EXPECT_EQ(model->jobs()[0].error, "folder_unavailable");
}

TEST_F(ExecutionTest, WrittenOutputsAreRecordedInTheLedgerEvenForAJobClearedWhileRunning) {
    const auto source = harness.dir.write("in/photo.jpg", "x");
    ImageJob job = waitingJob(source, batch);
    harness.script->scripts[source] = [&](const ProcessRequest& request, const auto&) {
        // Writes real files numbered from 0, which is why the ledger is asked about photo-0.jpg
        // below.
        return completedResults(request.preset, harness.dir / "out", "photo", 5);
    };
    queue({job});
    // Cleared after admission but before the work runs, so the results come back for a job no
    // longer listed; its files must still be known as the model's own output.
    model->clearJobs();
    harness.runner->runAll();
    EXPECT_TRUE(model->jobs().empty());
    EXPECT_EQ(model->runningCount(), 0u);
    const auto output = harness.dir / "out" / "photo-0.jpg";
    EXPECT_TRUE(model->ledger().isGeneratedOutput(output));
    EXPECT_TRUE(std::filesystem::exists(harness.data() / "watch-ledger-v1.json.lock"));
}

}  // namespace
}  // namespace mirelo::app::testing
