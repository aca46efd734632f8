// The main window's decisions: rows, content, preset options, job list texts and drops.
#include "mirelo/ui/main/MainPresenter.h"

#include <QUrl>

#include <algorithm>

#include "mirelo/app/AppPreferences.h"
#include "mirelo/ui/main/JobRowContent.h"

namespace mirelo::ui {

// Turns plain facts about the queue, the presets and a drop into values that the window shows or
// acts on, without touching a widget. The window gathers the facts, calls in here, and applies the
// layout, picks and texts it gets back. A drop passes through in steps: acceptsDrop lets it in,
// dropPath turns a URL into a local path or nothing, DropCollector keeps the paths in drop order,
// and watchDrop decides whether they name one folder to watch. The collector holds state between
// calls; the free functions work from their arguments alone.
MainLayout mainLayout(const MainFacts& facts) {
    MainLayout layout;
    const bool batch = !facts.watch;
    layout.folderScanRow = batch && facts.folderScanCount.has_value();
    layout.resumeBanner = batch && facts.waitingForResume;
    layout.presetBar = batch;
    if (facts.watch)
        layout.content = facts.hasWatches ? MainContent::watchList : MainContent::watchEmpty;
    else
        layout.content = facts.hasJobs ? MainContent::jobList : MainContent::batchEmpty;
    // A count means a folder scan is under way, so the empty page shows its spinner just for an
    // import without one.
    layout.emptyStateProgress = facts.importing && !facts.folderScanCount.has_value();
    layout.emptyStateActionEnabled = !facts.importing;
    return layout;
}

std::string presetTitle(const Preset& preset, const app::AppPreferences& preferences) {
    return preferences.text("preset") + " - " + preferences.presetName(preset) + " \u00B7 " +
           preferences.summary(preset);
}

std::vector<PresetPick> presetPicks(const PresetDocument& document, const app::AppPreferences& preferences) {
    bool named = false;
    for (const auto& preset : document.presets) named = named || preset.id == document.selectedID;
    std::vector<PresetPick> picks;
    for (const auto& preset : document.presets) {
        // With no preset matching the selected id, picks is empty only on the first pass, so the
        // first row gets the mark: ids A and B with C selected give A true, B false.
        const bool selected = named ? preset.id == document.selectedID : picks.empty();
        picks.push_back({presetTitle(preset, preferences), selected, preset.id});
    }
    return picks;
}

JobListTexts jobListTexts(const QueueFacts& facts, const app::AppPreferences& preferences) {
    JobListTexts texts;
    // A paused queue that holds jobs able to start is still at work on them, whatever keeps it paused.
    const bool startable = facts.paused && facts.startable > 0;
    // Title and footer can differ on purpose: a paused queue with 3 startable jobs is titled
    // "processing_images" while its footer says "queue_paused".
    texts.titleKey = facts.busy || startable ? "processing_images"
                     : facts.waitingForResume ? "awaiting_resume"
                                              : "batch_finished";
    texts.footerKey = facts.paused             ? "queue_paused"
                      : facts.busy             ? "queue_running"
                      : facts.waitingForResume ? "awaiting_resume"
                                               : "batch_finished";
    texts.completed =
        preferences.text("completed") + " " + std::to_string(facts.completed) + " / " + std::to_string(facts.total);
    texts.savedIsSuccess = facts.savedBytes >= 0;
    const RowTexts sizes = RowTexts::from(preferences);
    // A negative saving is worded as growth with its sign turned: -2048 becomes "increased" and
    // the size text of 2048. Zero counts as saved.
    texts.saved = texts.savedIsSuccess ? preferences.text("saved") + " " + fileSizeText(facts.savedBytes, sizes)
                                       : preferences.text("increased") + " " + fileSizeText(-facts.savedBytes, sizes);
    texts.progressValue = static_cast<double>(facts.ended);
    // An empty list gets a total of 1, so the progress range is not zero wide.
    texts.progressTotal = facts.total < 1 ? 1.0 : static_cast<double>(facts.total);
    return texts;
}

std::optional<std::filesystem::path> dropPath(const QUrl& url) {
    if (!url.isValid() || url.scheme() != QLatin1String("file")) return std::nullopt;
    const QString host = url.host();
    if (!host.isEmpty() && host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) != 0) return std::nullopt;
    // Qt keeps a named host as a network path ("//localhost/…"); the local machine's host is no host.
    QUrl plain(url);
    // Without this, toLocalFile would give "//localhost/…" for a localhost URL instead of the
    // plain path.
    plain.setHost(QString());
    const QString local = plain.toLocalFile();
    if (local.isEmpty() || local.contains(QChar(u'\0'))) return std::nullopt;
    std::filesystem::path path(local.toStdString());
    if (!path.is_absolute()) return std::nullopt;
    return path;
}

bool acceptsDrop(bool readingDrop, bool watch, bool importing) {
    if (readingDrop) return false;
    return watch || !importing;
}

bool DropCollector::fill(std::size_t index, std::optional<std::filesystem::path> path) {
    // A slot is filled once. A repeated index would otherwise lower the pending count twice and
    // report completion too early.
    if (index >= slots_.size() || filled_[index]) return false;
    filled_[index] = true;
    slots_[index] = std::move(path);
    return --pending_ == 0;
}

std::vector<std::filesystem::path> DropCollector::paths() const {
    std::vector<std::filesystem::path> paths;
    // Slots are read by index, so the result follows drop order, not the order of filling, and
    // refused URLs leave no gap.
    for (const auto& slot : slots_)
        if (slot) paths.push_back(*slot);
    return paths;
}

WatchDrop watchDrop(const std::vector<std::filesystem::path>& paths) {
    // The count is of usable paths: one folder dropped with a web link is still one path, while
    // none or two give the message.
    if (paths.size() == 1) return {paths.front(), std::nullopt};
    return {std::nullopt, "watch_one_folder"};
}

}  // namespace mirelo::ui
