// The watch list's rows, statuses and controls in plain code.
#include "mirelo/ui/watch/WatchListPresenter.h"

#include <algorithm>
#include <filesystem>

#include "mirelo/app/AppPreferences.h"
#include "mirelo/ui/watch/WatchActions.h"

namespace mirelo::ui::watch {
namespace {

using Status = app::ImageJob::Status;

// Null when the rule's preset is no longer in the document; the row then shows dashes for the
// preset.
const Preset* boundPreset(const WatchRule& rule, const PresetDocument& document) {
    auto found = std::find_if(document.presets.begin(), document.presets.end(),
                              [&](const Preset& preset) { return preset.id == rule.presetID; });
    return found == document.presets.end() ? nullptr : &*found;
}

bool hasJob(const WatchRule& rule, const std::vector<app::ImageJob>& jobs, Status status) {
    return std::any_of(jobs.begin(), jobs.end(),
                       [&](const app::ImageJob& job) { return job.watchID == rule.id && job.status == status; });
}

}  // namespace

// The order of the checks is the order of precedence: a disabled rule with an error reads as
// needing attention, not as paused, and a ready rule with a job running reads as processing, not
// as active.
std::string watchStatusKey(const WatchRule& rule, const WatchFacts& facts) {
    if (facts.errors.count(rule.id)) return "watch_needs_attention";
    if (!rule.enabled || facts.needsResume.count(rule.id)) return "queue_paused";
    if (hasJob(rule, facts.jobs, Status::processing)) return "processing_now";
    if (facts.ready.count(rule.id)) return "watch_active";
    return "watch_preparing";
}

// Trailing slashes are cut first because the filename of a path ending in one is empty:
// "/data/in//" gives "in".
std::string folderName(const std::string& folderPath) {
    std::string trimmed = folderPath;
    while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
    // The root has no filename part, so it is returned as it is instead of as an empty name.
    if (trimmed == "/") return trimmed;
    return std::filesystem::path(trimmed).filename().string();
}

// Works only from the facts passed in and keeps the document's order of rules. The jobs are walked
// again for every rule, so the cost grows with rules times jobs.
WatchListContent watchListContent(const WatchFacts& facts, const app::AppPreferences& preferences) {
    static const std::string emDash = "\u2014";
    WatchListContent content;
    const auto& watches = facts.document.watches;
    for (const WatchRule& rule : watches) {
        WatchRowContent row;
        row.rule = rule;
        row.folderName = folderName(rule.folderPath);
        if (const Preset* preset = boundPreset(rule, facts.document)) {
            row.presetLabel = preferences.presetName(*preset);
            row.presetSummary = preferences.summary(*preset);
        } else {
            row.presetLabel = row.presetSummary = emDash;
        }
        row.status = preferences.text(watchStatusKey(rule, facts));
        // Follows readiness and not the status text, so a ready rule keeps the success colour
        // while its text says it is processing.
        row.statusIsSuccess = facts.ready.count(rule.id) != 0;
        auto error = facts.errors.find(rule.id);
        if (error != facts.errors.end()) row.error = preferences.readableError(error->second);
        const auto completed = std::count_if(facts.jobs.begin(), facts.jobs.end(), [&](const app::ImageJob& job) {
            return job.watchID == rule.id && job.status == Status::completed;
        });
        row.completed = preferences.countText("completed_count", static_cast<long long>(completed));
        // The switch shows whether the rule can run, not just its stored flag: an enabled rule
        // that has an error or waits to be resumed shows as off, so pressing it asks for the rule
        // to be turned on.
        row.switchOn = rule.enabled && !facts.needsResume.count(rule.id) && !row.error;
        row.switchName = preferences.text("watch") + " " + rule.folderPath;
        // Every row but the last gets a divider below it; back() is valid here because the loop
        // runs only when there are rules.
        row.divider = rule.id != watches.back().id;
        content.rows.push_back(std::move(row));
    }
    // Counts the ready ids, not the rows: with five rules of which three are ready, the footer
    // says three.
    content.footerCount = preferences.countText("folders_watching", static_cast<long long>(facts.ready.size()));
    return content;
}

void WatchListPresenter::addFolder() { actions_.beginAddWatch(std::nullopt); }

void WatchListPresenter::press(const WatchRule& rule, WatchRowControl control) {
    switch (control) {
        case WatchRowControl::edit:
        case WatchRowControl::restoreFolder: actions_.setEditingWatch(rule); break;
        case WatchRowControl::reveal: actions_.revealFolder(rule.folderPath); break;
        // Only remembers the rule. Nothing is removed until confirmRemoval runs, and a later press
        // on another rule replaces the id.
        case WatchRowControl::remove: removing_ = rule.id; break;
        case WatchRowControl::retry: actions_.retryWatch(rule); break;
    }
}

void WatchListPresenter::setSwitch(const WatchRule& rule, bool on) { actions_.toggleWatch(rule, on); }

void WatchListPresenter::confirmRemoval() {
    if (removing_) actions_.removeWatch(*removing_);
    // Cleared after use, so a second confirmation without a new press removes nothing.
    removing_.reset();
}

}  // namespace mirelo::ui::watch
