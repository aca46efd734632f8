// Passes the update driver's version changes on to the main window's header.
#include "mirelo/shell/UpdateVersionFeed.h"

namespace mirelo::shell {

void UpdateVersionFeed::observe(std::function<void()> changed) {
    QObject::connect(&checker_, &update::UpdateChecker::availableVersionChanged, &checker_, std::move(changed));
}

}  // namespace mirelo::shell
