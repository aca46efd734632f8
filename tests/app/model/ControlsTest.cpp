// Queue controls (clear, cancel, remove, retry, reveal) and finishing the work before quitting.
#include <gtest/gtest.h>

#include "ModelFixture.h"

namespace mirelo::app::testing {
namespace {

using Status = ImageJob::Status;

// Puts jobs into a real AppModel in chosen states, applies one queue control or a request to quit,
// and compares the list before and after the held work runs. Jobs start with schedule but end only
// when the runner is driven, so a test can act while some are running and others wait. That gap
// matters throughout: a waiting job changes at once, a running one only when it ends. The reply
// counter set up here shows when quitting is allowed to go ahead.
class ControlsTest : public ::testing::Test {
protected:
    ModelHarness harness;
    std::unique_ptr<AppModel> model = harness.makeModel();
    Uuid batch = Uuid::random();
    int replies = 0;

    void SetUp() override {
        model->setTerminationReply([this] { ++replies; });
    }
    ImageJob job(const std::string& name) { return waitingJob(harness.dir / name, batch); }
};

TEST_F(ControlsTest, RemovingARunningJobOnlyCancelsItUntilItEnds) {
    bool sawCancellation = false;
    harness.script->scripts[harness.dir / "a.jpg"] = [&](const ProcessRequest& request, const auto&) {
        // Read before check, which is expected to leave the script once the job is cancelled. The
        // empty result below is then never reached.
        sawCancellation = request.cancellation->isCancelled();
        request.cancellation->check();
        return std::vector<OutputResult>{};
    };
    model->setJobs({job("a.jpg")});
    model->schedule();
    const Uuid id = model->jobs()[0].id;
    model->remove(id);
    // The first remove leaves the running job in the list, still processing; it only asks for
    // cancellation. After the job has ended as cancelled, the same call takes it out.
    ASSERT_EQ(model->jobs().size(), 1u);
    EXPECT_EQ(model->jobs()[0].status, Status::processing);
    harness.runner->runAll();
    EXPECT_TRUE(sawCancellation);
    ASSERT_EQ(model->jobs().size(), 1u);
    EXPECT_EQ(model->jobs()[0].status, Status::cancelled);
    model->remove(id);
    EXPECT_TRUE(model->jobs().empty());
}

TEST_F(ControlsTest, CancelChangesOnlyWaitingJobs) {
    ImageJob done = job("done.jpg");
    done.status = Status::completed;
    ImageJob restored = job("restored.jpg");
    restored.needsResume = true;
    model->setJobs({done, restored});
    model->cancel(done.id);
    // A job waiting to be resumed counts as waiting and can be cancelled. The completed one and an
    // unknown id are left alone without an error.
    model->cancel(restored.id);
    model->cancel(Uuid::random());
    EXPECT_EQ(model->jobs()[0].status, Status::completed);
    EXPECT_EQ(model->jobs()[1].status, Status::cancelled);
}

TEST_F(ControlsTest, RetryKeepsResultsClearsTheResumeMarkAndPassesThemAsPrevious) {
    OutputResult kept{Uuid::random(), OutputResult::Status::completed, std::nullopt, std::nullopt};
    ImageJob partial = job("partial.jpg");
    partial.status = Status::partial;
    partial.results = {kept};
    partial.error = "read_error";
    ImageJob unavailable = job("unavailable.jpg");
    unavailable.status = Status::failed;
    unavailable.error = "folder_unavailable";
    unavailable.needsResume = true;
    ImageJob completed = job("completed.jpg");
    completed.status = Status::completed;
    ImageJob cancelled = job("cancelled.jpg");
    cancelled.status = Status::cancelled;
    // Paused so that the states set by retry can be checked before a job starts.
    model->queueState().setPaused(true);
    model->setJobs({partial, unavailable, completed, cancelled});

    // Only the partial and the failed job go back to waiting. Completed and cancelled ones keep
    // their status.
    for (const auto& j : std::vector<ImageJob>(model->jobs())) model->retry(j.id);
    const auto& jobs = model->jobs();
    EXPECT_EQ(jobs[0].status, Status::waiting);
    EXPECT_FALSE(jobs[0].error);
    EXPECT_EQ(jobs[0].results, partial.results);
    EXPECT_EQ(jobs[1].status, Status::waiting);
    EXPECT_FALSE(jobs[1].needsResume);
    EXPECT_EQ(jobs[2].status, Status::completed);
    EXPECT_EQ(jobs[3].status, Status::cancelled);

    model->queueState().setPaused(false);
    model->schedule();
    harness.runner->runAll();
    ASSERT_FALSE(harness.script->calls.empty());
    // The partial job is first in the list and so runs first. Its kept results reach the processor
    // as previous.
    EXPECT_EQ(harness.script->calls[0].request.previous, partial.results);
}

TEST_F(ControlsTest, ClearEmptiesEverythingAndRunningJobsEndWithoutAStatus) {
    model->setJobs({job("a.jpg"), job("b.jpg"), job("c.jpg")});
    model->schedule();
    // Two of the three jobs start, as no preferences are set to change the concurrency.
    EXPECT_EQ(model->runningCount(), 2u);
    const auto generation = model->queueGeneration();
    model->clearJobs();
    EXPECT_TRUE(model->jobs().empty());
    EXPECT_TRUE(model->queueState().batches().empty());
    // The generation goes up by one with the clearing, while two jobs are still running.
    EXPECT_EQ(model->queueGeneration(), generation + 1);
    // The journal is saved through a timer, so the time has to pass before the empty queue can be
    // read from disk.
    harness.timers->advance(1);
    EXPECT_EQ(mirelo::testing::readText(harness.journal()), R"({"schemaVersion":2,"jobs":[]})");
    harness.runner->runAll();
    // The two running jobs end only now, and their results must not bring entries back into the
    // cleared list.
    EXPECT_TRUE(model->jobs().empty());
    EXPECT_EQ(model->runningCount(), 0u);
}

TEST_F(ControlsTest, RevealSelectsAnExistingFileAndReportsAMissingOne) {
    const auto present = harness.dir.write("out.jpg", "x");
    model->revealURL(present);
    EXPECT_EQ(harness.files->revealed, std::vector<std::filesystem::path>{present});
    EXPECT_FALSE(model->message());
    model->revealURL(harness.dir / "gone.jpg");
    EXPECT_EQ(model->message(), "output_missing");
    model->setMessage(std::nullopt);
    model->revealURL(std::nullopt);
    EXPECT_EQ(model->message(), "output_missing");
    // Neither the missing file nor the null path was passed on to the desktop, so the count is
    // still 1.
    EXPECT_EQ(harness.files->revealed.size(), 1u);

    // Nothing on the desktop could show it: said, not silent.
    model->setMessage(std::nullopt);
    harness.files->showable = false;
    model->revealURL(present);
    // Here the file exists, so the attempt is made and counted, and its failure is reported with a
    // message of its own.
    EXPECT_EQ(harness.files->revealed.size(), 2u);
    EXPECT_EQ(model->message(), "reveal_failed");
}

TEST_F(ControlsTest, CancelThenQuitEndsWaitingJobsAndAnswersWhenTheRunningOneEnds) {
    auto preferences = harness.makePreferences();
    // With one job at a time a.jpg is running and the other three wait, so cancelling can end
    // those three at once.
    preferences->setConcurrency(1);
    model->setPreferences(preferences);
    struct Stop final : CancellableTask {
        int* count;
        explicit Stop(int* c) : count(c) {}
        void cancel() override { ++*count; }
    };
    int watchStops = 0;
    model->setWatchTask(std::make_shared<Stop>(&watchStops));
    model->setJobs({job("a.jpg"), job("b.jpg"), job("c.jpg"), job("d.jpg")});
    model->schedule();
    model->finishThenQuit(true);
    EXPECT_EQ(watchStops, 1);
    EXPECT_FALSE(model->hasWatchTask());
    EXPECT_EQ(model->jobs()[1].status, Status::cancelled);
    EXPECT_EQ(model->jobs()[3].status, Status::cancelled);
    // No answer yet: a.jpg is still running, and the reply has to wait for its end.
    EXPECT_EQ(replies, 0);
    harness.runner->runAll();
    EXPECT_EQ(replies, 1);
}

TEST_F(ControlsTest, WaitThenQuitDrainsTheQueueAndIgnoresJobsWaitingForResume) {
    model->finishThenQuit(false);
    // With nothing queued the answer comes within the call itself.
    EXPECT_EQ(replies, 1);

    auto other = harness.makeModel();
    int answered = 0;
    other->setTerminationReply([&] { ++answered; });
    ImageJob restored = job("restored.jpg");
    restored.needsResume = true;
    other->setJobs({restored, job("a.jpg"), job("b.jpg"), job("c.jpg")});
    other->queueState().setPaused(true);
    other->finishThenQuit(false);
    // Waiting for the queue lifts the pause, since paused jobs would never drain and the reply
    // would never come.
    EXPECT_FALSE(other->queueState().paused());
    EXPECT_EQ(answered, 0);
    harness.runner->runNext();
    EXPECT_EQ(answered, 0);  // one job ended while others remain
    harness.runner->runAll();
    EXPECT_EQ(answered, 1);
    // The job marked for resume was neither run nor cancelled, and it did not hold up the answer.
    EXPECT_EQ(other->jobs()[0].status, Status::waiting);
}

}  // namespace
}  // namespace mirelo::app::testing
