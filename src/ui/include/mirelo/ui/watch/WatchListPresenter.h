// What the watch list shows, decided in plain code: each rule's row and status, the footer, and what the
// list's controls call, with the one state the list keeps (the rule whose removal waits for a yes).
#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "mirelo/app/ImageJob.h"
#include "mirelo/core/PresetDocument.h"
#include "mirelo/core/Uuid.h"
#include "mirelo/core/WatchRule.h"

namespace mirelo::app {
class AppPreferences;
}

namespace mirelo::ui::watch {

class WatchActions;

// The model's parts the list reads.
struct WatchFacts {
    const PresetDocument& document;
    const std::map<Uuid, std::string>& errors;
    const std::set<Uuid>& ready;
    const std::set<Uuid>& needsResume;
    const std::vector<app::ImageJob>& jobs;
};

// The text key of a rule's status; the first test that holds decides.
std::string watchStatusKey(const WatchRule& rule, const WatchFacts& facts);

struct WatchRowContent {
    WatchRule rule;
    std::string folderName;  // the path's last component
    std::string presetLabel;
    std::string presetSummary;
    std::string status;
    bool statusIsSuccess = false;  // only the ready mark decides the colour
    std::optional<std::string> error;  // readable; the row then offers retry and restore
    std::string completed;             // "3 completed"
    bool switchOn = false;
    std::string switchName;  // the switch's accessible name
    bool divider = false;    // a line below the row; none below the last rule

    bool operator==(const WatchRowContent&) const = default;
};

struct WatchListContent {
    std::vector<WatchRowContent> rows;
    std::string footerCount;  // "2 folders watching": the ready marks, not the rules

    bool operator==(const WatchListContent&) const = default;
};

WatchListContent watchListContent(const WatchFacts& facts, const app::AppPreferences& preferences);

// The last component of a path taken as a file path, trailing slashes aside.
std::string folderName(const std::string& folderPath);

enum class WatchRowControl { edit, reveal, remove, retry, restoreFolder };

class WatchListPresenter {
public:
    explicit WatchListPresenter(WatchActions& actions) : actions_(actions) {}

    void addFolder();
    void press(const WatchRule& rule, WatchRowControl control);
    // The switch: on resumes a paused rule alone, off switches the rule off.
    void setSwitch(const WatchRule& rule, bool on);

    // Set only by the remove control; the confirmation shows while it holds an id.
    const std::optional<Uuid>& removing() const { return removing_; }
    void confirmRemoval();
    // Cancel, or any other way the confirmation closes.
    void dismissRemoval() { removing_.reset(); }

private:
    WatchActions& actions_;
    std::optional<Uuid> removing_;
};

}  // namespace mirelo::ui::watch
