// A fake model for the clipboard watcher, and small images made by the tests.
#pragma once

#include "TempDir.h"
#include "WatchFixtures.h"
#include "mirelo/app/ClipboardCompression.h"
#include "mirelo/codecs/ImageCodec.h"
#include "mirelo/core/Bytes.h"
#include "mirelo/platform/Bookmark.h"

namespace mirelo::testing {

// Gives the clipboard tests tiny real images, a host that records what the watcher submits, and a
// rig that joins both to a clipboard supplied by the test. A test puts something on that clipboard
// and calls the rig's poll, which also runs the queued tasks, so a submission is in the host when
// it returns. completeJobs then turns the last submission into finished jobs with files on disk,
// ready for the watcher's write. The host's public fields are the shared state: tests set them,
// and the watcher reads them through the interface.
inline Bytes tinyPNG() {
    return *base64Decode("iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNkYPhfDwAChwGA60e6kgAAAABJRU5ErkJggg==");
}

// Re-encodes the picture of tinyPNG, so tests have real bytes of a second format, for example to
// put JPEG data under a PNG type.
inline Bytes tinyJPEG() {
    auto decoded = ImageCodec::decode(tinyPNG());
    auto bytes = ImageCodec::encode(decoded, ImageFormat::jpeg, Quality::balanced, false, "FFFFFF");
    return Bytes(bytes.begin(), bytes.end());
}

inline Bytes text(std::string_view value) { return Bytes(value.begin(), value.end()); }

// Answers the watcher from plain fields and processes nothing: a submission is kept in a list, and
// the test decides later how its jobs end.
class FakeClipboardHost : public app::ClipboardHost {
public:
    explicit FakeClipboardHost(std::filesystem::path dataDirectory) : data(std::move(dataDirectory)) {}

    const PresetDocument& document() const override { return doc; }
    // Needs at least one preset in doc, because front() on an empty list is undefined.
    Preset clipboardPreset() const override { return doc.presets.front(); }
    bool storageError() const override { return storage; }
    bool queueStorageFailed() const override { return queueFailed; }
    bool quitWhenFinished() const override { return quitting; }
    // Either half is enough to be busy; the clean-up test sets one and then the other to see that
    // each holds the clean-up back.
    bool isBusy() const override { return state.clipboardImporting() || running > 0; }
    std::int64_t queueGeneration() const override { return generation; }
    const std::vector<app::ImageJob>& jobs() const override { return jobList; }
    std::size_t runningCount() const override { return running; }
    std::filesystem::path dataDirectory() const override { return data; }
    ProcessingOptions processingOptions() const override { return {}; }
    app::ClipboardState& clipboardState() override { return state; }
    void enqueue(const app::EnqueueRequest& request, std::function<void()> done) override {
        submissions.push_back({request.urls, request.preset, request.root.value_or(std::filesystem::path()),
                               request.clipboard.value_or(app::ClipboardSubmission()), request.batchID});
        // Runs before enqueue returns, so whatever the watcher does on completion has happened by
        // the end of the same poll.
        done();
    }
    void answerTermination() override { terminationAllowed = true; }

    struct Submitted {
        std::vector<std::filesystem::path> urls;
        Preset preset;
        std::filesystem::path root;
        app::ClipboardSubmission submission;
        Uuid batchID;
    };

    std::filesystem::path data;
    PresetDocument doc;
    bool storage = false, queueFailed = false, quitting = false, terminationAllowed = false;
    std::size_t running = 0;
    std::int64_t generation = 0;
    std::vector<app::ImageJob> jobList;
    app::ClipboardState state;
    std::vector<Submitted> submissions;
};

// A watcher with an enabled copy-back rule on the given clipboard, its fake model, tasks and timer.
class WatcherRig {
public:
    explicit WatcherRig(app::Pasteboard& board)
        : host(temp / "data"), watcher(host, board, tasks, timer, clock.function()) {
        // The rule's bookmark refers to this folder. Without the folder the watcher reports
        // clipboard_output_required and takes no copies.
        std::filesystem::create_directories(output);
        ClipboardRule rule;
        rule.enabled = true;
        rule.autoCopy = true;
        rule.outputBookmark = platform::makeBookmark(output);
        host.doc.clipboard = rule;
    }

    void poll() {
        watcher.poll();
        // Runs the work the poll handed to the task queue, so assertions after it see the result.
        tasks.drain();
    }

    // Completes every job of the last submission with an output of the given bytes.
    std::vector<app::ImageJob> completeJobs(const Bytes& outputBytes) {
        std::vector<app::ImageJob> jobs;
        // There must be a submission already; back() on an empty list is undefined.
        const auto& submitted = host.submissions.back();
        int n = 0;
        for (const auto& url : submitted.urls) {
            app::ImageJob job;
            job.batchID = submitted.submission.id;
            job.source = url;
            job.status = app::ImageJob::Status::completed;
            // Numbers start at 1 in each call, so the outputs are result-1.jpeg, result-2.jpeg and
            // so on, in submission order, and a later call writes over the files of an earlier
            // one.
            auto out = temp.write("out/result-" + std::to_string(++n) + ".jpeg", outputBytes);
            OutputResult result;
            result.status = OutputResult::Status::completed;
            result.output = ProcessedOutput{};
            result.output->url = out;
            result.output->format = ImageFormat::jpeg;
            job.results = {result};
            // Comes after the file is written and before the test can touch it: an output changed
            // on disk after this point makes write refuse the copy-back.
            watcher.recordOutput(job);
            jobs.push_back(job);
        }
        return jobs;
    }

    // The order of these members matters: output and host are built from temp, and watcher is
    // built from host, tasks, timer and clock, so it comes last and is destroyed first.
    TempDir temp;
    std::filesystem::path output = temp / "out";
    ManualTasks tasks;
    FakeTimer timer;
    FakeClock clock;
    FakeClipboardHost host;
    app::ClipboardCompression watcher;
};

}  // namespace mirelo::testing
