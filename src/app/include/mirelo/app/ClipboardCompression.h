// The clipboard watcher: takes copied images, stages them as one batch and writes the results back.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "mirelo/app/ClipboardBridge.h"
#include "mirelo/app/ImageJob.h"
#include "mirelo/app/Pasteboard.h"
#include "mirelo/app/WatchLoop.h"
#include "mirelo/core/PresetDocument.h"
#include "mirelo/core/WatchLedger.h"

namespace mirelo::app {

// What the clipboard watcher needs of the application model, which implements it itself; the
// clipboard state is the model's own part, changed here in place.
class ClipboardHost {
public:
    virtual ~ClipboardHost() = default;

    virtual const PresetDocument& document() const = 0;
    virtual Preset clipboardPreset() const = 0;
    virtual bool storageError() const = 0;
    virtual bool queueStorageFailed() const = 0;
    virtual bool quitWhenFinished() const = 0;
    virtual bool isBusy() const = 0;
    virtual std::int64_t queueGeneration() const = 0;
    virtual const std::vector<ImageJob>& jobs() const = 0;
    virtual std::size_t runningCount() const = 0;
    // The folder of the preset document; staged inputs go to its "ClipboardInputs".
    virtual std::filesystem::path dataDirectory() const = 0;
    virtual ProcessingOptions processingOptions() const = 0;

    virtual ClipboardState& clipboardState() = 0;

    // Queues the clipboard batch; `done` runs on the main thread once its jobs are queued or dropped.
    virtual void enqueue(const EnqueueRequest& request, std::function<void()> done) = 0;
    // Lets a pending termination go ahead (the user quit while a batch was being staged).
    virtual void answerTermination() = 0;
};

struct ClipboardFileInput {
    std::filesystem::path url;
    bool operator==(const ClipboardFileInput&) const = default;
};

struct ClipboardDataInput {
    Bytes bytes;
    ImageFormat format;
    bool operator==(const ClipboardDataInput&) const = default;
};

using ClipboardInput = std::variant<ClipboardFileInput, ClipboardDataInput>;

// What one clipboard item yields.
struct ItemSnapshot {
    std::optional<ClipboardInput> input;
    // Every representation of the item, kept only when the results are to be copied back.
    std::optional<PasteboardItemData> original;
    // The clipboard failed to hand over bytes the item announced.
    bool readFailed = false;

    bool operator==(const ItemSnapshot&) const = default;
};

// The inputs accepted from one copy.
struct StagedBatch {
    std::vector<std::filesystem::path> urls;
    std::map<std::filesystem::path, ImageFormat> formats;
    std::set<std::filesystem::path> fileSources;
    // Item position (from 0) to the resolved path of the input made from it.
    std::map<std::int64_t, std::string> positions;
    bool unreadable = false;
};

// The write-back waiting for its batch.
struct WritePlan {
    Uuid id;
    std::int64_t change = 0;
    std::vector<PasteboardItemData> originals;
    std::map<std::int64_t, std::string> positions;
    std::map<std::string, FileStamp> outputs;
};

class ClipboardCompression : public ClipboardBridge {
public:
    static constexpr std::chrono::milliseconds armedInterval{250};
    static constexpr std::chrono::milliseconds unarmedInterval{700};
    // Clipboard data and copied files above this size are not read.
    static constexpr std::uint64_t maximumInputBytes = 512ull * 1024 * 1024;

    using Clock = std::function<Date()>;

    ClipboardCompression(ClipboardHost& host, Pasteboard& pasteboard, BackgroundTasks& tasks, MainTimer& timer,
                         Clock now);
    ~ClipboardCompression() override;
    ClipboardCompression(const ClipboardCompression&) = delete;
    ClipboardCompression& operator=(const ClipboardCompression&) = delete;

    // Starts polling unless it polls already.
    void start();
    void stop() override;
    bool running() const { return running_; }
    void refresh() override;
    // The menu-bar toggle and the settings page re-arm: clear the pause, forget the baseline, refresh.
    void rearm();
    void forgetBaseline() override { lastChange_.reset(); }

    // One tick of the poll loop; `done` runs once the tick, with any staging and submission, has ended.
    void poll(std::function<void()> done = {});

    // The output folder and its bookmark; throws when there is no usable folder.
    static std::pair<std::filesystem::path, Bytes> outputDirectory(const Preset& preset, const ClipboardRule& rule);
    // Reads one item of the clipboard.
    static ItemSnapshot snapshot(const Pasteboard& pasteboard, std::size_t item, const std::set<ImageFormat>& formats,
                                 bool autoCopy);
    // Writes the snapshots' inputs into `folder`; touches only the file system and never throws.
    static StagedBatch stage(const std::vector<ItemSnapshot>& snapshots, const std::filesystem::path& folder,
                             const OutputNamingContext& naming, const std::set<ImageFormat>& formats);

    void recordOutput(const ImageJob& job) override;
    std::string write(const std::vector<ImageJob>& jobs) override;
    void invalidateWriteback(const std::optional<Uuid>& batchID) override;
    std::optional<Uuid> pendingWriteID() const override;
    std::int64_t changeCount() const override { return pasteboard_.changeCount(); }
    void collectUnusedInputs() override;
    // The program quits: what the write-back put on the clipboard, when nobody has copied since, is handed
    // on so that it outlives the program.
    void keepWrittenAfterQuit();

    const std::filesystem::path& stagingRoot() const { return stagingRoot_; }
    const std::optional<std::int64_t>& lastChange() const { return lastChange_; }
    const std::optional<WritePlan>& pendingWrite() const { return pendingWrite_; }
    std::int64_t writeGeneration() const { return writeGeneration_; }
    bool pausedForPermission() const { return pausedForPermission_; }

private:
    struct PollState;
    void tick(std::uint64_t generation);
    void reportIssue(std::optional<std::string> key);
    ClipboardRule rule() const;
    void afterStaging(const std::shared_ptr<PollState>& poll, StagedBatch staged);
    void endPoll(const std::shared_ptr<PollState>& poll);
    std::string writeBack(const WritePlan& plan, const std::vector<ImageJob>& jobs);

    ClipboardHost& host_;
    Pasteboard& pasteboard_;
    BackgroundTasks& tasks_;
    MainTimer& timer_;
    Clock now_;
    std::filesystem::path stagingRoot_;
    bool running_ = false;
    std::uint64_t generation_ = 0;
    std::optional<std::int64_t> lastChange_;
    // The change count right after this program's last write to the clipboard.
    std::optional<std::int64_t> ownWrite_;
    std::optional<WritePlan> pendingWrite_;
    std::int64_t writeGeneration_ = 0;
    // Linux has no clipboard permission; the pause stays for the callers that re-arm.
    bool pausedForPermission_ = false;
    std::shared_ptr<ClipboardCompression*> self_;
};

}  // namespace mirelo::app
