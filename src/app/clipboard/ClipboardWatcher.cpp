// The clipboard watcher's start, stop, issue reporting and poll.
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>

#include "clipboard/ClipboardTypes.h"
#include "mirelo/app/ClipboardCompression.h"
#include "mirelo/core/ProcessingError.h"
#include "mirelo/platform/Bookmark.h"
#include "mirelo/platform/FileStat.h"

namespace mirelo::app {

// What a poll carries from reading the clipboard to the end of its submission.
struct ClipboardCompression::PollState {
    // The change count this poll answers to. It is compared again after the items are read and
    // after staging, since the clipboard may change at either point.
    std::int64_t change = 0;
    // Read after the poll's own invalidateWriteback call; afterStaging plans a write-back only
    // while the watcher's value still equals this one.
    std::int64_t writeGeneration = 0;
    std::int64_t queueGeneration = 0;
    ClipboardRule rule;
    Preset preset;
    ProcessingOptions options;
    OutputNamingContext naming;
    Uuid batchID;
    std::filesystem::path root;
    Bytes rootBookmark;
    // One entry per clipboard item, in clipboard order and including items without input, so an
    // index here is the item's position.
    std::vector<ItemSnapshot> snapshots;
    std::function<void()> done;
};

// Callbacks hold weak pointers to self_ instead of a bare this. The shared pointer goes with the
// watcher, so a timer, task or enqueue callback that fires later fails to lock and does nothing.
ClipboardCompression::ClipboardCompression(ClipboardHost& host, Pasteboard& pasteboard, BackgroundTasks& tasks,
                                           MainTimer& timer, Clock now)
    : host_(host), pasteboard_(pasteboard), tasks_(tasks), timer_(timer), now_(std::move(now)),
      stagingRoot_(host.dataDirectory() / "ClipboardInputs"), self_(std::make_shared<ClipboardCompression*>(this)) {}

ClipboardCompression::~ClipboardCompression() = default;

ClipboardRule ClipboardCompression::rule() const { return host_.document().clipboard.value_or(ClipboardRule()); }

// A second call while running does nothing. Leftover staging folders are collected before the
// first poll can begin a new batch.
void ClipboardCompression::start() {
    if (running_) return;
    running_ = true;
    collectUnusedInputs();
    refresh();
    tick(++generation_);
}

// Runs one poll and sets the timer for the next only once that poll reports done, so a long import
// delays the chain instead of overlapping it. The generation ends old chains: if start made it 5,
// a stop and a new start make it 7, and the chain holding 5 returns at its next check.
void ClipboardCompression::tick(std::uint64_t generation) {
    if (generation != generation_) return;
    std::weak_ptr<ClipboardCompression*> weak = self_;
    poll([weak, generation] {
        auto self = weak.lock();
        if (!self || (*self)->generation_ != generation) return;
        ClipboardCompression& watcher = **self;
        watcher.timer_.after(watcher.lastChange_ ? armedInterval : unarmedInterval, [weak, generation] {
            if (auto again = weak.lock()) (*again)->tick(generation);
        });
    });
}

// Dropping the baseline means a later start adopts the count of that moment, so what was copied in
// between is not imported. Staging already under way is not cancelled and can still submit its
// batch.
void ClipboardCompression::stop() {
    running_ = false;
    ++generation_;
    lastChange_.reset();
    invalidateWriteback(std::nullopt);
}

// Forgets the permission pause and the baseline, so refresh takes the present change count as its
// starting point and only later copies are imported.
void ClipboardCompression::rearm() {
    pausedForPermission_ = false;
    lastChange_.reset();
    refresh();
}

void ClipboardCompression::reportIssue(std::optional<std::string> key) {
    if (host_.clipboardState().clipboardIssue() != key) host_.clipboardState().setClipboardIssue(std::move(key));
}

// Yields the folder and the bookmark it came from, or throws folderUnavailable. A preset with a
// fixed folder uses its own bookmark; otherwise the rule's is used. Both callers turn a throw into
// the "clipboard_output_required" issue.
std::pair<std::filesystem::path, Bytes> ClipboardCompression::outputDirectory(const Preset& preset,
                                                                             const ClipboardRule& rule) {
    const std::optional<Bytes>& bookmark = preset.saveMode == SaveMode::fixed ? preset.folderBookmark : rule.outputBookmark;
    if (!bookmark) throw ProcessingError::folderUnavailable();
    std::filesystem::path url = FolderAccess::resolve(bookmark);
    platform::ScopedAccess access(url);
    bool directory = platform::readFileAttributesFollowingLinks(url).isDirectory;
    struct statvfs volume {};
    // A volume that cannot be queried counts as read-only.
    bool readOnly = ::statvfs(url.c_str(), &volume) != 0 || (volume.f_flag & ST_RDONLY) != 0;
    if (!directory || readOnly || ::access(url.c_str(), W_OK) != 0) throw ProcessingError::folderUnavailable();
    return {url, *bookmark};
}

// Checks the conditions in order of precedence and reports the first that fails, so one issue
// shows at a time. Storage, permission, format and folder failures also drop the baseline, which
// keeps poll from importing until a later refresh succeeds.
void ClipboardCompression::refresh() {
    ClipboardRule current = rule();
    if (!current.enabled || host_.quitWhenFinished()) {
        reportIssue(std::nullopt);
        return;
    }
    if (host_.storageError() || host_.queueStorageFailed()) {
        lastChange_.reset();
        invalidateWriteback(std::nullopt);
        reportIssue("clipboard_storage_error");
        return;
    }
    if (pausedForPermission_) {
        lastChange_.reset();
        invalidateWriteback(std::nullopt);
        reportIssue("clipboard_permission");
        return;
    }
    if (current.formats.empty()) {
        lastChange_.reset();
        reportIssue("clipboard_choose_formats");
        return;
    }
    try {
        outputDirectory(host_.clipboardPreset(), current);
    } catch (...) {
        lastChange_.reset();
        reportIssue("clipboard_output_required");
        return;
    }
    reportIssue(std::nullopt);
    // An existing baseline is kept, so refreshing cannot swallow a copy not yet polled: with the
    // baseline at 7 and the count at 9, the next poll still sees a change.
    if (!lastChange_) lastChange_ = pasteboard_.changeCount();
}

// Takes at most one clipboard change through reading, background staging and submission. Every
// path must call done, or tick never schedules again: early returns do so through finish, and once
// the import has begun endPoll does.
void ClipboardCompression::poll(std::function<void()> done) {
    auto finish = [&done] {
        if (done) done();
    };
    ClipboardRule current = rule();
    if (!current.enabled || host_.quitWhenFinished() || host_.clipboardState().clipboardImporting()) return finish();
    if (!lastChange_ || host_.storageError() || host_.queueStorageFailed()) refresh();
    if (!lastChange_) return finish();
    const std::int64_t change = pasteboard_.changeCount();
    if (change == *lastChange_) return finish();

    // Moved forward before anything is read, so a copy that turns out to hold nothing usable is
    // not examined again at the next poll.
    lastChange_ = change;
    invalidateWriteback(std::nullopt);
    auto state = std::make_shared<PollState>();
    state->change = change;
    state->writeGeneration = writeGeneration_;
    state->queueGeneration = host_.queueGeneration();
    state->rule = rule();

    // The type list is a cheap screen: unless a file or an image format is offered, no item data
    // is read.
    auto types = pasteboard_.types().value_or(std::vector<std::string>{});
    bool offered = std::any_of(types.begin(), types.end(), [](const std::string& type) {
        return type == pasteboard_types::fileURL || clipboard::formatForType(type);
    });
    if (!offered) return finish();

    try {
        std::tie(state->root, state->rootBookmark) = outputDirectory(host_.clipboardPreset(), state->rule);
    } catch (...) {
        reportIssue("clipboard_output_required");
        // With no baseline the next poll goes through refresh, which keeps reporting the issue
        // until the folder works and then starts from the count of that moment; this copy is not
        // taken up later.
        lastChange_.reset();
        return finish();
    }
    state->preset = host_.clipboardPreset();
    // Changes only this poll's copy of the preset.
    state->preset.overwrite = false;
    state->options = host_.processingOptions();
    state->naming = OutputNamingContext::make(1, now_());
    state->batchID = Uuid::random();

    // An empty clipboard (on X11 whenever its owner exits) holds nothing to take: the new baseline stays.
    auto items = pasteboard_.items();
    if (!items || items->empty()) return finish();
    for (std::size_t index = 0; index < items->size(); ++index)
        state->snapshots.push_back(snapshot(pasteboard_, index, state->rule.formats, state->rule.autoCopy));
    // Items are read one after another, so a changed count means the snapshots may mix two copies.
    // If the count went from 7 to 8 meanwhile, lastChange_ is still 7 and the next poll takes the
    // new copy.
    if (pasteboard_.changeCount() != change) return finish();

    // While this is set, poll returns early and collectUnusedInputs does nothing, which protects
    // the new batch folder until its jobs are in the queue.
    host_.clipboardState().setClipboardImporting(true);
    state->done = std::move(done);
    std::weak_ptr<ClipboardCompression*> weak = self_;
    std::filesystem::path folder = stagingRoot_ / state->batchID.string();
    // The task works on the shared state and its own copy of the folder path, without touching the
    // watcher; only the continuation goes back to it.
    tasks_.run([weak, state, folder]() -> BackgroundTasks::Continuation {
        StagedBatch staged = stage(state->snapshots, folder, state->naming, state->rule.formats);
        return [weak, state, staged = std::move(staged)]() mutable {
            if (auto self = weak.lock()) (*self)->afterStaging(state, std::move(staged));
        };
    });
}

// Turns staged inputs into a queue submission. Each path leads to endPoll, either directly or
// through the enqueue callback, because the importing flag stays set until then.
void ClipboardCompression::afterStaging(const std::shared_ptr<PollState>& poll, StagedBatch staged) {
    if (staged.urls.empty()) {
        // Inputs that were merely in a format not enabled leave this false, so such a copy is
        // dropped without a message.
        if (staged.unreadable)
            host_.clipboardState().setClipboardResult(ClipboardResult{0, 0, "clipboard_input_unreadable"});
        return endPoll(poll);
    }
    // A batch staged for an earlier state of the queue is dropped; the cleanup in endPoll can then
    // collect its folder.
    if (host_.queueGeneration() != poll->queueGeneration || host_.queueStorageFailed()) return endPoll(poll);

    ClipboardRule now = rule();
    bool allOriginals = std::all_of(poll->snapshots.begin(), poll->snapshots.end(),
                                    [](const ItemSnapshot& s) { return s.original.has_value(); });
    // A write-back is planned only if the whole clipboard could be restored and nothing has moved
    // since the poll: of three items, one without an original rules out the plan, yet the readable
    // inputs are still submitted.
    if (poll->rule.autoCopy && now.autoCopy && now.enabled && writeGeneration_ == poll->writeGeneration &&
        !staged.unreadable && allOriginals && pasteboard_.changeCount() == poll->change) {
        WritePlan plan;
        plan.id = poll->batchID;
        plan.change = poll->change;
        // Originals keep snapshot order, so the keys in staged.positions index into them.
        for (const auto& s : poll->snapshots) plan.originals.push_back(*s.original);
        plan.positions = staged.positions;
        pendingWrite_ = std::move(plan);
    }

    ClipboardSubmission submission;
    submission.id = poll->batchID;
    submission.naming = poll->naming;
    submission.formats = staged.formats;
    submission.fileSources = staged.fileSources;
    submission.rootBookmark = poll->rootBookmark;
    submission.autoCopy = poll->rule.autoCopy;
    submission.change = poll->change;
    std::weak_ptr<ClipboardCompression*> weak = self_;
    EnqueueRequest request{.urls = staged.urls,
                           .preset = poll->preset,
                           .options = poll->options,
                           .root = poll->root,
                           .clipboard = submission,
                           .batchID = submission.id};
    host_.enqueue(request, [weak, poll] {
        if (auto self = weak.lock()) (*self)->endPoll(poll);
    });
}

// The flag is cleared first because the cleanup refuses to run while it is set. done comes last,
// as it may set the timer for the next poll.
void ClipboardCompression::endPoll(const std::shared_ptr<PollState>& poll) {
    host_.clipboardState().setClipboardImporting(false);
    collectUnusedInputs();
    // Covers a quit requested while the import was running, once the host has no other work.
    if (host_.quitWhenFinished() && !host_.isBusy()) host_.answerTermination();
    if (auto done = std::move(poll->done)) done();
}

}  // namespace mirelo::app
