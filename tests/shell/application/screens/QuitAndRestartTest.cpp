// Quitting the running application while it works, and starting it again over what it left.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QMessageBox>
#include <QScreen>
#include <QPushButton>
#include <QUrl>

#include "ApplicationHarness.h"
#include "mirelo/app/QueueJournal.h"
#include "mirelo/shell/BackgroundServices.h"
#include "mirelo/ui/main/JobListView.h"
#include "mirelo/ui/main/MainWindow.h"

namespace mirelo::shell::testing {
namespace {

using Status = app::ImageJob::Status;

QList<QUrl> urls(const std::vector<std::filesystem::path>& files) {
    QList<QUrl> list;
    for (const auto& file : files) list.append(QUrl::fromLocalFile(QString::fromStdString(file.string())));
    return list;
}

// Finds a button by its object name, which is the choice's enum value written as a decimal number,
// so a choice with value 2 is looked up as "2". The lookup does not depend on the button's text,
// which the first test checks separately. A choice without a button gives null.
QPushButton* button(QMessageBox& box, QuitChoice choice) {
    return box.findChild<QPushButton*>(QString::number(static_cast<int>(choice)));
}

// An empty list counts as not ended, so a wait on this cannot succeed before there are jobs to
// judge.
bool allEnded(const app::AppModel& model) {
    for (const auto& job : model.jobs())
        if (job.isWaitingOrProcessing()) return false;
    return !model.jobs().empty();
}

// Each test starts with one job running and held at the gate, so the application is busy for as
// long as the test needs. Opening the gate lets the job complete.
class QuitWhileWorking : public ::testing::Test {
protected:
    // Members are initialised in the order they are declared: the gate must exist before the
    // harness takes its processor, and the harness before the reference binds to its application.
    std::shared_ptr<Gate> gate = std::make_shared<Gate>();
    ApplicationHarness harness{gate->processor(gate)};
    Application& application = *harness.application;

    void SetUp() override {
        const auto photo = harness.picture(harness.folder / "in" / "photo.png");
        ASSERT_TRUE(application.mainWindow().takeDrop(urls({photo})));
        // The job must be running before a test asks to quit: an idle application quits at once,
        // without a question.
        ASSERT_TRUE(waitFor([&] { return application.model().runningCount() == 1; }));
    }
    // Runs before the members are destroyed, so a job still held at the gate can end before the
    // harness goes.
    void TearDown() override { gate->open = true; }
};

TEST_F(QuitWhileWorking, AsksAndStayingLeavesEverythingRunning) {
    application.requestQuit();
    QMessageBox* box = application.quitQuestion();
    ASSERT_NE(box, nullptr);
    ASSERT_TRUE(waitFor([&] { return box->isVisible(); }, 5000));
    EXPECT_EQ(box->text(), "Mirelo is still working.");
    EXPECT_EQ(box->defaultButton(), button(*box, QuitChoice::finishThenQuit));
    ASSERT_NE(button(*box, QuitChoice::cancelThenQuit), nullptr);
    EXPECT_EQ(button(*box, QuitChoice::finishThenQuit)->text(), "Wait, Then Quit");
    EXPECT_EQ(button(*box, QuitChoice::cancelThenQuit)->text(), "Cancel, Then Quit");
    EXPECT_EQ(button(*box, QuitChoice::stay)->text(), "Keep Working");
    mirelo::testing::saveScreenshot(*box, "quit-question", false);
    // The question as it sits over the main window.
    mirelo::testing::settle(100);
    // Window 0 grabs the whole screen, so the picture has the main window behind the box; the crop
    // keeps the top left 1300 by 900 pixels.
    QGuiApplication::primaryScreen()
        ->grabWindow(0)
        .toImage()
        .copy(0, 0, 1300, 900)
        .save(QString::fromStdString(
            (mirelo::testing::screenshotFolder() / "quit-question-over-main-light.png").string()));
    mirelo::testing::useTheme(true);
    mirelo::testing::saveScreenshot(*box, "quit-question", true);
    mirelo::testing::useTheme(false);

    // A second request while the question is open asks no second question.
    application.requestQuit();
    EXPECT_EQ(application.quitQuestion(), box);

    button(*box, QuitChoice::stay)->click();
    mirelo::testing::settle(100);
    // The question is over, so `box` is not used from here on.
    EXPECT_EQ(application.quitQuestion(), nullptr);
    EXPECT_EQ(harness.exits, 0);
    EXPECT_FALSE(application.model().quitWhenFinished());
    EXPECT_EQ(application.model().runningCount(), 1u);
    EXPECT_TRUE(application.services().watchLoopRunning());
    EXPECT_TRUE(application.services().clipboardRunning());
}

TEST_F(QuitWhileWorking, WaitThenQuitLetsTheJobFinishFirst) {
    application.requestQuit();
    ASSERT_NE(application.quitQuestion(), nullptr);
    button(*application.quitQuestion(), QuitChoice::finishThenQuit)->click();
    // The closed gate holds the job through this pause, so an exit counted here would mean that
    // the quit did not wait for it.
    mirelo::testing::settle(200);
    EXPECT_EQ(harness.exits, 0);
    // The services stop as soon as the quit is decided; the queue drains.
    EXPECT_FALSE(application.services().watchLoopRunning());
    EXPECT_FALSE(application.services().clipboardRunning());
    gate->open = true;
    ASSERT_TRUE(waitFor([&] { return harness.exits == 1; }));
    ASSERT_EQ(application.model().jobs().size(), 1u);
    EXPECT_EQ(application.model().jobs()[0].status, Status::completed);
    // The journal was written after the job ended: nothing is left to resume at the next start.
    EXPECT_TRUE(app::QueueJournal::read(harness.folder / "data" / app::QueueJournal::fileName).empty());
}

TEST_F(QuitWhileWorking, CancelThenQuitEndsTheJobAndQuits) {
    application.requestQuit();
    ASSERT_NE(application.quitQuestion(), nullptr);
    button(*application.quitQuestion(), QuitChoice::cancelThenQuit)->click();
    // The gate is still closed, so the job cannot have completed: the exit has to come from the
    // cancelling.
    ASSERT_TRUE(waitFor([&] { return harness.exits == 1; }));
    ASSERT_EQ(application.model().jobs().size(), 1u);
    EXPECT_EQ(application.model().jobs()[0].status, Status::cancelled);
    EXPECT_TRUE(application.terminated());
    // Nothing asks again once the program is quitting.
    application.requestQuit();
    EXPECT_EQ(application.quitQuestion(), nullptr);
    EXPECT_EQ(harness.exits, 1);
}

TEST(QuitWhenIdle, QuitsAtOnceWithoutAsking) {
    ApplicationHarness harness;
    harness.application->requestQuit();
    EXPECT_EQ(harness.application->quitQuestion(), nullptr);
    // Checked without a wait: with no work to finish, the exit is reported before requestQuit
    // returns.
    EXPECT_EQ(harness.exits, 1);
    EXPECT_FALSE(harness.application->services().watchLoopRunning());
}

TEST(Restart, ShowsTheResumeBannerWithTheRestoredJobsAndResumes) {
    auto gate = std::make_shared<Gate>();
    ApplicationHarness harness(gate->processor(gate));
    const auto first = harness.picture(harness.folder / "in" / "first.png");
    const auto second = harness.picture(harness.folder / "in" / "second.png");
    ASSERT_TRUE(harness.application->mainWindow().takeDrop(urls({first, second})));
    // Both jobs must be listed before the program ends, but one running is enough, since the
    // second may still be queued.
    ASSERT_TRUE(waitFor([&] {
        return harness.application->model().jobs().size() == 2 && harness.application->model().runningCount() >= 1;
    }));

    // The program ends while the jobs run (the session ended, the process was stopped).
    harness.application.reset();
    // Opened only once the first application is gone: earlier, the jobs could have completed and
    // left nothing to restore.
    gate->open = true;
    harness.start();

    // Bound after the start, since the reset destroyed the application that the harness held
    // before.
    Application& application = *harness.application;
    ASSERT_EQ(application.model().jobs().size(), 2u);
    EXPECT_TRUE(application.model().waitingForResume());
    EXPECT_TRUE(application.mainWindow().layoutShown().resumeBanner);
    EXPECT_EQ(application.mainWindow().jobList()->rowCount(), 2);
    // Restored jobs stay idle although the gate is open; they start only with resumePending below.
    EXPECT_EQ(application.model().runningCount(), 0u);
    mirelo::testing::saveScreenshot(application.mainWindow(), "app-restart-resume", false);

    application.model().resumePending();
    ASSERT_TRUE(waitFor([&] { return allEnded(application.model()); }));
    for (const auto& job : application.model().jobs()) EXPECT_EQ(job.status, Status::completed);
    EXPECT_FALSE(application.mainWindow().layoutShown().resumeBanner);
}

}  // namespace
}  // namespace mirelo::shell::testing
