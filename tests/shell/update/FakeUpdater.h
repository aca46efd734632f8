// A scripted updater, a window that records its showings, and a checker wired to both with a set clock.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "TempDir.h"
#include "mirelo/app/AppPreferences.h"
#include "mirelo/update/UpdateChecker.h"

namespace mirelo::update::testing {

struct FakeUpdaterRecord {
    int made = 0;
    int starts = 0;
    int userChecks = 0;
    int probes = 0;
    bool sessionInProgress = false;
    std::optional<UpdateError> startError;
};

class FakeUpdater : public Updater {
public:
    explicit FakeUpdater(std::shared_ptr<FakeUpdaterRecord> record) : record_(std::move(record)) {}
    std::optional<UpdateError> start() override {
        ++record_->starts;
        return record_->startError;
    }
    void checkForUpdates() override { ++record_->userChecks; }
    void checkForUpdateInformation() override { ++record_->probes; }
    bool sessionInProgress() const override { return record_->sessionInProgress; }

private:
    std::shared_ptr<FakeUpdaterRecord> record_;
};

struct FakeWindowRecord {
    int made = 0;
    int presented = 0;
    int hidden = 0;
    bool shown = false;
};

// A valid key: 32 zero bytes.
inline constexpr const char* validKey = "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA=";

// A checker whose updater, window, clock, system and link opener are the test's.
struct CheckerFixture {
    explicit CheckerFixture(BuildSettings settings = defaultSettings());
    static BuildSettings defaultSettings();

    std::unique_ptr<UpdateChecker> make(std::string build = "100");
    std::shared_ptr<app::AppPreferences> preferences();

    mirelo::testing::TempDir folder;
    platform::UserDefaults defaults{folder / "defaults.json"};
    BuildSettings settings;
    std::shared_ptr<FakeUpdaterRecord> updater = std::make_shared<FakeUpdaterRecord>();
    std::shared_ptr<FakeWindowRecord> window = std::make_shared<FakeWindowRecord>();
    QDateTime now = QDateTime(QDate(2026, 3, 1), QTime(12, 0), Qt::UTC);
    std::string system = "Debian GNU/Linux 12 (bookworm) (6.1.0)";
    std::vector<QUrl> opened;
    std::vector<std::string> languages{"en-US"};
};

}  // namespace mirelo::update::testing
