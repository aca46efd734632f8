// The main window under a drop of one folder of small images, measured from the drop to the last output.
// `bench_window_drop make DIR COUNT` writes COUNT 200 × 150 PNGs into DIR.
// `bench_window_drop drop DIR` opens the main window, drops DIR on it and prints, once every job ended:
//   seconds first_rows_seconds longest_block_ms jobs outputs
// `bench_window_drop queue DIR` drops DIR on a paused queue and prints, once every job is listed and the
// list was scrolled end to end: jobs resident_kib_per_job rows_missed longest_block_ms (queueing alone)
// The data and configuration folders come from XDG_DATA_HOME and XDG_CONFIG_HOME, which the script sets.
#include <QAbstractScrollArea>
#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "mirelo/app/AppModel.h"
#include "mirelo/app/AppPreferences.h"
#include "mirelo/platform/UserDefaults.h"
#include "mirelo/ui/kit/Theme.h"
#include "mirelo/ui/main/JobListView.h"
#include "mirelo/ui/main/MainWindow.h"

namespace {

namespace fs = std::filesystem;
using mirelo::app::ImageJob;

int make(const fs::path& folder, int count) {
    fs::create_directories(folder);
    std::mt19937 noise(7);
    for (int i = 0; i < count; ++i) {
        QImage image(200, 150, QImage::Format_RGB32);
        for (int y = 0; y < 150; ++y)
            for (int x = 0; x < 200; ++x)
                image.setPixel(x, y, qRgb((x * 255 / 200 + i) % 256, (y * 255 / 150) ^ (i % 64),
                                          static_cast<int>(noise() % 48) + 100));
        char name[32];
        std::snprintf(name, sizeof name, "img%05d.png", i);
        if (!image.save(QString::fromStdString((folder / name).string()), "PNG")) return 1;
    }
    return 0;
}

long residentKib() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    return 0;
}

bool allEnded(const mirelo::app::QueueState& queue) {
    return std::all_of(queue.jobs().begin(), queue.jobs().end(), [](const ImageJob& job) {
        return job.status != ImageJob::Status::waiting && job.status != ImageJob::Status::processing;
    });
}

// Notes the first paint of the job list once it holds rows.
class FirstRows : public QObject {
public:
    FirstRows(mirelo::ui::MainWindow& window, const mirelo::app::QueueState& queue, QElapsedTimer& clock)
        : window_(window), queue_(queue), clock_(clock) {}
    double seconds = -1;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (seconds < 0 && event->type() == QEvent::Paint && !queue_.jobs().empty() &&
            window_.layoutShown().content == mirelo::ui::MainContent::jobList && watched->isWidgetType())
            seconds = static_cast<double>(clock_.nsecsElapsed()) / 1e9;
        return false;
    }

private:
    mirelo::ui::MainWindow& window_;
    const mirelo::app::QueueState& queue_;
    QElapsedTimer& clock_;
};

// Sleeps until something happens, as the application's own loop does: a loop that only polls would spin
// a core that the workers need (the probe's 5 ms timer wakes it often enough to see the end).
void waitForEvents(QApplication& application) {
    application.processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

int run(const fs::path& folder, bool paused) {
    int argc = 1;
    char name[] = "bench_window_drop";
    char* argv[] = {name, nullptr};
    QApplication application(argc, argv);
    mirelo::ui::Theme(false).apply(application);
    const char* config = std::getenv("XDG_CONFIG_HOME");
    const char* data = std::getenv("XDG_DATA_HOME");
    if (!config || !data) {
        std::fprintf(stderr, "set XDG_CONFIG_HOME and XDG_DATA_HOME to fresh folders\n");
        return 2;
    }
    auto preferences = std::make_shared<mirelo::app::AppPreferences>(
        mirelo::platform::UserDefaults(fs::path(config) / "mirelo" / "defaults.json"));
    mirelo::app::AppModel model(fs::path(data) / "mirelo", mirelo::app::DesktopServices::linuxDesktop());
    model.setPreferences(preferences);
    mirelo::ui::MainWindow window(model, *preferences, nullptr, true);
    window.show();
    const auto& queue = model.queueState();
    if (paused) model.queueState().setPaused(true);

    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 300) application.processEvents(QEventLoop::AllEvents, 50);
    const long before = residentKib();

    QElapsedTimer clock;
    FirstRows first(window, queue, clock);
    application.installEventFilter(&first);
    // The probe: a 5 ms timer whose longest gap, less its interval, is the longest the loop was held.
    QElapsedTimer probeClock;
    qint64 longest = 0;
    QTimer probe;
    probe.setInterval(5);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        const qint64 gap = probeClock.restart();
        longest = std::max(longest, gap - 5);
        // Each long hold on standard error: when it ended and how far the batch was, to tell where it was.
        if (gap - 5 > 40) {
            const auto ended = std::count_if(queue.jobs().begin(), queue.jobs().end(), [](const ImageJob& job) {
                return !job.isWaitingOrProcessing();
            });
            std::fprintf(stderr, "held %lld ms at %.2f s, %zu jobs listed, %ld ended\n", static_cast<long long>(gap - 5),
                         static_cast<double>(clock.nsecsElapsed()) / 1e9, queue.jobs().size(), static_cast<long>(ended));
        }
    });

    clock.start();
    probeClock.start();
    probe.start();
    if (!window.takeDrop({QUrl::fromLocalFile(QString::fromStdString(folder.string()))})) {
        std::fprintf(stderr, "drop refused\n");
        return 1;
    }
    const auto expected = static_cast<std::size_t>(
        std::count_if(fs::directory_iterator(folder), fs::directory_iterator(), [](const fs::directory_entry& entry) {
            return entry.is_regular_file() && entry.path().extension() == ".png";
        }));
    const auto queued = [&] { return !queue.importing() && queue.jobs().size() >= expected; };
    if (paused) {
        while (!queued()) waitForEvents(application);
        while (first.seconds < 0) waitForEvents(application);
        // The longest hold while the batch was queued and first drawn, before the scrolling below.
        const qint64 queuedLongest = longest;
        // The list end to end, a page at a time: each stop must show rows where the view looks.
        auto* list = window.jobList()->findChild<QAbstractScrollArea*>();
        QScrollBar* bar = list->verticalScrollBar();
        int missed = 0;
        for (int value = 0;; value += std::max(1, bar->pageStep())) {
            bar->setValue(std::min(value, bar->maximum()));
            application.processEvents();
            QImage shot(list->viewport()->size(), QImage::Format_ARGB32);
            shot.fill(Qt::transparent);
            list->viewport()->render(&shot);
            // Drawn rows put ink (pictures, names, markers) on a good part of the view; a blank list has
            // its one background colour nearly everywhere.
            const QRgb ground = shot.pixel(shot.width() - 2, 1);
            long ink = 0;
            for (int y = 0; y < shot.height(); y += 2)
                for (int x = 0; x < shot.width(); x += 2) ink += shot.pixel(x, y) != ground;
            const bool drawn = ink * 4 > static_cast<long>(shot.width()) * shot.height() / 100;
            if (!drawn) ++missed;
            if (value >= bar->maximum()) break;
        }
        const long after = residentKib();
        std::printf("%zu %.1f %d %lld\n", queue.jobs().size(),
                    static_cast<double>(after - before) / static_cast<double>(std::max<std::size_t>(1, expected)), missed,
                    static_cast<long long>(queuedLongest));
        return 0;
    }
    while (!(queued() && allEnded(queue))) waitForEvents(application);
    const double seconds = static_cast<double>(clock.nsecsElapsed()) / 1e9;
    std::size_t outputs = 0;
    for (const auto& job : queue.jobs())
        for (const auto& result : job.results)
            if (result.output && result.output->url && fs::exists(*result.output->url)) ++outputs;
    std::printf("%.3f %.3f %lld %zu %zu\n", seconds, first.seconds, static_cast<long long>(longest),
                queue.jobs().size(), outputs);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "make" && argc == 4) return make(argv[2], std::atoi(argv[3]));
    if (mode == "drop" && argc == 3) return run(argv[2], false);
    if (mode == "queue" && argc == 3) return run(argv[2], true);
    std::fprintf(stderr, "usage: bench_window_drop make DIR COUNT | drop DIR | queue DIR\n");
    return 2;
}
