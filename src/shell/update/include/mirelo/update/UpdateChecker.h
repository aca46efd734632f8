// The update driver: silent probes on a schedule, the user's checks, the source test of every offer,
// the remembered badge, and the phases the update window shows.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include <QDateTime>
#include <QTimer>
#include <QUrl>

#include "mirelo/app/AppPreferences.h"
#include "mirelo/platform/UserDefaults.h"
#include "mirelo/ui/update/UpdateWindowModel.h"
#include "mirelo/update/BuildSettings.h"
#include "mirelo/update/Updater.h"

namespace mirelo::update {

// The source test: `url` must be "https" (exactly) on `webHost` (compared in lower case; the port does
// not count). No value when it passes.
std::optional<UpdateError> testUpdateSource(const AppcastItem& item, const std::optional<std::string>& webHost,
                                            const std::string& refusalText);

// The running system's version string, as the badge records it.
std::string runningSystemVersion();

// One object plays three parts: the window reads its state as a model, and the updater calls it
// both as user driver and as delegate. FeedUpdater holds those last two as plain references, so
// this object has to outlive the updater it owns. UpdateWindowModel must stay first among the
// bases, because Qt's moc requires the QObject branch there.
class UpdateChecker : public ui::UpdateWindowModel, public UserDriver, public UpdaterDelegate {
    Q_OBJECT
public:
    using Phase = ui::UpdatePhase;

    // What the checker reaches outside itself; tests replace every part.
    struct Services {
        BuildSettings settings = BuildSettings::configured();
        UpdaterFactory makeUpdater;  // none: the feed updater for this build and installation
        ui::UpdateWindowFactory makeWindow = ui::makeUpdateWindow;
        // A function rather than a stored time, so each call reads the clock again and a test can
        // move time forward without waiting.
        std::function<QDateTime()> now = [] { return QDateTime::currentDateTimeUtc(); };
        // Unlike `now`, this is read once, when the Services value is built.
        std::string systemVersion = runningSystemVersion();
        std::function<void(const QUrl&)> openURL;  // none: the desktop's handler
    };

    // `services` has no default argument because the member initializers of a nested struct are
    // complete only at the end of the enclosing class, so `= {}` would not compile here.
    UpdateChecker(platform::UserDefaults defaults, std::string currentBuild, Services services, QObject* parent = nullptr);
    // The build's own version and the standard services.
    explicit UpdateChecker(platform::UserDefaults defaults, QObject* parent = nullptr);
    ~UpdateChecker() override;

    QUrl feedURL() const;
    const std::string& availableVersion() const { return availableVersion_; }

    void startMonitoring(const std::shared_ptr<app::AppPreferences>& preferences);
    void check(const std::shared_ptr<app::AppPreferences>& preferences);
    void checkInBackground(const QDateTime& now);
    // Takes the time as an argument and is const, so asking does not move the schedule.
    bool backgroundCheckIsDue(const QDateTime& now) const;
    std::optional<QDateTime> nextBackgroundCheck() const { return nextBackgroundCheck_; }
    bool probing() const { return probing_; }
    bool pendingManualCheck() const { return pendingManualCheck_; }

    // ---- the window's model ----
    Phase phase() const override { return phase_; }
    std::string newVersion() const override { return newVersion_; }
    std::string currentVersion() const override;
    std::string messageKey() const override { return messageKey_; }
    std::string errorDetail() const override { return errorDetail_; }
    // No value is different from 0.0: the first means no known fraction, the second a step that
    // has just begun.
    std::optional<double> progress() const override { return progress_; }
    std::string releaseNotes() const override;
    std::string informationURL() const override;
    // A std::function converts to true only while it holds a callable, so emptying `cancellation_`
    // is what turns this false.
    bool hasCancellation() const override { return static_cast<bool>(cancellation_); }
    bool hasRetryTermination() const override { return static_cast<bool>(retryTermination_); }
    void respond(ui::UpdateAnswer answer) override;
    void dismissUpdateInstallation() override;
    void cancel() override;
    void acknowledge() override;
    void retryTermination() override;
    bool windowShouldClose() override;

    // ---- the updater's delegate ----
    std::string feedURLString() override;
    // No value lets the update go ahead; an error refuses it and carries the reason.
    std::optional<UpdateError> shouldProceedWithUpdate(const AppcastItem& item, UpdateCheckKind kind) override;
    void didFindValidUpdate(const AppcastItem& item) override;
    void didNotFindUpdate(const UpdateError& error) override;
    void didFinishUpdateCycle(UpdateCheckKind kind, const std::optional<UpdateError>& error) override;

    // ---- the updater's user driver ----
    void showUserInitiatedUpdateCheck(Action cancellation) override;
    // `state` tells whether the archive still has to be fetched, and an item marked
    // informationOnly has nothing to download.
    void showUpdateFound(const AppcastItem& item, UserUpdateState state, ChoiceReply reply) override;
    void showUpdateReleaseNotes(const std::vector<std::uint8_t>& data) override;
    void showUpdateReleaseNotesFailedToDownload(const UpdateError& error) override;
    void showUpdateNotFound(const UpdateError& error, Action acknowledgement) override;
    void showUpdaterError(const UpdateError& error, Action acknowledgement) override;
    void showDownloadInitiated(Action cancellation) override;
    void showDownloadDidReceiveExpectedContentLength(std::uint64_t length) override;
    void showDownloadDidReceiveDataOfLength(std::uint64_t length) override;
    void showDownloadDidStartExtractingUpdate() override;
    void showExtractionReceivedProgress(double progress) override;
    void showReadyToInstallAndRelaunch(ChoiceReply reply) override;
    void showInstallingUpdate(bool applicationTerminated, Action retryTerminatingApplication) override;
    void showUpdateInstalledAndRelaunched(bool relaunched, Action acknowledgement) override;
    void showUpdateInFocus() override;

signals:
    void phaseChanged();
    void newVersionChanged();
    void availableVersionChanged();
    void releaseNotesChanged();
    void progressChanged();
    void messageChanged();

private:
    bool prepareUpdater(bool silent);
    void rememberUpdate(const AppcastItem& item);
    void clearSkippedUpdates();
    void restoreBadge();
    void presentWindow();
    void showMessage(std::string key);
    void setPhase(Phase phase);
    void setProgress(std::optional<double> progress);
    void setAvailableVersion(std::string version);
    void notesChanged();

    platform::UserDefaults defaults_;
    // Text rather than an integer, as compareVersions expects: it puts "120" above "99" because
    // three digits outrank two, where a plain string comparison would say the opposite.
    std::string currentBuild_;
    Services services_;

    Phase phase_ = Phase::idle;
    std::string newVersion_;
    std::string availableVersion_;
    std::string defaultReleaseNotes_;
    std::map<std::string, std::string> localizedReleaseNotes_;
    std::optional<double> progress_;
    std::string messageKey_;
    std::string errorDetail_;
    // Members are destroyed in reverse order, so the window and the callbacks declared below go
    // before the updater does. Moving this line changes that order.
    std::unique_ptr<Updater> updater_;
    std::unique_ptr<ui::UpdateWindowHost> window_;
    // Held weakly, so the checker does not keep the preferences alive; lock() gives null once
    // their owner has let them go.
    std::weak_ptr<app::AppPreferences> preferences_;
    // Both showUpdateFound and showReadyToInstallAndRelaunch bring a ChoiceReply, so an answer
    // belongs to the question asked last. Calling an empty one throws std::bad_function_call.
    ChoiceReply choice_;
    Action cancellation_;
    Action acknowledgement_;
    Action retryTermination_;
    // Starts at zero, which cannot serve as a divisor. Both lengths are integers, so a fraction
    // needs a conversion first: 250 of 1000 bytes is 0.25 as double but 0 in integer division.
    std::uint64_t expectedLength_ = 0;
    std::uint64_t receivedLength_ = 0;
    std::string checkLanguage_ = "en";
    std::optional<QUrl> informationURL_;
    // Null until a timer is created.
    QTimer* monitoringTimer_ = nullptr;
    bool probing_ = false;
    bool pendingManualCheck_ = false;
    std::optional<QDateTime> nextBackgroundCheck_;
};

}  // namespace mirelo::update
