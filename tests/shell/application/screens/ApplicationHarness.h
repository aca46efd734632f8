// The real application object over a temporary data folder, with a quit that is counted instead of ending the run.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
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

struct ApplicationHarness {
    mirelo::testing::TempDir folder;
    int exits = 0;
    std::unique_ptr<Application> application;

    explicit ApplicationHarness(app::JobProcessor processor = app::pipelineProcessor()) { start(std::move(processor)); }
    ~ApplicationHarness() { application.reset(); }

    // A fresh application object over the same data folder and settings, as after a restart.
    void start(app::JobProcessor processor = app::pipelineProcessor()) {
        application.reset();
        ApplicationSetup setup(folder / "data", platform::UserDefaults(folder / "defaults.json"));
        setup.processor = std::move(processor);
        setup.exit = [this] { ++exits; };
        setup.reduceMotion = true;
        application = std::make_unique<Application>(std::move(setup));
        application->preferences().setLanguage(AppLanguage::english);
        mirelo::testing::useTheme(false);
        application->openMain();
        mirelo::testing::settle();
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
