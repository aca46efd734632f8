// The watch and clipboard hosts hand their batches to the model's job building.
#include <gtest/gtest.h>

#include "ModelFixture.h"
#include "mirelo/app/ModelHosts.h"

namespace mirelo::app::testing {
namespace {

TEST(ModelHostsTest, BatchesFromTheWatchLoopAndTheClipboardBecomeJobs) {
    ModelHarness harness;
    auto model = harness.makeModel();
    model->setPaused(true);
    ModelWatchHost watch(*model);
    ModelClipboardHost clipboard(*model);

    WatchBatch batch;
    batch.files = {harness.dir.write("w.jpg", "x")};
    batch.watchID = Uuid::random();
    batch.batchID = Uuid::random();
    bool watchDone = false;
    watch.submitWatchBatch(batch, [&] { watchDone = true; });
    harness.runner->runNext();
    EXPECT_TRUE(watchDone);
    ASSERT_EQ(model->jobs().size(), 1u);
    EXPECT_EQ(model->jobs()[0].watchID, batch.watchID);

    ClipboardSubmission submission;
    submission.id = Uuid::random();
    submission.naming = OutputNamingContext{1, "20240101120000"};
    const auto staged = harness.dir.write("clip.png", "x");
    submission.formats[staged] = ImageFormat::png;
    bool clipDone = false;
    clipboard.submitClipboardBatch({staged}, Preset(), ProcessingOptions(), harness.dir / "out", submission,
                                   [&] { clipDone = true; });
    harness.runner->runNext();
    EXPECT_TRUE(clipDone);
    ASSERT_EQ(model->jobs().size(), 2u);
    EXPECT_EQ(model->jobs()[1].batchID, submission.id);
    EXPECT_EQ(model->jobs()[1].clipboardFormat, ImageFormat::png);

    int replies = 0;
    model->setTerminationReply([&] { ++replies; });
    clipboard.allowTermination();
    clipboard.allowTermination();
    EXPECT_EQ(replies, 1);
}

}  // namespace
}  // namespace mirelo::app::testing
