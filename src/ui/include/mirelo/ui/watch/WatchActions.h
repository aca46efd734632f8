// What the watch views ask of the model: the rule operations, the editor's rule and revealing a folder.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>

#include "mirelo/app/WatchRuleOperations.h"
#include "mirelo/core/WatchRule.h"

namespace mirelo::app {
class AppModel;
class BackgroundTasks;
class MainTimer;
class WatchLoop;
}  // namespace mirelo::app

namespace mirelo::ui::watch {

class WatchActions {
public:
    virtual ~WatchActions() = default;

    // Opens the editor on a new rule for the folder, or on an empty one.
    virtual void beginAddWatch(const std::optional<std::filesystem::path>& folder) = 0;
    // Opens the editor on a copy of a stored rule (none closes it).
    virtual void setEditingWatch(std::optional<WatchRule> rule) = 0;
    virtual void revealFolder(const std::filesystem::path& folder) = 0;
    virtual void saveWatch(const WatchRule& draft, app::WatchRuleOperations::SaveDone done) = 0;
    virtual void retryWatch(const WatchRule& rule) = 0;
    virtual void toggleWatch(const WatchRule& rule, bool enabled) = 0;
    virtual void removeWatch(const Uuid& id) = 0;
};

// The application model's rule operations over a watch loop, which does the retry's pass and the ledger
// writes. Until `useLoop` hands over the application's running loop they have one of their own that is
// never started (views and tests without the application); one process keeps one loop, so the ledger
// has one writer.
class ModelWatchActions final : public WatchActions {
public:
    explicit ModelWatchActions(app::AppModel& model);
    ~ModelWatchActions() override;

    app::WatchLoop& loop() { return loop_ ? *loop_ : *ownLoop_; }
    // The loop must outlive these actions.
    void useLoop(app::WatchLoop& loop);

    void beginAddWatch(const std::optional<std::filesystem::path>& folder) override;
    void setEditingWatch(std::optional<WatchRule> rule) override;
    void revealFolder(const std::filesystem::path& folder) override;
    void saveWatch(const WatchRule& draft, app::WatchRuleOperations::SaveDone done) override;
    void retryWatch(const WatchRule& rule) override;
    void toggleWatch(const WatchRule& rule, bool enabled) override;
    void removeWatch(const Uuid& id) override;

private:
    app::AppModel& model_;
    std::unique_ptr<app::BackgroundTasks> tasks_;
    std::unique_ptr<app::MainTimer> timer_;
    std::unique_ptr<app::WatchLoop> ownLoop_;
    app::WatchLoop* loop_ = nullptr;
    std::unique_ptr<app::WatchRuleOperations> operations_;
};

}  // namespace mirelo::ui::watch
