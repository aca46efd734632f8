// Adding, saving, switching, retrying and removing watch rules, with the marks the watch list shows.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "mirelo/app/WatchLoop.h"
#include "mirelo/core/WatchRule.h"

namespace mirelo::app {

class WatchRuleOperations {
public:
    // Receives no value on success, else the failure's description (a text key for the save's own errors).
    using SaveDone = std::function<void(std::optional<std::string> failure)>;

    WatchRuleOperations(WatchHost& host, WatchLoop& loop, BackgroundTasks& tasks, WatchLoop::Clock now);
    ~WatchRuleOperations();
    WatchRuleOperations(const WatchRuleOperations&) = delete;
    WatchRuleOperations& operator=(const WatchRuleOperations&) = delete;

    // Opens the editor on a new rule for the folder (none: an empty folder).
    void beginAddWatch(const std::optional<std::filesystem::path>& folder);
    // Checks, stores and seeds the rule; `done` runs on the main thread once the save has ended.
    void saveWatch(const WatchRule& draft, SaveDone done);
    // Enables the rule and runs a pass; `done` runs when the pass has ended.
    void retryWatch(const WatchRule& rule, std::function<void()> done = {});
    void toggleWatch(const WatchRule& rule, bool enabled);
    void removeWatch(const Uuid& id);

private:
    void finishSave(const WatchRule& draft, const Preset& preset, const std::filesystem::path& folder,
                    const Snapshot& seed, const SaveDone& done);

    WatchHost& host_;
    WatchLoop& loop_;
    BackgroundTasks& tasks_;
    WatchLoop::Clock now_;
    std::shared_ptr<WatchRuleOperations*> self_;
};

}  // namespace mirelo::app
