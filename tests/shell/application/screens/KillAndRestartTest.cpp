// The windowed program's queue against crashes and a full data folder: SIGKILL in the middle of a dropped batch
// or just after the drop, then a start over what it left; and a journal that cannot be written.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <QLabel>
#include <QMessageBox>
#include <QUrl>

#include <cstdlib>
#include <iostream>
#include <map>
#include <random>

#include "ApplicationHarness.h"
#include "ByteFixtures.h"
#include "ChildProcess.h"
#include "mirelo/app/QueueJournal.h"
#include "mirelo/ui/main/MainWindow.h"

namespace mirelo::shell::testing {
namespace {

namespace fs = std::filesystem;
using Status = app::ImageJob::Status;

constexpr int batchSize = 50;
constexpr const char* rootVariable = "MIRELO_KILL_TARGET_ROOT";

std::vector<fs::path> inputsUnder(const fs::path& root) {
    std::vector<fs::path> inputs;
    for (int i = 0; i < batchSize; ++i) inputs.push_back(root / "in" / ("img" + std::to_string(i) + ".png"));
    return inputs;
}

// The committed outputs (the default preset writes them to "mirelo" beside the sources), by name, with the
// identity of the file, which a rewrite would change.
std::map<std::string, ino_t> outputsUnder(const fs::path& root) {
    std::map<std::string, ino_t> outputs;
    std::error_code error;
    for (fs::directory_iterator it(root / "in" / "mirelo", error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        struct stat facts {};
        if (!name.starts_with(".") && ::stat(it->path().c_str(), &facts) == 0) outputs[name] = facts.st_ino;
    }
    return outputs;
}

bool allEnded(const app::AppModel& model) {
    for (const auto& job : model.jobs())
        if (job.isWaitingOrProcessing()) return false;
    return true;
}

// The program to kill: the real application over the given folder, the folder's images dropped on its
// main window; it works until it is killed. Run only as the child of the test below.
TEST(KillTarget, DISABLED_WorksOnTheDroppedBatchUntilKilled) {
    const char* root = std::getenv(rootVariable);
    ASSERT_NE(root, nullptr);
    auto application = startApplication(root, app::pipelineProcessor(), [] {});
    QList<QUrl> urls;
    for (const auto& input : inputsUnder(root)) urls.append(QUrl::fromLocalFile(QString::fromStdString(input.string())));
    ASSERT_TRUE(application->mainWindow().takeDrop(urls));
    std::cout << "dropped" << std::endl;
    waitFor([] { return false; }, 600'000);
}

// This test program again, as the kill target over `root`.
std::unique_ptr<mirelo::testing::ChildProcess> startKillTarget(const fs::path& root) {
    ::setenv(rootVariable, root.c_str(), 1);
    auto child = std::make_unique<mirelo::testing::ChildProcess>(
        "/proc/self/exe",
        std::vector<std::string>{"--gtest_also_run_disabled_tests",
                                 "--gtest_filter=KillTarget.DISABLED_WorksOnTheDroppedBatchUntilKilled"},
        mirelo::testing::UserHome{root / "home"});
    ::unsetenv(rootVariable);
    return child;
}

TEST(KillMidBatch, TheRestartResumesEveryUnfinishedJobAndRedoesNoCommittedOutput) {
    std::mt19937 random(0x6B696C6C);
    for (int trial = 0; trial < 4; ++trial) {
        mirelo::testing::TempDir root;
        for (const auto& input : inputsUnder(root.path()))
            mirelo::testing::writeFile(input, mirelo::testing::pngImage(200, 150, static_cast<int>(input.stem().string().size())));
        // Kill right after an output appears: between its rename and the journal is where work got lost.
        const std::size_t killAt = std::uniform_int_distribution<std::size_t>(1, batchSize - 5)(random);
        SCOPED_TRACE("trial " + std::to_string(trial) + ", killed at output " + std::to_string(killAt));
        {
            const auto child = startKillTarget(root.path());
            ASSERT_TRUE(child->readUntil("dropped", false, std::chrono::seconds(60)));
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
            while (outputsUnder(root.path()).size() < killAt && child->running() &&
                   std::chrono::steady_clock::now() < deadline) {
            }
            child->signal(SIGKILL);
            const auto killed = child->wait();
            ASSERT_EQ(killed.signal, SIGKILL) << killed.out << killed.err;
        }
        const auto committed = outputsUnder(root.path());
        ASSERT_GE(committed.size(), killAt);
        ASSERT_LT(committed.size(), static_cast<std::size_t>(batchSize));

        int exits = 0;
        auto application = startApplication(root.path(), app::pipelineProcessor(), [&] { ++exits; });
        app::AppModel& model = application->model();
        // Every input without an output is among the restored jobs.
        std::set<fs::path> restored;
        for (const auto& job : model.jobs()) restored.insert(job.source);
        for (const auto& input : inputsUnder(root.path()))
            if (!committed.contains(input.filename().string())) EXPECT_TRUE(restored.contains(input)) << input;

        model.resumePending();
        ASSERT_TRUE(waitFor([&] { return allEnded(model); }, 120'000));
        for (const auto& job : model.jobs()) EXPECT_EQ(job.status, Status::completed) << job.source;
        const auto outputs = outputsUnder(root.path());
        // One output per input under its own name: no "img15_1.png" beside "img15.png".
        EXPECT_EQ(outputs.size(), static_cast<std::size_t>(batchSize));
        for (const auto& input : inputsUnder(root.path())) EXPECT_TRUE(outputs.contains(input.filename().string())) << input;
        // What was committed before the kill is the same file afterwards.
        for (const auto& [name, inode] : committed) {
            const auto now = outputs.find(name);
            ASSERT_NE(now, outputs.end()) << name;
            EXPECT_EQ(now->second, inode) << name << " was written again";
        }
        application.reset();
        if (HasFailure()) return;
    }
}

// Killed a moment after the drop, while its jobs are still being built: the next start has them all, or says
// that the drop was not saved; it is never lost without a word.
TEST(KillMidBatch, AKillJustAfterTheDropIsToldAtTheNextStart) {
    mirelo::testing::TempDir root;
    for (const auto& input : inputsUnder(root.path())) mirelo::testing::writeFile(input, mirelo::testing::pngImage(200, 150, 1));
    {
        const auto child = startKillTarget(root.path());
        ASSERT_TRUE(child->readUntil("dropped", false, std::chrono::seconds(60)));
        child->signal(SIGKILL);
        ASSERT_EQ(child->wait().signal, SIGKILL);
    }
    auto application = startApplication(root.path(), app::pipelineProcessor(), [] {});
    if (application->model().jobs().size() == static_cast<std::size_t>(batchSize)) return;
    EXPECT_TRUE(application->model().jobs().empty());
    QMessageBox* notice = nullptr;
    ASSERT_TRUE(waitFor([&] { return (notice = application->mainWindow().findChild<QMessageBox*>()) != nullptr; }));
    ASSERT_TRUE(waitFor([&] { return notice->isVisible(); }));
    EXPECT_EQ(notice->text(), "The images added just before Mirelo last closed were not saved. Add them again.");
    mirelo::testing::saveScreenshot(*notice, "notice-last-drop-not-saved", false);
    application.reset();
    // Told once: the start after that has nothing to say.
    application = startApplication(root.path(), app::pipelineProcessor(), [] {});
    EXPECT_EQ(application->model().message(), std::nullopt);
}

// A data folder that takes no journal (full): the dropped batch is listed, the queue is paused with every job
// still able to start, so the title reads "Processing images" above "Queue paused", and the notice says that
// the batch will not come back after a restart.
TEST(UnsavedQueue, TheListStaysAtWorkAndTheNoticeSaysARestartLosesTheBatch) {
    ApplicationHarness harness;
    Application& application = *harness.application;
    fs::create_directories(harness.folder / "data" / app::QueueJournal::fileName / "taken");
    QList<QUrl> urls;
    for (int i = 0; i < batchSize; ++i) {
        const auto picture = harness.picture(harness.folder / "in" / ("img" + std::to_string(i) + ".png"));
        urls.append(QUrl::fromLocalFile(QString::fromStdString(picture.string())));
    }
    ASSERT_TRUE(application.mainWindow().takeDrop(urls));
    ASSERT_TRUE(waitFor([&] { return application.model().jobs().size() == static_cast<std::size_t>(batchSize); }));
    QMessageBox* notice = nullptr;
    ASSERT_TRUE(waitFor([&] { return (notice = application.mainWindow().findChild<QMessageBox*>()) != nullptr; }));
    EXPECT_EQ(notice->text(), "The queue could not be saved. These images will not come back after a restart, and "
                              "nothing new will start until then.");
    EXPECT_TRUE(application.model().queueState().paused());
    EXPECT_EQ(application.model().runningCount(), 0u);
    mirelo::testing::settle(100);
    QStringList texts;
    for (const QLabel* label : application.mainWindow().findChildren<QLabel*>())
        if (label->isVisibleTo(&application.mainWindow())) texts << label->text();
    EXPECT_TRUE(texts.contains("Processing images")) << texts.join(" | ").toStdString();
    EXPECT_FALSE(texts.contains("Batch finished")) << texts.join(" | ").toStdString();
    EXPECT_TRUE(texts.contains("Queue paused")) << texts.join(" | ").toStdString();
    mirelo::testing::saveScreenshot(application.mainWindow(), "main-unsaved-queue", false);
    mirelo::testing::saveScreenshot(*notice, "notice-queue-not-saved", false);
}

}  // namespace
}  // namespace mirelo::shell::testing
