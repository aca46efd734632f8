// The model as the watch loop's and the clipboard watcher's host: their batches become its jobs.
#include <gtest/gtest.h>

#include "ModelFixture.h"

namespace mirelo::app::testing {
namespace {

// Drives the model through its WatchHost and ClipboardHost interfaces and checks what reaches the
// job list and the published state. An enqueued batch becomes work on the fake runner, and one
// runNext both builds its job and delivers its completion callback. The queue is paused first, so
// the new job does not start and the second runNext meets the clipboard batch rather than the
// first job's processing.
TEST(ModelHostsTest, BatchesFromTheWatchLoopAndTheClipboardBecomeJobs) {
    ModelHarness harness;
    auto model = harness.makeModel();
    model->queueState().setPaused(true);
    WatchHost& watch = *model;
    ClipboardHost& clipboard = *model;

    EnqueueRequest batch;
    batch.urls = {harness.dir.write("w.jpg", "x")};
    batch.watchID = Uuid::random();
    batch.batchID = Uuid::random();
    bool watchDone = false;
    watch.enqueue(batch, [&] { watchDone = true; });
    harness.runner->runNext();
    EXPECT_TRUE(watchDone);
    ASSERT_EQ(model->jobs().size(), 1u);
    EXPECT_EQ(model->jobs()[0].watchID, batch.watchID);

    ClipboardSubmission submission;
    submission.id = Uuid::random();
    submission.naming = OutputNamingContext{1, "20240101120000"};
    const auto staged = harness.dir.write("clip.png", "x");
    // Formats are keyed by staged path; the job built from that path must carry the format found
    // here.
    submission.formats[staged] = ImageFormat::png;
    bool clipDone = false;
    clipboard.enqueue(
        {.urls = {staged}, .root = harness.dir / "out", .clipboard = submission, .batchID = submission.id},
        [&] { clipDone = true; });
    harness.runner->runNext();
    EXPECT_TRUE(clipDone);
    ASSERT_EQ(model->jobs().size(), 2u);
    EXPECT_EQ(model->jobs()[1].batchID, submission.id);
    EXPECT_EQ(model->jobs()[1].clipboardFormat, ImageFormat::png);

    int replies = 0;
    model->setTerminationReply([&] { ++replies; });
    clipboard.answerTermination();
    // The first answer uses up the reply, so a second one must not call it again.
    clipboard.answerTermination();
    EXPECT_EQ(replies, 1);
}

TEST(ModelHostsTest, EachPartSignalsOnlyItsOwnRealChanges) {
    ModelHarness harness;
    auto model = harness.makeModel();
    int queue = 0, watch = 0, clipboard = 0;
    QObject::connect(&model->queueState(), &QueueState::pausedChanged, [&] { ++queue; });
    QObject::connect(&model->watchState(), &WatchState::watchErrorsChanged, [&] { ++watch; });
    QObject::connect(&model->clipboardState(), &ClipboardState::clipboardIssueChanged, [&] { ++clipboard; });

    // What the watch loop changes through its host is the model's own published part.
    WatchHost& host = *model;
    const Uuid id = Uuid::random();
    host.watchState().setWatchErrors({{id, "watch_source_unavailable"}});
    // Setting an equal value again must stay silent, or the watch count would reach 2.
    host.watchState().setWatchErrors({{id, "watch_source_unavailable"}});
    EXPECT_EQ(model->watchState().watchErrors().at(id), "watch_source_unavailable");
    model->clipboardState().setClipboardIssue("clipboard_storage_error");
    model->queueState().setPaused(true);
    model->queueState().setPaused(true);
    // Comparing the three counts together also shows that no part signalled for another's change.
    EXPECT_EQ(std::tuple(queue, watch, clipboard), std::tuple(1, 1, 1));
}

}  // namespace
}  // namespace mirelo::app::testing
