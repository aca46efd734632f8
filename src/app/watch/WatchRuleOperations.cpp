// The watch rule operations behind the watch list and editor.
#include "mirelo/app/WatchRuleOperations.h"

#include <algorithm>

#include "mirelo/core/ProcessingError.h"
#include "mirelo/platform/Bookmark.h"

namespace mirelo::app {
namespace {

// The folder a stored rule names, with its symbolic links resolved; none when it cannot be worked out.
std::optional<std::string> resolvedFolder(const std::string& folderPath) {
    if (folderPath.empty()) return std::nullopt;
    try {
        return resolvedPath(folderPath);
    } catch (...) {
        // A none never equals the target in finishSave, so a stored rule whose folder cannot be
        // resolved does not block saving another.
        return std::nullopt;
    }
}

}  // namespace

// self_ serves the background continuation as in WatchLoop: a weak pointer to it tells whether
// this object still exists.
WatchRuleOperations::WatchRuleOperations(WatchHost& host, WatchLoop& loop, BackgroundTasks& tasks,
                                         WatchLoop::Clock now)
    : host_(host), loop_(loop), tasks_(tasks), now_(std::move(now)),
      self_(std::make_shared<WatchRuleOperations*>(this)) {}

WatchRuleOperations::~WatchRuleOperations() = default;

// Only opens a draft in the editor; the document stays unchanged until saveWatch. If the bookmark
// cannot be made, the host gets a message and no draft opens.
void WatchRuleOperations::beginAddWatch(const std::optional<std::filesystem::path>& folder) {
    WatchRule rule;
    rule.presetID = host_.preset().id;
    if (folder) {
        try {
            rule.bookmark = platform::makeBookmark(*folder);
        } catch (...) {
            host_.setMessage(failureDescription(std::current_exception()));
            return;
        }
        rule.folderPath = folder->string();
    }
    host_.watchState().setEditingWatch(rule);
}

// Checks preset and folder, scans the folder in the background, then commits in finishSave. done
// receives an error text or key, or none on success; it is not called if this object is gone
// before the scan returns.
void WatchRuleOperations::saveWatch(const WatchRule& draft, SaveDone done) {
    const auto& presets = host_.document().presets;
    auto preset = std::find_if(presets.begin(), presets.end(), [&](const Preset& p) { return p.id == draft.presetID; });
    if (preset == presets.end()) {
        done(std::string("invalid_watch"));
        return;
    }
    std::filesystem::path folder;
    try {
        // Checked before the scan, so an unavailable folder is reported at once.
        folder = watchFolder(draft.bookmark, false);
    } catch (...) {
        done(failureDescription(std::current_exception()));
        return;
    }
    // The iterator points into the host's document, which may change during the scan, so the task
    // takes a copy.
    Preset capturedPreset = *preset;
    bool recursive = draft.recursive;
    std::weak_ptr<WatchRuleOperations*> weak = self_;
    tasks_.run([weak, draft, capturedPreset, folder, recursive, done]() -> BackgroundTasks::Continuation {
        std::optional<Snapshot> seed;
        std::string failure;
        try {
            // The worker takes its own access for the scan, as the one inside watchFolder has
            // already ended.
            platform::ScopedAccess access(folder);
            seed = WatchLedger::snapshot(folder, recursive, {}, std::nullopt);
        } catch (...) {
            failure = failureDescription(std::current_exception());
        }
        return [weak, draft, capturedPreset, folder, done, seed = std::move(seed), failure] {
            auto self = weak.lock();
            if (!self) return;
            if (!seed) {
                done(failure);
                return;
            }
            (*self)->finishSave(draft, capturedPreset, folder, *seed, done);
        };
    });
}

// All checks come before the commit, and ledger and marks change only after it. A rejected draft
// or failed commit therefore leaves the stored rule, its scan state and its marks as they were.
void WatchRuleOperations::finishSave(const WatchRule& draft, const Preset& preset, const std::filesystem::path& folder,
                                     const Snapshot& seed, const SaveDone& done) {
    // Quitting may have been requested while the folder was being scanned.
    if (host_.quitWhenFinished()) {
        done(std::string("watch_save_quitting"));
        return;
    }
    try {
        // Called only for the exception; the returned path is not needed. A preset in neither mode
        // has no output folder to check.
        if (preset.saveMode == SaveMode::fixed) watchFolder(preset.folderBookmark, true);
        if (preset.saveMode == SaveMode::ask) watchFolder(draft.outputBookmark, true);
    } catch (...) {
        done(failureDescription(std::current_exception()));
        return;
    }

    PresetDocument next = host_.document();
    // Both sides resolved: a folder reached through a link is the same folder as the link's target.
    const std::string target = resolvedPath(folder);
    for (const WatchRule& other : next.watches) {
        // The draft's own id is left out, or saving an existing rule again would clash with
        // itself.
        if (other.id != draft.id && resolvedFolder(other.folderPath) == target) {
            done(std::string("watch_duplicate"));
            return;
        }
    }
    std::optional<WatchRule> previous;
    auto stored = std::find_if(next.watches.begin(), next.watches.end(),
                               [&](const WatchRule& rule) { return rule.id == draft.id; });
    if (stored != next.watches.end()) {
        // Kept before the overwrite, as the comparison below needs the old folder and recursion
        // setting.
        previous = *stored;
        *stored = draft;
    } else {
        next.watches.push_back(draft);
    }
    try {
        host_.commitDocument(next);
    } catch (...) {
        done(failureDescription(std::current_exception()));
        return;
    }

    // A new rule, or one that now looks at other files, starts from a fresh state fed with the
    // scan. Any other edit, such as a different preset, keeps the state, so files already seen do
    // not count as new.
    if (!previous || previous->folderPath != draft.folderPath || previous->recursive != draft.recursive) {
        WatchLedger ledger = host_.ledger();
        WatchScanState state;
        state.observe(seed, now_(), draft.includeExisting, ledger.outputs, WatchLoop::settleTime);
        ledger.states[draft.id] = std::move(state);
        host_.setLedger(std::move(ledger));
    }
    loop_.persistLedger();

    auto errors = host_.watchState().watchErrors();
    if (errors.erase(draft.id)) host_.watchState().setWatchErrors(std::move(errors));
    auto resume = host_.watchState().watchNeedsResume();
    if (resume.erase(draft.id)) host_.watchState().setWatchNeedsResume(std::move(resume));
    // The rule is not ready under its new settings until a pass has scanned it and markReady puts
    // it back.
    auto ready = host_.watchState().watchReady();
    if (ready.erase(draft.id)) host_.watchState().setWatchReady(std::move(ready));
    done(std::nullopt);
}

// Enabling comes first because it removes the error and the needs-resume mark, and visit skips a
// rule with that mark. The pass then covers all eligible rules, not just this one; if a scan is
// already running, done is called at once.
void WatchRuleOperations::retryWatch(const WatchRule& rule, std::function<void()> done) {
    toggleWatch(rule, true);
    loop_.pollWatches(std::move(done));
}

// Changes only the enabled flag of the stored rule, ignoring other differences in the rule passed
// in. An unknown id does nothing, and a failed commit leaves the marks alone.
void WatchRuleOperations::toggleWatch(const WatchRule& rule, bool enabled) {
    PresetDocument next = host_.document();
    auto stored = std::find_if(next.watches.begin(), next.watches.end(),
                               [&](const WatchRule& candidate) { return candidate.id == rule.id; });
    if (stored == next.watches.end()) return;
    stored->enabled = enabled;
    try {
        host_.commitDocument(next);
    } catch (...) {
        host_.setMessage(failureDescription(std::current_exception()));
        return;
    }
    if (enabled) {
        auto resume = host_.watchState().watchNeedsResume();
        if (resume.erase(rule.id)) host_.watchState().setWatchNeedsResume(std::move(resume));
        auto errors = host_.watchState().watchErrors();
        if (errors.erase(rule.id)) host_.watchState().setWatchErrors(std::move(errors));
    } else {
        // Disabling takes away only the ready mark; an error stays until the rule is enabled,
        // saved, removed or scanned successfully.
        auto ready = host_.watchState().watchReady();
        if (ready.erase(rule.id)) host_.watchState().setWatchReady(std::move(ready));
    }
}

// The commit comes first: if it fails, the rule is still there and keeps its scan state. Only
// afterwards are the state and the three marks for this id dropped.
void WatchRuleOperations::removeWatch(const Uuid& id) {
    PresetDocument next = host_.document();
    std::erase_if(next.watches, [&](const WatchRule& rule) { return rule.id == id; });
    try {
        host_.commitDocument(next);
    } catch (...) {
        host_.setMessage(failureDescription(std::current_exception()));
        return;
    }
    WatchLedger ledger = host_.ledger();
    ledger.states.erase(id);
    host_.setLedger(std::move(ledger));
    loop_.persistLedger();

    auto ready = host_.watchState().watchReady();
    if (ready.erase(id)) host_.watchState().setWatchReady(std::move(ready));
    auto errors = host_.watchState().watchErrors();
    if (errors.erase(id)) host_.watchState().setWatchErrors(std::move(errors));
    auto resume = host_.watchState().watchNeedsResume();
    if (resume.erase(id)) host_.watchState().setWatchNeedsResume(std::move(resume));
}

}  // namespace mirelo::app
