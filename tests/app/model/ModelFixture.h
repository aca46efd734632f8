// Fake desktop services, a scripted job processor and a model over a real temporary data directory.
#pragma once

#include <QCoreApplication>

#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "TempDir.h"
#include "mirelo/app/AppModel.h"
#include "mirelo/app/DesktopServices.h"

namespace mirelo::app::testing {

// The one application object the model's queued calls need; never a display.
void ensureCoreApplication();
// Delivers the queued calls that background work posted to the main thread.
void deliverPosted();

// Holds background work until the test lets it run, on the test's own thread; what it hands back
// to the main thread goes through the event loop, as on the real pool.
class FakeRunner final : public BackgroundTasks {
public:
    void run(std::function<Continuation()> work) override;
    void post(std::function<void()> call) override;
    // Runs the oldest task, then delivers what it posted; false when none waits.
    bool runNext();
    // Runs tasks (and those they queue) until none is left.
    void runAll();
    std::deque<std::function<void()>> tasks;
    // While set, what work posts (its parts and its continuation) waits in `held` for the test to deliver.
    bool holdPosts = false;
    std::deque<std::function<void()>> held;
};

// Journal writes held until the test lets them run, on its own thread, as the journal's thread would run
// them later; waiting for them (quitting, closing) runs them at once.
class HeldSerialTasks final : public SerialTasks {
public:
    void run(std::function<void()> work) override { held.push_back(std::move(work)); }
    void wait() override;
    // Runs the held writes in order, then delivers what they posted.
    void release();
    std::deque<std::function<void()>> held;
};

// Single-shot timers on a clock the test moves.
class FakeTimers final : public MainTimer {
public:
    struct Entry;
    std::shared_ptr<CancellableTask> after(std::chrono::milliseconds delay, std::function<void()> fire) override;
    void advance(double seconds);
    std::size_t pending() const;
    double now = 0;
    std::vector<std::shared_ptr<Entry>> entries;
};

class FakeFileManager final : public FileManager {
public:
    void openFolder(const std::filesystem::path& folder, Answer shown) override {
        opened.push_back(folder);
        if (shown) shown(showable);
    }
    void revealFile(const std::filesystem::path& file, Answer shown) override {
        revealed.push_back(file);
        if (shown) shown(showable);
    }
    std::vector<std::filesystem::path> opened;
    std::vector<std::filesystem::path> revealed;
    bool showable = true;
};

class FakeSound final : public CompletionSound {
public:
    void play() override { ++played; }
    int played = 0;
};

class FakeNotifier final : public Notifier {
public:
    void requestAuthorization(std::function<void(bool)> answer) override { answer(grant); }
    void add(const NotificationContent& content, std::function<void(bool)> answer) override {
        posted.push_back(content);
        answer(deliver);
    }
    bool grant = true;
    bool deliver = true;
    std::vector<NotificationContent> posted;
};

class FakePicker final : public FilePicker {
public:
    void chooseImages(std::function<void(std::vector<std::filesystem::path>)> chosen) override {
        pendingImages = std::move(chosen);
    }
    void chooseFolder(const std::string& prompt, std::function<void(std::optional<std::filesystem::path>)> answer) override {
        lastPrompt = prompt;
        pendingFolder = std::move(answer);
    }
    std::function<void(std::vector<std::filesystem::path>)> pendingImages;
    std::function<void(std::optional<std::filesystem::path>)> pendingFolder;
    std::string lastPrompt;
};

// A processor that answers each source from a script; without one, every output completes without a file.
struct ScriptedProcessor {
    struct Call {
        ProcessRequest request;
    };
    using Script = std::function<std::vector<OutputResult>(const ProcessRequest&,
                                                           const std::function<void(const OutputResult&)>&)>;
    std::map<std::filesystem::path, Script> scripts;
    std::vector<Call> calls;

    JobProcessor processor();
};

// Results that complete every output of the preset, with no file.
std::vector<OutputResult> completedWithoutFiles(const Preset& preset);
// Results that complete every output of the preset, each with a written file of `bytes` in `folder`.
std::vector<OutputResult> completedResults(const Preset& preset, const std::filesystem::path& folder,
                                           const std::string& stem, std::int64_t bytes);

struct ModelHarness {
    mirelo::testing::TempDir dir;
    std::shared_ptr<FakeRunner> runner = std::make_shared<FakeRunner>();
    std::shared_ptr<FakeTimers> timers = std::make_shared<FakeTimers>();
    std::shared_ptr<FakeFileManager> files = std::make_shared<FakeFileManager>();
    std::shared_ptr<FakeSound> sound = std::make_shared<FakeSound>();
    std::shared_ptr<FakeNotifier> notifier = std::make_shared<FakeNotifier>();
    std::shared_ptr<FakePicker> picker = std::make_shared<FakePicker>();
    std::shared_ptr<ScriptedProcessor> script = std::make_shared<ScriptedProcessor>();
    // Absent, the model writes its journal on the test's thread as it goes.
    std::shared_ptr<HeldSerialTasks> journalWrites;
    std::int64_t physicalMemory = 8'589'934'592;
    Date clock = 700'000'000;

    ModelHarness() { ensureCoreApplication(); }

    std::filesystem::path data() const { return dir / "data"; }
    std::filesystem::path journal() const { return data() / "pending-tasks-v1.json"; }
    DesktopServices services();
    std::unique_ptr<AppModel> makeModel();
    // A preferences store on its own defaults file in the temporary folder.
    std::shared_ptr<AppPreferences> makePreferences();
};

// A waiting job for `source`, as job building would leave it.
ImageJob waitingJob(const std::filesystem::path& source, const Uuid& batch, std::int64_t width = 10,
                    std::int64_t height = 10);

}  // namespace mirelo::app::testing
