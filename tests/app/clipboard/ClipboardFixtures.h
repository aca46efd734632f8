// A fake model for the clipboard watcher, and small images made by the tests.
#pragma once

#include "TempDir.h"
#include "WatchFixtures.h"
#include "mirelo/app/ClipboardCompression.h"
#include "mirelo/codecs/ImageCodec.h"
#include "mirelo/core/Bytes.h"
#include "mirelo/platform/Bookmark.h"

namespace mirelo::testing {

inline Bytes tinyPNG() {
    return *base64Decode("iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNkYPhfDwAChwGA60e6kgAAAABJRU5ErkJggg==");
}

inline Bytes tinyJPEG() {
    auto decoded = ImageCodec::decode(tinyPNG());
    auto bytes = ImageCodec::encode(decoded, ImageFormat::jpeg, Quality::balanced, false, "FFFFFF");
    return Bytes(bytes.begin(), bytes.end());
}

inline Bytes text(std::string_view value) { return Bytes(value.begin(), value.end()); }

class FakeClipboardHost : public app::ClipboardHost {
public:
    explicit FakeClipboardHost(std::filesystem::path dataDirectory) : data(std::move(dataDirectory)) {}

    const PresetDocument& document() const override { return doc; }
    Preset clipboardPreset() const override { return doc.presets.front(); }
    bool storageError() const override { return storage; }
    bool queueStorageFailed() const override { return queueFailed; }
    bool quitWhenFinished() const override { return quitting; }
    bool isBusy() const override { return importing || running > 0; }
    std::int64_t queueGeneration() const override { return generation; }
    const std::vector<app::ImageJob>& jobs() const override { return jobList; }
    std::size_t runningCount() const override { return running; }
    std::filesystem::path dataDirectory() const override { return data; }
    ProcessingOptions processingOptions() const override { return {}; }
    const std::optional<std::string>& clipboardIssue() const override { return issue; }
    void setClipboardIssue(std::optional<std::string> value) override { issue = std::move(value); }
    bool clipboardImporting() const override { return importing; }
    void setClipboardImporting(bool value) override { importing = value; }
    void setClipboardResult(std::optional<app::ClipboardResult> value) override { result = std::move(value); }
    void submitClipboardBatch(const std::vector<std::filesystem::path>& urls, const Preset& preset,
                              const ProcessingOptions&, const std::filesystem::path& root,
                              const app::ClipboardSubmission& submission, std::function<void()> done) override {
        submissions.push_back({urls, preset, root, submission});
        done();
    }
    void allowTermination() override { terminationAllowed = true; }

    struct Submitted {
        std::vector<std::filesystem::path> urls;
        Preset preset;
        std::filesystem::path root;
        app::ClipboardSubmission submission;
    };

    std::filesystem::path data;
    PresetDocument doc;
    bool storage = false, queueFailed = false, quitting = false, importing = false, terminationAllowed = false;
    std::size_t running = 0;
    std::int64_t generation = 0;
    std::vector<app::ImageJob> jobList;
    std::optional<std::string> issue;
    std::optional<app::ClipboardResult> result;
    std::vector<Submitted> submissions;
};

}  // namespace mirelo::testing
