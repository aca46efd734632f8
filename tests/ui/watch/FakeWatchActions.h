// Watch actions that record each call, and can hand saves to the real rule operations.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "mirelo/ui/watch/WatchActions.h"

namespace mirelo::ui::watch::testing {

// Records each call from the watch screens as a short string such as "edit /first", in call order,
// so that a test can compare a whole sequence at once. Saves take one of two routes: to real rule
// operations when these are set, or into a queue of callbacks that the test runs itself.
class FakeWatchActions final : public WatchActions {
public:
    void beginAddWatch(const std::optional<std::filesystem::path>& folder) override {
        calls.push_back("begin " + folder.value_or("").string());
    }
    void setEditingWatch(std::optional<WatchRule> rule) override {
        // The path must be read before the next line moves the rule away. An empty rule means the
        // editor closes.
        calls.push_back(rule ? "edit " + rule->folderPath : std::string("close"));
        editing = std::move(rule);
    }
    void revealFolder(const std::filesystem::path& folder) override { calls.push_back("reveal " + folder.string()); }
    void saveWatch(const WatchRule& draft, app::WatchRuleOperations::SaveDone done) override {
        calls.push_back("save " + draft.folderPath);
        // The callback is moved into exactly one route, so a queued save stays unfinished until
        // the test calls it.
        if (operations)
            operations->saveWatch(draft, std::move(done));
        else
            pendingSaves.push_back(std::move(done));
    }
    void retryWatch(const WatchRule& rule) override { calls.push_back("retry " + rule.folderPath); }
    void toggleWatch(const WatchRule& rule, bool enabled) override {
        calls.push_back(std::string(enabled ? "on " : "off ") + rule.folderPath);
    }
    void removeWatch(const Uuid& id) override { calls.push_back("remove " + id.string()); }

    std::vector<std::string> calls;
    std::optional<WatchRule> editing;
    std::vector<app::WatchRuleOperations::SaveDone> pendingSaves;
    // When set, saves go to these operations rather than waiting for the test.
    app::WatchRuleOperations* operations = nullptr;
};

}  // namespace mirelo::ui::watch::testing
