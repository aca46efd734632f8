// The fakes behind the model tests.
#include "ModelFixture.h"

#include <QEventLoop>

#include <algorithm>

namespace mirelo::app::testing {

// Replaces the model's threads, timers and processor with queues and scripts the test drives by
// hand. Background work waits in FakeRunner until runNext calls it on the test's thread; its
// continuation then goes through the Qt event loop and lands when deliverPosted pumps events. That
// loop needs a QCoreApplication, so ModelHarness makes sure of one in its constructor, before a
// model can be made. ModelHarness::services passes on the same shared fakes the test holds, so a
// test can steer and inspect what the model uses.
void ensureCoreApplication() {
    // QCoreApplication keeps references to argc and argv for its whole life, so these are static
    // rather than plain locals.
    static int argc = 1;
    static char name[] = "test_app_model";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* application = QCoreApplication::instance() ? nullptr : new QCoreApplication(argc, argv);
    (void)application;
}

void deliverPosted() {
    // Repeated passes give calls posted by earlier calls a chance to run too; the fixed count is a
    // bound, not a wait for quiet.
    for (int i = 0; i < 4; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void FakeRunner::run(std::function<Continuation()> work) {
    // The continuation goes through post, so holdPosts catches it as well as the parts the work
    // posts itself.
    tasks.push_back([this, work = std::move(work)] { post(work()); });
}

void FakeRunner::post(std::function<void()> call) {
    if (call && holdPosts) return held.push_back(std::move(call));
    if (call) QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(call), Qt::QueuedConnection);
}

bool FakeRunner::runNext() {
    if (tasks.empty()) return false;
    // Taken off the queue before it runs, because the task may push more work onto the same deque.
    auto task = std::move(tasks.front());
    tasks.pop_front();
    task();
    deliverPosted();
    return true;
}

void FakeRunner::runAll() {
    while (runNext()) {
    }
}

void HeldSerialTasks::wait() {
    while (!held.empty()) {
        auto work = std::move(held.front());
        held.pop_front();
        work();
    }
}

void HeldSerialTasks::release() {
    wait();
    deliverPosted();
}

struct FakeTimers::Entry final : CancellableTask {
    double due = 0;
    std::function<void()> fire;
    bool cancelled = false;
    bool fired = false;
    void cancel() override { cancelled = true; }
};

std::shared_ptr<CancellableTask> FakeTimers::after(std::chrono::milliseconds delay, std::function<void()> fire) {
    auto entry = std::make_shared<Entry>();
    // Times are in seconds: a delay of 250 ms set when now is 2 falls due at 2.25.
    entry->due = now + static_cast<double>(delay.count()) / 1000.0;
    entry->fire = std::move(fire);
    entries.push_back(entry);
    return entry;
}

void FakeTimers::advance(double seconds) {
    const double target = now + seconds;
    for (;;) {
        // The earliest due entry is looked up afresh each round, since a callback may add or
        // cancel timers. On equal due times the strict comparison keeps the one added first.
        std::shared_ptr<Entry> next;
        for (const auto& entry : entries)
            if (!entry->cancelled && !entry->fired && entry->due <= target && (!next || entry->due < next->due))
                next = entry;
        if (!next) break;
        // The clock stands at the entry's own due time while it fires, so a 1 s timer that rearms
        // itself fires at 1, 2 and 3 during advance(3).
        now = next->due;
        next->fired = true;
        next->fire();
    }
    now = target;
}

std::size_t FakeTimers::pending() const {
    return static_cast<std::size_t>(std::count_if(entries.begin(), entries.end(),
                                                  [](const auto& e) { return !e->cancelled && !e->fired; }));
}

JobProcessor ScriptedProcessor::processor() {
    return [this](const ProcessRequest& request, const std::function<void(const OutputResult&)>& onResult) {
        // Recorded before the script runs, so a call whose script throws is counted too.
        calls.push_back({request});
        const auto script = scripts.find(request.source);
        if (script != scripts.end()) return script->second(request, onResult);
        return completedWithoutFiles(request.preset);
    };
}

std::vector<OutputResult> completedWithoutFiles(const Preset& preset) {
    std::vector<OutputResult> results;
    for (const auto& output : preset.outputs) {
        OutputResult result;
        result.id = output.id;
        result.status = OutputResult::Status::completed;
        results.push_back(result);
    }
    return results;
}

std::vector<OutputResult> completedResults(const Preset& preset, const std::filesystem::path& folder,
                                           const std::string& stem, std::int64_t bytes) {
    std::vector<OutputResult> results;
    int index = 0;
    for (const auto& output : preset.outputs) {
        std::filesystem::create_directories(folder);
        const auto file = folder / (stem + "-" + std::to_string(index++) + ".jpg");
        {
            // The file really gets this many bytes, so its size on disk agrees with the size
            // reported in the result.
            std::FILE* out = std::fopen(file.c_str(), "wb");
            for (std::int64_t i = 0; i < bytes; ++i) std::fputc('x', out);
            std::fclose(out);
        }
        OutputResult result;
        result.id = output.id;
        result.status = OutputResult::Status::completed;
        result.output = ProcessedOutput{file, ImageFormat::jpeg, bytes, 1, 1, false, false};
        results.push_back(result);
    }
    return results;
}

DesktopServices ModelHarness::services() {
    DesktopServices services;
    services.tasks = runner;
    services.timer = timers;
    services.journalWrites = journalWrites;
    services.fileManager = files;
    services.sound = sound;
    services.notifier = notifier;
    services.picker = picker;
    services.physicalMemory = [this] { return physicalMemory; };
    return services;
}

std::unique_ptr<AppModel> ModelHarness::makeModel() {
    // Script and clock are reached through pointers into the harness: a test can change the clock
    // later, and the harness must outlive the model.
    return std::make_unique<AppModel>(data(), services(), script->processor(), [this] { return clock; });
}

std::shared_ptr<AppPreferences> ModelHarness::makePreferences() {
    return std::make_shared<AppPreferences>(platform::UserDefaults(dir / "config" / "defaults.json"));
}

ImageJob waitingJob(const std::filesystem::path& source, const Uuid& batch, std::int64_t width, std::int64_t height) {
    ImageJob job;
    job.batchID = batch;
    job.source = source;
    job.naming = OutputNamingContext{1, "20240101120000"};
    job.width = width;
    job.height = height;
    job.sourceFormat = "JPEG";
    job.inputBytes = 1000;
    return job;
}

}  // namespace mirelo::app::testing
