// What the main window needs of the update driver: the version on offer, a user-started check, and news.
#pragma once

#include <functional>
#include <string>

namespace mirelo::ui {

class UpdateVersionSource {
public:
    virtual ~UpdateVersionSource() = default;
    // Empty while no newer version is known.
    virtual std::string availableVersion() const = 0;
    virtual void check() = 0;
    // `changed` runs on the main thread whenever the available version may have changed.
    virtual void observe(std::function<void()> changed) = 0;
};

}  // namespace mirelo::ui
