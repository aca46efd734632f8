// The fake updater's checker wiring.
#include "FakeUpdater.h"

#include <filesystem>

#include "mirelo/app/TextLookup.h"

namespace mirelo::update::testing {
namespace {

// Builds an UpdateChecker whose updater, window, clock and URL opening are under the test's
// control. The fakes write to records shared with the fixture, so a test can read them even after
// the checker has freed its window. Some services capture the fixture itself, which must therefore
// outlive the checker.
class FakeWindow : public ui::UpdateWindowHost {
public:
    explicit FakeWindow(std::shared_ptr<FakeWindowRecord> record) : record_(std::move(record)) { ++record_->made; }
    void present() override {
        ++record_->presented;
        record_->shown = true;
    }
    void hide() override {
        ++record_->hidden;
        record_->shown = false;
    }

private:
    std::shared_ptr<FakeWindowRecord> record_;
};

std::filesystem::path textsFolder() { return std::filesystem::path(MIRELO_SOURCE_DIR) / "resources" / "texts"; }

}  // namespace

CheckerFixture::CheckerFixture(BuildSettings given) : settings(std::move(given)) {}

BuildSettings CheckerFixture::defaultSettings() {
    return {.shortVersion = "1.0.0", .build = "100", .webHost = "mirelo.app", .publicKey = validKey};
}

std::unique_ptr<UpdateChecker> CheckerFixture::make(std::string build) {
    UpdateChecker::Services services;
    // Settings are copied here, so a test changes them before calling make.
    services.settings = settings;
    services.makeUpdater = [record = updater](UserDriver&, UpdaterDelegate&) -> std::unique_ptr<Updater> {
        // Counted in the factory, whereas FakeWindow counts itself in its constructor.
        ++record->made;
        return std::make_unique<FakeUpdater>(record);
    };
    services.makeWindow = [record = window](ui::UpdateWindowModel&, std::weak_ptr<const app::AppPreferences>) {
        return std::make_unique<FakeWindow>(record);
    };
    // Reads the fixture's time at each call, so a test can move the clock after the checker is
    // made.
    services.now = [this] { return now; };
    services.systemVersion = system;
    services.openURL = [this](const QUrl& url) { opened.push_back(url); };
    return std::make_unique<UpdateChecker>(defaults, std::move(build), std::move(services));
}

std::shared_ptr<app::AppPreferences> CheckerFixture::preferences() {
    // Each call gives a new object over the same file in the fixture's folder.
    auto preferences = std::make_shared<app::AppPreferences>(platform::UserDefaults(folder / "preferences.json"));
    preferences->setTextTables(std::make_shared<app::TextTables>(std::vector<std::filesystem::path>{textsFolder()}));
    // The languages are read when asked for, so later changes to the fixture's list are seen.
    preferences->setPreferredLanguages([this] { return languages; });
    return preferences;
}

}  // namespace mirelo::update::testing
