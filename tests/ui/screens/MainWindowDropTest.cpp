// Drops on the main window with a real model: a local file becomes a finished job, other URLs are refused.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QImage>
#include <QUrl>

#include "Screens.h"
#include "TempDir.h"
#include "mirelo/app/AppModel.h"
#include "mirelo/app/AppPreferences.h"
#include "mirelo/ui/main/JobListView.h"
#include "mirelo/ui/main/MainWindow.h"

namespace mirelo::ui {
namespace {

using Status = app::ImageJob::Status;

// Runs the event loop until `done` holds or the time is up.
bool waitFor(const std::function<bool()>& done, int milliseconds = 30000) {
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < milliseconds) testing::settle(20);
    return done();
}

struct DropHarness {
    mirelo::testing::TempDir folder;
    app::AppPreferences preferences{platform::UserDefaults(folder / "defaults.json")};
    app::AppModel model{folder / "data", app::DesktopServices::linuxDesktop()};
    MainWindow window{model, preferences, nullptr, true};

    DropHarness() {
        preferences.setLanguage(AppLanguage::english);
        testing::useTheme(false);
        window.show();
        testing::settle();
    }
    std::filesystem::path picture(const char* name) {
        const auto path = folder / name;
        QImage image(40, 30, QImage::Format_RGB32);
        image.fill(QColor(30, 120, 200));
        EXPECT_TRUE(image.save(QString::fromStdString(path.string()), "PNG"));
        return path;
    }
};

TEST(MainWindowDrop, ALocalFileBecomesAFinishedJobWithItsOutputOnDisk) {
    DropHarness harness;
    const auto source = harness.picture("drop me.png");
    const auto& queue = harness.model.queueState();
    ASSERT_TRUE(harness.window.takeDrop({QUrl("https://example.com/remote.png"),
                                         QUrl::fromLocalFile(QString::fromStdString(source.string())),
                                         QUrl("file://elsewhere/share/x.png")}));
    ASSERT_TRUE(waitFor([&] {
        return !queue.jobs().empty() && queue.jobs().front().status != Status::waiting &&
               queue.jobs().front().status != Status::processing;
    }));
    ASSERT_EQ(queue.jobs().size(), 1u);
    const auto& job = queue.jobs().front();
    EXPECT_EQ(job.source, source);
    EXPECT_EQ(job.status, Status::completed) << job.error.value_or("");
    ASSERT_FALSE(job.results.empty());
    ASSERT_TRUE(job.results.front().output);
    ASSERT_TRUE(job.results.front().output->url);
    EXPECT_TRUE(std::filesystem::exists(*job.results.front().output->url));
    EXPECT_EQ(harness.window.layoutShown().content, MainContent::jobList);
    EXPECT_EQ(harness.window.jobList()->rows().size(), 1u);
}

TEST(MainWindowDrop, WatchModeTakesOneFolderAndOtherwiseSaysSo) {
    DropHarness harness;
    harness.window.setWatchMode(true);
    std::optional<std::filesystem::path> begun;
    harness.window.beginAddWatch = [&](const std::optional<std::filesystem::path>& folder) { begun = folder; };
    const auto folderURL = QUrl::fromLocalFile(QString::fromStdString(harness.folder.path().string()));
    ASSERT_TRUE(harness.window.takeDrop({folderURL, folderURL}));
    EXPECT_EQ(harness.model.message(), std::optional<std::string>("watch_one_folder"));
    EXPECT_FALSE(begun);
    harness.model.setMessage(std::nullopt);
    ASSERT_TRUE(harness.window.takeDrop({folderURL}));
    EXPECT_EQ(begun, harness.folder.path());
    EXPECT_TRUE(harness.model.queueState().jobs().empty());
}

}  // namespace
}  // namespace mirelo::ui
