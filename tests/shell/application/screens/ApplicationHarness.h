// The real application object over a temporary data folder, with a quit that is counted instead of ending the run.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

#include <QImage>

#include "Screens.h"
#include "TempDir.h"
#include "mirelo/app/JobProcessing.h"
#include "mirelo/platform/Bookmark.h"
#include "mirelo/shell/Application.h"

namespace mirelo::shell::testing {

using mirelo::testing::waitFor;

// Holds every job at its start until opened; a cancelled job ends there.
struct Gate {
    std::atomic<bool> open{false};

    app::JobProcessor processor(const std::shared_ptr<Gate>& self) {
        return [self, real = app::pipelineProcessor()](const app::ProcessRequest& request, const auto& onResult) {
            while (!self->open) {
                request.cancellation->check();
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            return real(request, onResult);
        };
    }
};

// The real application over `root`'s data folder and settings, its main window open, in English and light.
inline std::unique_ptr<Application> startApplication(const std::filesystem::path& root, app::JobProcessor processor,
                                                     std::function<void()> exit,
                                                     std::optional<std::filesystem::path> showSocket = std::nullopt) {
    ApplicationSetup setup(root / "data", platform::UserDefaults(root / "defaults.json"));
    setup.processor = std::move(processor);
    setup.exit = std::move(exit);
    setup.reduceMotion = true;
    setup.showSocket = std::move(showSocket);
    auto application = std::make_unique<Application>(std::move(setup));
    application->preferences().setLanguage(AppLanguage::english);
    mirelo::testing::useTheme(false);
    application->openMain();
    mirelo::testing::settle();
    return application;
}

struct ApplicationHarness {
    mirelo::testing::TempDir folder;
    int exits = 0;
    std::unique_ptr<Application> application;
    // Set before `start()` to listen for second starts there.
    std::optional<std::filesystem::path> showSocket;

    explicit ApplicationHarness(app::JobProcessor processor = app::pipelineProcessor()) { start(std::move(processor)); }
    ~ApplicationHarness() { application.reset(); }

    // A fresh application object over the same data folder and settings, as after a restart.
    void start(app::JobProcessor processor = app::pipelineProcessor()) {
        application.reset();
        application = startApplication(folder.path(), std::move(processor), [this] { ++exits; }, showSocket);
    }

    // A folder (made here) watched by a new rule, committed as the watch list would.
    std::filesystem::path watch(const std::filesystem::path& folder) {
        std::filesystem::create_directories(folder);
        PresetDocument document = application->model().document();
        WatchRule rule;
        rule.folderPath = folder.string();
        rule.bookmark = platform::makeBookmark(folder);
        document.watches.push_back(rule);
        application->model().commitDocument(document);
        return folder;
    }

    std::filesystem::path picture(const std::filesystem::path& path) {
        std::filesystem::create_directories(path.parent_path());
        QImage image(40, 30, QImage::Format_RGB32);
        image.fill(QColor(30, 120, 200));
        image.save(QString::fromStdString(path.string()), "PNG");
        return path;
    }
};

}  // namespace mirelo::shell::testing
