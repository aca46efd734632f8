// Waiting jobs prepared before their turn: read and encoded while the admitted jobs run, written only once
// admitted, and given up (never written) when the job goes, is cancelled or its source changes meanwhile.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <set>

#include "ModelFixture.h"

namespace mirelo::app::testing {
namespace {

using Status = ImageJob::Status;

// What the processor did, by file name: "read a" when it took the source, "wrote a" past its gate,
// "dropped a" when the gate gave it up. Names in `held` wait after reading until released.
struct Recorder {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::string> events;
    std::set<std::string> held;
    std::set<std::string> failing;

    void note(const std::string& event) {
        std::lock_guard lock(mutex);
        events.push_back(event);
    }
    void release(const std::string& name) {
        {
            std::lock_guard lock(mutex);
            held.erase(name);
        }
        changed.notify_all();
    }
    long count(const std::string& event) {
        std::lock_guard lock(mutex);
        return std::count(events.begin(), events.end(), event);
    }
    JobProcessor processor() {
        return [this](const ProcessRequest& request, const std::function<void(const OutputResult&)>&) {
            const std::string name = request.source.stem().string();
            note("read " + name);
            {
                std::unique_lock lock(mutex);
                changed.wait(lock, [&] { return held.count(name) == 0; });
            }
            if (failing.count(name) != 0) {
                note("threw " + name);
                throw std::runtime_error("unreadable");
            }
            if (request.beforeFirstWrite) {
                try {
                    request.beforeFirstWrite();
                } catch (...) {
                    note("dropped " + name);
                    throw;
                }
            }
            note("wrote " + name);
            return completedWithoutFiles(request.preset);
        };
    }
};

// Delivers what the workers post until the condition holds; false after a generous deadline.
bool waitUntil(const std::function<bool()>& condition) {
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        if (clock.elapsed() > 30'000) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

class PreparedAhead : public ::testing::Test {
protected:
    ModelHarness harness;
    Recorder recorder;
    std::unique_ptr<AppModel> model;
    std::vector<ImageJob> jobs;

    void SetUp() override {
        DesktopServices services = harness.services();
        // The held jobs keep their threads; the pool must have room for the prepared ones beside them.
        services.tasks = std::make_shared<QtBackgroundTasks>(8);
        // Two admitted jobs and one prepared.
        services.jobsInHand = 3;
        model = std::make_unique<AppModel>(harness.data(), services, recorder.processor(),
                                           [this] { return harness.clock; });
        const Uuid batch = Uuid::random();
        for (const char* name : {"a", "b", "c", "d"}) {
            const auto source = harness.dir / (std::string(name) + ".jpg");
            std::ofstream(source) << name;
            jobs.push_back(waitingJob(source, batch));
        }
        recorder.held = {"a", "b"};
    }
    void TearDown() override {
        for (const char* name : {"a", "b", "c", "d"}) recorder.release(name);
        // Its workers are waited for as it goes.
        model.reset();
    }
    Status status(std::size_t index) const { return model->jobs()[index].status; }
    void start() {
        model->setJobs(jobs);
        model->schedule();
        ASSERT_TRUE(waitUntil([&] { return recorder.count("read c") == 1; }));
    }
    bool allEnded() const {
        return std::none_of(model->jobs().begin(), model->jobs().end(),
                            [](const ImageJob& job) { return job.isWaitingOrProcessing(); });
    }
};

TEST_F(PreparedAhead, TheNextJobIsReadBeforeItsTurnAndWrittenOnlyOnceAdmitted) {
    start();
    // c is encoded and held at its gate; d waits, unread.
    ASSERT_TRUE(waitUntil([&] { return status(0) == Status::processing && status(1) == Status::processing; }));
    EXPECT_EQ(status(2), Status::waiting);
    EXPECT_EQ(recorder.count("wrote c"), 0);
    EXPECT_EQ(recorder.count("read d"), 0);

    // a ends, so c is admitted: it goes on from its gate, and d is prepared in its place.
    recorder.release("a");
    ASSERT_TRUE(waitUntil([&] { return recorder.count("wrote c") == 1 && recorder.count("read d") == 1; }));
    recorder.release("b");
    ASSERT_TRUE(waitUntil([&] { return allEnded(); }));
    for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(status(i), Status::completed);
    // Each source read and written once.
    for (const char* name : {"a", "b", "c", "d"}) {
        EXPECT_EQ(recorder.count(std::string("read ") + name), 1) << name;
        EXPECT_EQ(recorder.count(std::string("wrote ") + name), 1) << name;
    }
}

TEST_F(PreparedAhead, WorkOfAJobThatChangedBeforeItsTurnIsNeverWritten) {
    struct Case {
        const char* name;
        std::function<void()> change;
        long reads;            // of c, by the end
        Status end;            // c's status, where it is still listed
        bool listed;
    };
    const std::vector<Case> cases{
        {"removed", [this] { model->remove(jobs[2].id); }, 1, Status::completed, false},
        {"cancelled", [this] { model->cancel(jobs[2].id); }, 1, Status::cancelled, true},
        {"source rewritten",
         [this] { std::ofstream(jobs[2].source, std::ios::app) << " and more"; }, 2,
         Status::completed, true},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        TearDown();
        jobs.clear();
        recorder.events.clear();
        SetUp();
        start();
        row.change();
        recorder.release("a");
        recorder.release("b");
        ASSERT_TRUE(waitUntil([&] { return allEnded() && recorder.count("dropped c") == 1; }));
        EXPECT_EQ(recorder.count("read c"), row.reads);
        // What was prepared from the earlier state reached no disk.
        EXPECT_EQ(recorder.count("wrote c"), row.reads - 1);
        const auto listed = std::find_if(model->jobs().begin(), model->jobs().end(),
                                         [&](const ImageJob& job) { return job.id == jobs[2].id; });
        ASSERT_EQ(listed != model->jobs().end(), row.listed);
        if (row.listed) EXPECT_EQ(listed->status, row.end);
        EXPECT_EQ(recorder.count("wrote d"), 1);
    }
}

TEST_F(PreparedAhead, AFailureBeforeItsTurnIsShownAtItsTurn) {
    recorder.failing = {"c"};
    recorder.held.insert("c");
    start();
    recorder.release("c");
    // c's worker has failed, but c is still behind a and b.
    ASSERT_TRUE(waitUntil([&] { return recorder.count("threw c") == 1; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(status(2), Status::waiting);
    recorder.release("a");
    ASSERT_TRUE(waitUntil([&] { return status(2) == Status::failed; }));
    EXPECT_EQ(recorder.count("read c"), 1);
}

TEST_F(PreparedAhead, AModelGoneWithAJobPreparedLeavesNoWorkerWaiting) {
    start();
    // a and b end, but their ends are never delivered, so c stays prepared as the model goes.
    recorder.release("a");
    recorder.release("b");
    model.reset();
    ASSERT_TRUE(waitUntil([&] { return recorder.count("dropped c") == 1; }));
    EXPECT_EQ(recorder.count("wrote c"), 0);
}

}  // namespace
}  // namespace mirelo::app::testing
