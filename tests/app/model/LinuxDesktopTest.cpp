// The real thread pool and pipeline behind the model, and the desktop services without a session bus.
#include <gtest/gtest.h>

#include <QEventLoop>
#include <QProcess>
#include <QThreadPool>

#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include <cstdlib>
#include <fstream>

#include "ModelFixture.h"
#include "mirelo/codecs/ImageCodec.h"

namespace mirelo::app::testing {
namespace {

// Spins the event loop until `done` holds; the bound only keeps a broken build from hanging.
bool spinUntil(const std::function<bool()>& done) {
    for (int i = 0; i < 20000 && !done(); ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        if (!done()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return done();
}

Bytes smallPNG() {
    Bitmap bitmap(16, 8, PixelLayout::rgba8Premultiplied, ColorSpace::sRGB());
    for (auto& byte : bitmap.mutableData()) byte = 0xFF;
    DecodedImage image{std::move(bitmap), {}, ImageFormat::png, 1, std::nullopt};
    return ImageCodec::encode(image, ImageFormat::png, Quality::balanced, true, "FFFFFF");
}

TEST(LinuxDesktopTest, WithoutASessionBusNotificationsAreRefusedAndFoldersFailQuietly) {
    ensureCoreApplication();
    // Must run before anything in this process opens the session bus.
    setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/mirelo-test-bus", 1);
    const DesktopServices services = DesktopServices::linuxDesktop();
    std::optional<bool> granted;
    services.notifier->requestAuthorization([&](bool answer) { granted = answer; });
    ASSERT_TRUE(spinUntil([&] { return granted.has_value(); }));
    EXPECT_FALSE(*granted);
    std::optional<bool> delivered;
    services.notifier->add({"ID", "Mirelo", "body"}, [&](bool answer) { delivered = answer; });
    ASSERT_TRUE(spinUntil([&] { return delivered.has_value(); }));
    EXPECT_FALSE(*delivered);
    EXPECT_GT(services.physicalMemory(), 0);

    // No file manager can answer: the desktop's default handler gets the folder (the file's own folder for a
    // reveal), and the answer is whether it started.
    std::vector<std::filesystem::path> handed;
    bool handlerWorks = true;
    const auto manager = freedesktopFileManager([&](const std::filesystem::path& folder) {
        handed.push_back(folder);
        return handlerWorks;
    });
    std::vector<bool> answers;
    manager->revealFile("/tmp/out/photo.webp", [&](bool shown) { answers.push_back(shown); });
    manager->openFolder("/tmp/out", [&](bool shown) { answers.push_back(shown); });
    ASSERT_TRUE(spinUntil([&] { return answers.size() == 2; }));
    EXPECT_EQ(handed, (std::vector<std::filesystem::path>{"/tmp/out", "/tmp/out"}));
    EXPECT_EQ(answers, (std::vector<bool>{true, true}));
    handlerWorks = false;
    manager->revealFile("/tmp/out/photo.webp", [&](bool shown) { answers.push_back(shown); });
    ASSERT_TRUE(spinUntil([&] { return answers.size() == 3; }));
    EXPECT_FALSE(answers.back());
    // Without a handler at all, the folder just is not shown; an empty answer is allowed.
    const auto bare = freedesktopFileManager({});
    bare->openFolder("/tmp/out", {});
    bare->revealFile("/tmp/out/photo.webp", [&](bool shown) { answers.push_back(shown); });
    ASSERT_TRUE(spinUntil([&] { return answers.size() == 4; }));
    EXPECT_FALSE(answers.back());
}

// A session bus on which no file manager is registered: the call fails, and the same fallback applies.
TEST(LinuxDesktopTest, ABusWithoutAFileManagerFallsBackToTheDefaultHandler) {
    ensureCoreApplication();
    QProcess bus;
    bus.start("dbus-daemon", {"--session", "--nofork", "--nopidfile", "--print-address=1"});
    if (!bus.waitForStarted(10000)) GTEST_SKIP() << "dbus-daemon is not installed";
    ASSERT_TRUE(spinUntil([&] { return bus.canReadLine(); }));
    const QByteArray address = bus.readLine().trimmed();
    // Must run before anything in this process opens the session bus.
    setenv("DBUS_SESSION_BUS_ADDRESS", address.constData(), 1);
    std::vector<std::filesystem::path> handed;
    const auto manager = freedesktopFileManager([&](const std::filesystem::path& folder) {
        handed.push_back(folder);
        return false;
    });
    std::optional<bool> shown;
    manager->revealFile("/tmp/out/photo.webp", [&](bool answer) { shown = answer; });
    ASSERT_TRUE(spinUntil([&] { return shown.has_value(); }));
    EXPECT_FALSE(*shown);
    EXPECT_EQ(handed, std::vector<std::filesystem::path>{"/tmp/out"});
    bus.terminate();
    bus.waitForFinished(5000);
}

TEST(LinuxDesktopTest, JobsRunOnThePoolThroughThePipelineAndLandInTheLedger) {
    ModelHarness harness;
    DesktopServices services = DesktopServices::linuxDesktop();
    services.notifier = harness.notifier;
    services.sound = harness.sound;
    services.fileManager = harness.files;
    AppModel model(harness.data(), services);
    const auto source = harness.dir.write("in/photo.png", smallPNG());
    const auto vanishing = harness.dir.write("in/vanishing.png", smallPNG());

    Preset preset;
    preset.outputs.front().suffix = "-small";
    preset.useSubfolder = false;
    model.queueState().setPaused(true);
    model.importImages({source, vanishing}, preset, std::nullopt, Uuid::random());
    ASSERT_TRUE(spinUntil([&] { return !model.importing(); }));
    ASSERT_EQ(model.jobs().size(), 2u);
    // The second source goes away between import and processing.
    std::filesystem::remove(vanishing);
    model.queueState().setPaused(false);
    model.schedule();
    ASSERT_TRUE(spinUntil([&] { return !model.isBusy(); }));

    const ImageJob& done = model.jobs()[0];
    EXPECT_EQ(done.status, ImageJob::Status::completed) << done.error.value_or("");
    ASSERT_EQ(done.results.size(), 1u);
    ASSERT_TRUE(done.results[0].output && done.results[0].output->url);
    const auto output = *done.results[0].output->url;
    EXPECT_TRUE(std::filesystem::exists(output));
    EXPECT_TRUE(model.ledger().isGeneratedOutput(output));

    const ImageJob& gone = model.jobs()[1];
    EXPECT_EQ(gone.status, ImageJob::Status::failed);
    ASSERT_TRUE(gone.error);
    EXPECT_TRUE(gone.error->starts_with("source_unavailable (")) << *gone.error;
}

TEST(LinuxDesktopTest, DestroyingTheModelWhileWorkRunsDropsTheLateResults) {
    ModelHarness harness;
    DesktopServices services = DesktopServices::linuxDesktop();
    std::atomic<bool> release = false;
    std::atomic<bool> finished = false;
    JobProcessor slow = [&](const ProcessRequest& request, const auto& onResult) {
        while (!release) std::this_thread::yield();
        OutputResult result{request.preset.outputs[0].id, OutputResult::Status::completed, std::nullopt, std::nullopt};
        onResult(result);
        finished = true;
        return std::vector<OutputResult>{result};
    };
    {
        AppModel model(harness.data(), services, slow);
        model.setJobs({waitingJob(harness.dir / "a.jpg", Uuid::random())});
        model.schedule();
        // The job starts once the journal's own thread has it on disk.
        ASSERT_TRUE(spinUntil([&] { return model.runningCount() == 1u; }));
    }
    release = true;
    ASSERT_TRUE(spinUntil([&] { return finished.load(); }));
    QThreadPool::globalInstance()->waitForDone();
    deliverPosted();
}

// The journal's thread: in the order handed over, waited for, and what was handed over still runs when it goes.
TEST(LinuxDesktopTest, SerialWorkRunsInOrderIsWaitedForAndFinishesBeforeItsThreadGoes) {
    std::vector<int> ran;
    {
        ThreadSerialTasks serial;
        std::atomic<bool> go = false;
        serial.run([&] {
            while (!go) std::this_thread::yield();
            ran.push_back(1);
        });
        serial.run([] { throw std::runtime_error("a write that throws"); });
        serial.run([&] { ran.push_back(2); });
        go = true;
        serial.wait();
        EXPECT_EQ(ran, (std::vector<int>{1, 2}));
        serial.run([&] { ran.push_back(3); });
    }
    EXPECT_EQ(ran, (std::vector<int>{1, 2, 3}));
}

TEST(LinuxDesktopTest, TimersFireUnlessCancelledAndDieWithTheirOwner) {
    ensureCoreApplication();
    int kept = 0, cancelled = 0, orphaned = 0;
    {
        QtMainTimer timer;
        // The watch loop drops the handle at once; the timer still fires.
        (void)timer.after(std::chrono::milliseconds(1), [&] { ++kept; });
        timer.after(std::chrono::milliseconds(1), [&] { ++cancelled; })->cancel();
        ASSERT_TRUE(spinUntil([&] { return kept == 1; }));
        timer.after(std::chrono::milliseconds(1), [&] { ++orphaned; });
    }
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(30);
    while (std::chrono::steady_clock::now() < until) QCoreApplication::processEvents(QEventLoop::AllEvents);
    EXPECT_EQ(kept, 1);
    EXPECT_EQ(cancelled, 0);
    EXPECT_EQ(orphaned, 0);
}

TEST(LinuxDesktopTest, BackgroundCallsComeBackInOrderAndNotAfterTheTasksAreGone) {
    ensureCoreApplication();
    std::vector<int> order;
    bool late = false;
    {
        QtBackgroundTasks tasks;
        tasks.run([&tasks, &order]() -> BackgroundTasks::Continuation {
            tasks.post([&order] { order.push_back(1); });
            return [&order] { order.push_back(2); };
        });
        ASSERT_TRUE(spinUntil([&] { return order.size() == 2; }));
        tasks.post([&late] { late = true; });
    }
    deliverPosted();
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
    EXPECT_FALSE(late);
}

// Background work runs below the main thread's priority, so the windows keep the processor while every
// core encodes.
TEST(LinuxDesktopTest, BackgroundWorkGivesWayToTheMainThread) {
    ensureCoreApplication();
    const int main = ::getpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()));
    if (main >= 19) GTEST_SKIP() << "the test runs at the lowest priority already";
    std::atomic<int> worker = -100;
    QtBackgroundTasks tasks;
    tasks.run([&worker]() -> BackgroundTasks::Continuation {
        worker = ::getpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()));
        return {};
    });
    ASSERT_TRUE(spinUntil([&] { return worker != -100; }));
    EXPECT_GT(worker.load(), main);
}

}  // namespace
}  // namespace mirelo::app::testing
