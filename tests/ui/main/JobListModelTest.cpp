// The queue's list model against the real application model: the item-model rules, the rows each change
// announces, and a batch of 500 whose rows, followed only through the announcements, end right.
#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QSignalSpy>

#include "ModelFixture.h"
#include "mirelo/app/ModelState.h"
#include "mirelo/ui/main/JobListModel.h"

namespace mirelo::ui {
namespace {

using app::ImageJob;
using app::testing::deliverPosted;
using app::testing::ModelHarness;
using app::testing::waitingJob;

// Texts that are their keys, so a row's content is plain to compare.
RowTexts keyTexts() {
    return {[](std::string_view key) { return std::string(key); },
            [](std::string_view message) { return std::string(message); }};
}

// The members are built in declaration order and destroyed in reverse: the harness makes the
// model, the list takes the model's queue state, and the tester watches the list. Each one must
// therefore stay below what it uses; reordering them would hand a constructor something not yet
// built, or leave a member pointing at something already gone.
class JobListModelTest : public ::testing::Test {
protected:
    ModelHarness harness;
    std::unique_ptr<app::AppModel> model = harness.makeModel();
    JobListModel list{model->queueState(), keyTexts()};
    // In Fatal mode a broken item-model rule ends the test program on the spot, so every test on
    // this fixture also checks the signals and indexes of the list without asserting them.
    QAbstractItemModelTester tester{&list, QAbstractItemModelTester::FailureReportingMode::Fatal};

    std::vector<std::filesystem::path> pngs(int count) {
        // The scripted processor reads nothing; the builder only needs a regular file.
        const std::string bytes = "not read";
        std::vector<std::filesystem::path> files;
        for (int i = 0; i < count; ++i) {
            char name[32];
            // Three padded digits give img000.png up to img499.png for 500 files, so the name can
            // be rebuilt from the row number, which the batch test does to check the order.
            std::snprintf(name, sizeof name, "img%03d.png", i);
            files.push_back(harness.dir.write(name, bytes));
        }
        return files;
    }
};

TEST_F(JobListModelTest, OneStatusChangeAnnouncesThatRowAloneAndOneSummary) {
    const Uuid batch = Uuid::random();
    // The pause comes before the jobs are set so that none of them starts; a start would announce
    // row changes of its own and spoil the counts below.
    model->queueState().setPaused(true);
    model->setJobs({waitingJob("/a.jpg", batch), waitingJob("/b.jpg", batch), waitingJob("/c.jpg", batch)});
    ASSERT_EQ(list.rowCount(), 3);
    // What setJobs posted is delivered before the spies exist, so the summary spy counts only the
    // changes made after this point.
    deliverPosted();

    QSignalSpy changed(&list, &QAbstractItemModel::dataChanged);
    QSignalSpy reset(&list, &QAbstractItemModel::modelReset);
    QSignalSpy layout(&list, &QAbstractItemModel::layoutChanged);
    QSignalSpy inserted(&list, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&list, &QAbstractItemModel::rowsRemoved);
    QSignalSpy summary(&model->queueState(), &app::QueueState::summaryChanged);

    model->cancel(model->jobs()[1].id);
    ASSERT_EQ(changed.size(), 1);
    // The first two arguments of dataChanged are the top left and bottom right index. Both on row
    // 1 means the announced range is that single row.
    EXPECT_EQ(changed[0][0].toModelIndex().row(), 1);
    EXPECT_EQ(changed[0][1].toModelIndex().row(), 1);
    EXPECT_EQ(reset.size() + layout.size() + inserted.size() + removed.size(), 0);
    EXPECT_EQ(list.content(1).statusKey, "cancelled");
    EXPECT_EQ(list.data(list.index(1), Qt::AccessibleTextRole).toString(), QStringLiteral("b.jpg, cancelled"));

    // Removing a row announces that row; every change of one turn makes one summary.
    model->remove(model->jobs()[0].id);
    ASSERT_EQ(removed.size(), 1);
    // rowsRemoved carries the parent, then the first and last row, hence arguments 1 and 2. Both
    // are 0 for the one job removed.
    EXPECT_EQ(removed[0][1].toInt(), 0);
    EXPECT_EQ(removed[0][2].toInt(), 0);
    EXPECT_EQ(list.rowCount(), 2);
    // The row signals arrive within the call, but the summary is posted. Nothing has come yet
    // after the cancel and the remove, and one delivery then brings a single summary for both.
    EXPECT_EQ(summary.size(), 0);
    deliverPosted();
    EXPECT_EQ(summary.size(), 1);
    EXPECT_EQ(reset.size(), 0);

    // Only a replacement of the whole list is a reset.
    model->clearJobs();
    EXPECT_EQ(reset.size(), 1);
    EXPECT_EQ(list.rowCount(), 0);
}

TEST_F(JobListModelTest, TheTallyCountsEachStatusAndFollowsEveryChange) {
    const Uuid batch = Uuid::random();
    model->queueState().setPaused(true);
    auto written = [](std::int64_t bytes) {
        OutputResult result;
        result.status = OutputResult::Status::completed;
        result.output = ProcessedOutput{.url = std::filesystem::path("/out/x"), .format = ImageFormat::png, .bytes = bytes};
        return result;
    };
    auto job = [&](const char* path, ImageJob::Status status, std::int64_t in, std::vector<OutputResult> results) {
        ImageJob made = waitingJob(path, batch);
        made.status = status;
        made.inputBytes = in;
        made.results = std::move(results);
        return made;
    };
    ImageJob restored = waitingJob("/restored.jpg", batch);
    // This flag alone moves a waiting job from the waiting count to the awaitingResume count.
    restored.needsResume = true;
    ImageJob two = job("/two.png", ImageJob::Status::waiting, 10, {});
    // A second output makes this job count twice in the outputs: six jobs with one output and this
    // one with two give the 8 expected below.
    two.preset.outputs.push_back(two.preset.outputs.front());
    model->setJobs({job("/done.png", ImageJob::Status::completed, 1'000, {written(400)}),
                    job("/grew.png", ImageJob::Status::completed, 100, {written(150)}),
                    // A partial job's savings never count, though it ended.
                    job("/partial.png", ImageJob::Status::partial, 1'000, {written(10)}),
                    job("/failed.png", ImageJob::Status::failed, 1'000, {}), restored, two,
                    job("/running.png", ImageJob::Status::processing, 5, {})});
    // Ended takes in the two completed jobs, the partial and the failed one, so 4. The savings are
    // 1000 - 400 = 600 for the first job and 100 - 150 = -50 for the one that grew, 550 in all.
    app::QueueTally expected{.waiting = 1, .awaitingResume = 1, .processing = 1, .completed = 2, .ended = 4,
                             .outputs = 8, .savedBytes = 600 - 50};
    EXPECT_EQ(model->queueState().tally(), expected);
    EXPECT_EQ(model->savedBytes(), 550);
    EXPECT_TRUE(model->waitingForResume());

    model->remove(model->jobs()[0].id);
    // The removal has shifted the rows, so index 4 is now the waiting two-output job. Cancelling
    // it takes waiting to 0 and adds one to ended, which makes up for the completed job removed.
    // Its two outputs still count, so outputs only drop from 8 to 7.
    model->cancel(model->jobs()[4].id);
    expected = {.waiting = 0, .awaitingResume = 1, .processing = 1, .completed = 1, .ended = 4, .outputs = 7,
                .savedBytes = -50};
    EXPECT_EQ(model->queueState().tally(), expected);
}

TEST_F(JobListModelTest, FiveHundredJobsFollowedByTheirAnnouncementsEndRight) {
    // What a view holds: each row's content, fetched only when a signal names that row.
    std::vector<JobRowContent> shown;
    // The handlers are connected before the import so that no insertion is missed. Rows go in from
    // first to last, so each one lands at an index the vector has already reached.
    QObject::connect(&list, &QAbstractItemModel::rowsInserted, [&](const QModelIndex&, int first, int last) {
        for (int row = first; row <= last; ++row)
            shown.insert(shown.begin() + row, list.content(row));
    });
    QObject::connect(&list, &QAbstractItemModel::dataChanged, [&](const QModelIndex& top, const QModelIndex& bottom) {
        for (int row = top.row(); row <= bottom.row(); ++row) shown[static_cast<std::size_t>(row)] = list.content(row);
    });
    // The last row is inclusive while erase takes a half-open range, hence the + 1: first = last =
    // 0 erases one entry.
    QObject::connect(&list, &QAbstractItemModel::rowsRemoved, [&](const QModelIndex&, int first, int last) {
        shown.erase(shown.begin() + first, shown.begin() + last + 1);
    });
    QSignalSpy reset(&list, &QAbstractItemModel::modelReset);

    const auto files = pngs(500);
    model->importImages(files, std::nullopt, std::nullopt, Uuid::random());
    harness.runner->runAll();
    deliverPosted();

    ASSERT_EQ(model->jobs().size(), 500u);
    ASSERT_EQ(shown.size(), 500u);
    // None of the three handlers sees a reset, so a rebuild of the list would leave the copy
    // stale. Zero resets shows that the copy was built from row announcements alone.
    EXPECT_EQ(reset.size(), 0);
    for (std::size_t row = 0; row < shown.size(); ++row) {
        char name[32];
        std::snprintf(name, sizeof name, "img%03d", static_cast<int>(row));
        EXPECT_EQ(shown[row].stem, name) << row;
        EXPECT_EQ(shown[row].statusKey, "completed") << row;
        EXPECT_EQ(shown[row].marker, StatusMarker::checkmark) << row;
        // This has to be an ASSERT, because the next check dereferences the optional and an EXPECT
        // would carry on into an empty one.
        ASSERT_TRUE(shown[row].firstButton) << row;
        EXPECT_EQ(shown[row].firstButton->action, RowAction::reveal) << row;
    }
    const app::QueueTally& tally = model->queueState().tally();
    EXPECT_EQ(tally.completed, 500);
    EXPECT_EQ(tally.ended, 500);
    EXPECT_EQ(tally.waiting + tally.processing + tally.awaitingResume, 0);
    EXPECT_FALSE(model->isBusy());
}

}  // namespace
}  // namespace mirelo::ui
