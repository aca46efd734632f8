// What the main window shows, decided in plain code: its rows and content per mode, the preset picker's
// options, the job list's texts, and which drops it takes and where they go.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "mirelo/app/ImageJob.h"
#include "mirelo/core/PresetDocument.h"
#include "mirelo/core/Uuid.h"

class QUrl;

namespace mirelo::app {
class AppPreferences;
}

namespace mirelo::ui {

// ---- rows and content ----

enum class MainContent { watchList, watchEmpty, jobList, batchEmpty };

struct MainFacts {
    bool watch = false;  // the mode: false is batch mode
    bool hasWatches = false;
    bool hasJobs = false;
    bool waitingForResume = false;
    bool importing = false;
    std::optional<std::int64_t> folderScanCount;
};

struct MainLayout {
    bool folderScanRow = false;
    bool resumeBanner = false;
    bool presetBar = false;
    MainContent content = MainContent::batchEmpty;
    // The empty state's small spinner: an import runs that no folder-scan row reports.
    bool emptyStateProgress = false;
    bool emptyStateActionEnabled = true;

    bool operator==(const MainLayout&) const = default;
};

MainLayout mainLayout(const MainFacts& facts);

// ---- preset picker ----

struct PresetPick {
    std::string title;
    bool selected = false;
    Uuid id;

    bool operator==(const PresetPick&) const = default;
};

// "Preset - <name> · <summary>".
std::string presetTitle(const Preset& preset, const app::AppPreferences& preferences);
// One option per preset in document order; the check mark is on the preset the model picks for the next
// batch: the selected one, or the first when the selected id names none, so there is always exactly one.
std::vector<PresetPick> presetPicks(const PresetDocument& document, const app::AppPreferences& preferences);

// ---- job list ----

struct JobListTexts {
    std::string titleKey;
    std::string footerKey;
    std::string completed;  // "Completed 1 / 2"
    std::string saved;      // "Saved 1.2 MB" or "Increased 3 KB"
    bool savedIsSuccess = true;
    double progressValue = 0;
    double progressTotal = 1;
};

struct QueueFacts {
    bool paused = false;
    bool busy = false;
    bool waitingForResume = false;
    std::int64_t completed = 0;   // jobs completed in full
    std::int64_t savedBytes = 0;  // over the completed jobs; negative when they grew
    std::int64_t total = 0;       // jobs listed
    std::int64_t ended = 0;       // jobs neither waiting nor processing
    std::int64_t outputs = 0;     // outputs the listed jobs' presets ask for
    std::int64_t startable = 0;   // waiting jobs that need no resume
};

JobListTexts jobListTexts(const QueueFacts& facts, const app::AppPreferences& preferences);

// ---- drops ----

// A dropped URL as a local path: only a `file:` URL with an empty or "localhost" host, whose local file is
// absolute and holds no NUL. Anything else is refused.
std::optional<std::filesystem::path> dropPath(const QUrl& url);

// Whether a drop is taken at all: never while the last one is still read, nor in batch mode while an
// import runs.
bool acceptsDrop(bool readingDrop, bool watch, bool importing);

// Collects a drop's items as they finish, in whatever order, and gives them back in the items' order
// with the failed ones left out.
class DropCollector {
public:
    explicit DropCollector(std::size_t count) : slots_(count), pending_(count) {}

    // Returns true when this was the last item outstanding. An index out of range or given twice is ignored.
    bool fill(std::size_t index, std::optional<std::filesystem::path> path);
    bool complete() const { return pending_ == 0; }
    std::vector<std::filesystem::path> paths() const;

private:
    std::vector<std::optional<std::filesystem::path>> slots_;
    std::vector<bool> filled_ = std::vector<bool>(slots_.size(), false);
    std::size_t pending_;
};

// In watch mode a drop names one folder to watch; any other count is a notice.
struct WatchDrop {
    std::optional<std::filesystem::path> folder;
    std::optional<std::string> messageKey;

    bool operator==(const WatchDrop&) const = default;
};

WatchDrop watchDrop(const std::vector<std::filesystem::path>& paths);

}  // namespace mirelo::ui
