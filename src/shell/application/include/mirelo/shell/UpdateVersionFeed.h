// The main window's view of the update driver: the version on offer and a user-started check.
#pragma once

#include <memory>

#include "mirelo/ui/main/UpdateVersionSource.h"
#include "mirelo/update/UpdateChecker.h"

namespace mirelo::shell {

class UpdateVersionFeed final : public ui::UpdateVersionSource {
public:
    UpdateVersionFeed(update::UpdateChecker& checker, std::shared_ptr<app::AppPreferences> preferences)
        : checker_(checker), preferences_(std::move(preferences)) {}

    std::string availableVersion() const override { return checker_.availableVersion(); }
    void check() override { checker_.check(preferences_); }
    void observe(std::function<void()> changed) override;

private:
    update::UpdateChecker& checker_;
    std::shared_ptr<app::AppPreferences> preferences_;
};

}  // namespace mirelo::shell
