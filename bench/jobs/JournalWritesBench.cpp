// The disk traffic of the queue journal for one dropped batch, through the real model and pipeline.
//
//   strace -f -y -e trace=fsync,fdatasync,rename,renameat,renameat2 -o trace.txt bench_journal_writes [--count N]
//   bench/jobs/count-syncs.sh trace.txt
//
// N small PNGs (200 × 150) are written to a temporary folder and dropped as loose files on a model with
// the Linux background tasks and timers; the program ends when every job has ended, and prints the
// batch's wall time. The syncs and renames are counted from the trace, by the file they touch.
#include <QCoreApplication>
#include <QImage>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "mirelo/app/AppModel.h"

namespace {

namespace fs = std::filesystem;

bool allEnded(const mirelo::app::AppModel& model, std::size_t count) {
    if (model.jobs().size() != count) return false;
    for (const auto& job : model.jobs())
        if (job.isWaitingOrProcessing()) return false;
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    int count = 200;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--count") == 0) count = std::atoi(argv[i + 1]);
    QCoreApplication application(argc, argv);

    char pattern[] = "/tmp/mirelo-journal-bench-XXXXXX";
    if (!::mkdtemp(pattern)) return 1;
    const fs::path root = pattern;
    std::vector<fs::path> files;
    fs::create_directories(root / "in");
    for (int i = 0; i < count; ++i) {
        QImage image(200, 150, QImage::Format_RGB32);
        image.fill(QColor(20 + i % 200, 90, 160));
        files.push_back(root / "in" / ("img" + std::to_string(i) + ".png"));
        image.save(QString::fromStdString(files.back().string()), "PNG");
    }

    mirelo::app::DesktopServices services;
    services.tasks = std::make_shared<mirelo::app::QtBackgroundTasks>();
    services.timer = std::make_shared<mirelo::app::QtMainTimer>();
    mirelo::app::AppModel model(root / "data", services);

    const auto started = std::chrono::steady_clock::now();
    model.importImages(files, std::nullopt, std::nullopt, mirelo::Uuid::random());
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (allEnded(model, files.size())) application.quit();
    });
    poll.start(5);
    application.exec();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::printf("%d jobs ended in %.2f s\n", count, seconds);

    std::error_code ignored;
    fs::remove_all(root, ignored);
    return 0;
}
