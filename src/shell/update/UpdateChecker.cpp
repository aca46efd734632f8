// The update driver's schedule, user checks, source test, badge and update-window phases.
#include "mirelo/update/UpdateChecker.h"

#include <algorithm>

#include <QCoreApplication>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QStringDecoder>
#include <QSysInfo>

#include "mirelo/update/FeedUpdater.h"
#include "mirelo/update/Signature.h"
#include "mirelo/update/VersionComparator.h"

namespace mirelo::update {
namespace {

// Drives the user's side of updating: it probes in the background on a schedule, runs checks the
// user asks for, and turns the updater's callbacks into phases, texts and progress for the window.
// Both kinds of check go through prepareUpdater, which makes the updater on first need. The
// updater hands over actions that are held until the user answers, and the end of a cycle sets the
// next probe time and starts a waiting user check. A found version is also kept in the user
// defaults as a badge.
constexpr const char* badgeKey = "availableUpdateBadge";
constexpr const char* skippedKeys[] = {"skippedUpdateBadgeBuild", "SUSkippedVersion", "SUSkippedMajorVersion",
                                      "SUSkippedMajorSubreleaseVersion"};
constexpr const char* releaseNotesPrefix = "mirelo:releaseNotes-";
constexpr const char* releaseNotesLanguages[] = {"en", "zh-Hans", "zh-Hant", "ja"};
// After a failure the next probe is due in 15 minutes, otherwise in 6 hours. The timer looks once
// a minute, so a probe can start up to about a minute after it is due.
constexpr qint64 failureDelaySeconds = 900;
constexpr qint64 successDelaySeconds = 21600;
constexpr int monitoringIntervalMilliseconds = 60000;

// Drops a held action without calling it, or takes it for one call.
template <typename T>
T take(T& held) {
    T taken = std::move(held);
    // A moved-from std::function has no specified content, so it is emptied explicitly; callers
    // test these members to see whether an action is held.
    held = nullptr;
    return taken;
}

void removeQuietly(const platform::UserDefaults& defaults, const char* key) {
    try {
        defaults.remove(key);
    } catch (const platform::UserDefaultsError&) {
        // The badge is a hint; a store that cannot be written leaves it as it was.
    }
}

}  // namespace

std::string runningSystemVersion() {
    return (QSysInfo::prettyProductName() + QStringLiteral(" (") + QSysInfo::kernelVersion() + QStringLiteral(")"))
        .toStdString();
}

// An information-only item is judged by its page, any other by its file. The host must equal
// webHost exactly, so a subdomain fails, and webHost must be in lower case because just the URL's
// side is lowered. Without a webHost nothing passes. No value means the source is accepted.
std::optional<UpdateError> testUpdateSource(const AppcastItem& item, const std::optional<std::string>& webHost,
                                            const std::string& refusalText) {
    const QUrl& url = item.informationOnly ? item.infoURL : item.fileURL;
    const bool passes = webHost && url.isValid() && !url.isEmpty() && url.scheme() == u"https" &&
                        url.host().toLower().toStdString() == *webHost;
    if (passes) return std::nullopt;
    return UpdateError{updatesErrorDomain, 1, refusalText, {}};
}

// No updater is made here; the badge from an earlier run can be shown before any check has
// started.
UpdateChecker::UpdateChecker(platform::UserDefaults defaults, std::string currentBuild, Services services, QObject* parent)
    : ui::UpdateWindowModel(parent),
      defaults_(std::move(defaults)),
      currentBuild_(std::move(currentBuild)),
      services_(std::move(services)) {
    clearSkippedUpdates();
    restoreBadge();
}

UpdateChecker::UpdateChecker(platform::UserDefaults defaults, QObject* parent)
    : UpdateChecker(std::move(defaults), BuildSettings::configured().build.value_or("0"), Services{}, parent) {}

UpdateChecker::~UpdateChecker() {
    // The updater reports to this object; it goes first.
    updater_.reset();
    // The window was made with a reference to this object, so it goes while the object is still
    // whole.
    window_.reset();
}

// Brings back the stored version if the badge still applies. Text that is not a JSON object, a
// value that is not a string, a missing field, another system version or a build that does not
// compare as newer than currentBuild_ makes it invalid, and it is removed. With current build 120
// a badge for 121 stays; once 121 is running it goes.
void UpdateChecker::restoreBadge() {
    std::optional<QJsonObject> badge;
    if (const auto stored = defaults_.string(badgeKey)) {
        const auto document = QJsonDocument::fromJson(QByteArray::fromStdString(*stored));
        if (document.isObject()) {
            const QJsonObject object = document.object();
            const bool allStrings = std::all_of(object.begin(), object.end(), [](const QJsonValue& v) { return v.isString(); });
            if (allStrings) badge = object;
        }
    }
    const bool valid = badge && badge->contains(u"build") && badge->contains(u"version") &&
                       badge->value(u"system").toString().toStdString() == services_.systemVersion &&
                       badge->contains(u"system") &&
                       compareVersions(badge->value(u"build").toString().toStdString(), currentBuild_) == 1;
    if (valid) {
        availableVersion_ = badge->value(u"version").toString().toStdString();
    } else {
        removeQuietly(defaults_, badgeKey);
    }
}

// Run at start and after each cycle, so a skipped version is offered again at a later check.
void UpdateChecker::clearSkippedUpdates() {
    for (const char* key : skippedKeys) removeQuietly(defaults_, key);
}

QUrl UpdateChecker::feedURL() const {
    QUrl url;
    url.setScheme(QStringLiteral("https"));
    url.setHost(QString::fromStdString(services_.settings.webHost.value_or("")));
    url.setPath(QStringLiteral("/updates/appcast.xml"));
    return url;
}

std::string UpdateChecker::currentVersion() const {
    return services_.settings.shortVersion.value_or(developmentVersion);
}

// ---- schedule ----

void UpdateChecker::startMonitoring(const std::shared_ptr<app::AppPreferences>& preferences) {
    preferences_ = preferences;
    // A second call replaces the preferences but adds no second timer or connection.
    if (!monitoringTimer_) {
        monitoringTimer_ = new QTimer(this);
        monitoringTimer_->setInterval(monitoringIntervalMilliseconds);
        connect(monitoringTimer_, &QTimer::timeout, this, [this] { checkInBackground(services_.now()); });
        monitoringTimer_->start();
        if (auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
            connect(application, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
                // Timers may lag while the computer sleeps, so coming to the front also looks
                // whether a probe is due.
                if (state == Qt::ApplicationActive) checkInBackground(services_.now());
            });
        }
    }
    checkInBackground(services_.now());
}

// Tells whether a probe may start now. An open phase, a running probe or a running session each
// block it, so a background probe does not disturb what the user is doing. With no time set yet,
// the probe is due at once.
bool UpdateChecker::backgroundCheckIsDue(const QDateTime& now) const {
    if (phase_ != Phase::idle) return false;
    if (probing_) return false;
    if (updater_ && updater_->sessionInProgress()) return false;
    if (!nextBackgroundCheck_) return true;
    return now >= *nextBackgroundCheck_;
}

void UpdateChecker::checkInBackground(const QDateTime& now) {
    // The preferences are held weakly; once their owner has let go of them, background checks
    // stop.
    if (preferences_.expired()) return;
    if (!backgroundCheckIsDue(now)) return;
    if (prepareUpdater(true)) {
        // Set before the call, so that a cycle ending inside it can clear the flag again.
        probing_ = true;
        updater_->checkForUpdateInformation();
    } else {
        // No cycle was started, so didFinishUpdateCycle will not set the next time; without this
        // line the attempt would repeat every minute.
        nextBackgroundCheck_ = now.addSecs(failureDelaySeconds);
    }
}

// Makes and starts the updater once and keeps it for later checks. With silent set, a failure is
// returned without showing a message, as background probes need.
bool UpdateChecker::prepareUpdater(bool silent) {
    if (updater_) return true;
    // The key is required before any updater is made, including one from makeUpdater.
    const auto key = services_.settings.publicKey ? decodePublicKey(*services_.settings.publicKey) : std::nullopt;
    if (!key) {
        if (!silent) showMessage("update_not_configured");
        return false;
    }
    if (services_.makeUpdater) {
        updater_ = services_.makeUpdater(*this, *this);
    } else {
        FeedUpdaterConfiguration configuration;
        configuration.currentBuild = currentBuild_;
        configuration.publicKey = *key;
        configuration.installation = installationOf(QCoreApplication::applicationFilePath().toStdString());
        QUrl page = feedURL();
        // The download page shares the feed's scheme and host; just the path differs.
        page.setPath(QStringLiteral("/download"));
        configuration.downloadPage = page;
        configuration.terminate = [] { QCoreApplication::quit(); };
        updater_ = std::make_unique<FeedUpdater>(*this, *this, std::move(configuration));
    }
    if (auto error = updater_->start()) {
        // An updater that did not start is dropped, so the next call makes a fresh one instead of
        // returning true for it.
        updater_.reset();
        if (!silent) {
            // Stored before showMessage, whose signals can make the window read it.
            errorDetail_ = error->description;
            showMessage("update_check_failed");
        }
        return false;
    }
    return true;
}

void UpdateChecker::check(const std::shared_ptr<app::AppPreferences>& preferences) {
    preferences_ = preferences;
    // With a session already on screen, a new request just brings its window forward.
    if (phase_ != Phase::idle) {
        presentWindow();
        return;
    }
    // Remembered for releaseNotes, which falls back to it when the preferences are gone.
    if (preferences) checkLanguage_ = preferences->languageCode();
    newVersion_.clear();
    defaultReleaseNotes_.clear();
    localizedReleaseNotes_.clear();
    errorDetail_.clear();
    informationURL_.reset();
    emit newVersionChanged();
    notesChanged();
    if (!prepareUpdater(false)) return;
    if (!probing_ && !updater_->sessionInProgress()) {
        updater_->checkForUpdates();
        return;
    }
    // A probe or session is still running, so the request waits: the window shows checking, and
    // didFinishUpdateCycle calls check again when the cycle ends.
    pendingManualCheck_ = true;
    QPointer<UpdateChecker> self(this);
    // Cancelling drops the wait but leaves the running probe alone. The guarded pointer covers a
    // call after this object is gone.
    cancellation_ = [self] {
        if (!self) return;
        self->pendingManualCheck_ = false;
        self->dismissUpdateInstallation();
    };
    setPhase(Phase::checking);
    presentWindow();
}

// ---- delegate ----

std::string UpdateChecker::feedURLString() { return feedURL().toString(QUrl::FullyEncoded).toStdString(); }

std::optional<UpdateError> UpdateChecker::shouldProceedWithUpdate(const AppcastItem& item, UpdateCheckKind) {
    const auto preferences = preferences_.lock();
    const std::string refusal = preferences ? preferences->text("update_invalid_source") : "Invalid update source";
    return testUpdateSource(item, services_.settings.webHost, refusal);
}

// This touches just the badge; the window's offer comes separately through showUpdateFound.
void UpdateChecker::didFindValidUpdate(const AppcastItem& item) { rememberUpdate(item); }

void UpdateChecker::didNotFindUpdate(const UpdateError&) {
    setAvailableVersion("");
    removeQuietly(defaults_, badgeKey);
}

void UpdateChecker::didFinishUpdateCycle(UpdateCheckKind kind, const std::optional<UpdateError>& error) {
    clearSkippedUpdates();
    if (kind == UpdateCheckKind::updateInformation) probing_ = false;
    // Finding no update arrives as an error but counts as a successful check, so it earns the
    // 6-hour delay.
    const bool quiet = !error || (error->domain == updaterErrorDomain && error->code == noUpdateFoundCode);
    nextBackgroundCheck_ = services_.now().addSecs(quiet ? successDelaySeconds : failureDelaySeconds);
    if (pendingManualCheck_) {
        if (auto preferences = preferences_.lock()) {
            pendingManualCheck_ = false;
            cancellation_ = nullptr;
            // check returns early unless the phase is idle, so the waiting phase must be left
            // first.
            setPhase(Phase::idle);
            check(preferences);
        }
    }
}

void UpdateChecker::rememberUpdate(const AppcastItem& item) {
    setAvailableVersion(item.displayVersionString);
    // All three values are strings because restoreBadge rejects a badge holding anything else. The
    // build is for comparing, the version for showing.
    QJsonObject badge{{"build", QString::fromStdString(item.versionString)},
                      {"version", QString::fromStdString(item.displayVersionString)},
                      {"system", QString::fromStdString(services_.systemVersion)}};
    try {
        defaults_.set(badgeKey, QJsonDocument(badge).toJson(QJsonDocument::Compact).toStdString());
    } catch (const platform::UserDefaultsError&) {
        // Without the badge the next launch simply probes again.
    }
}

// ---- user driver ----

void UpdateChecker::showUserInitiatedUpdateCheck(Action cancellation) {
    cancellation_ = std::move(cancellation);
    setPhase(Phase::checking);
    presentWindow();
}

void UpdateChecker::showUpdateFound(const AppcastItem& item, UserUpdateState state, ChoiceReply reply) {
    cancellation_ = nullptr;
    choice_ = std::move(reply);
    rememberUpdate(item);
    newVersion_ = item.displayVersionString;
    defaultReleaseNotes_ = item.itemDescription.value_or("");
    localizedReleaseNotes_.clear();
    for (const char* code : releaseNotesLanguages) {
        // For Japanese the property name is "mirelo:releaseNotes-ja". Languages without a property
        // are left out, and releaseNotes falls back for them.
        const auto found = item.properties.find(std::string(releaseNotesPrefix) + code);
        if (found != item.properties.end()) localizedReleaseNotes_[code] = found->second;
    }
    // A set informationURL_ is what makes respond open a page instead of installing.
    if (item.informationOnly && item.infoURL.isValid() && !item.infoURL.isEmpty()) {
        informationURL_ = item.infoURL;
    } else {
        informationURL_.reset();
    }
    emit newVersionChanged();
    notesChanged();
    // An update already at the installing stage needs no download, so the user is asked as in the
    // ready phase.
    setPhase(state.stage == UserUpdateState::installing ? Phase::ready : Phase::available);
    presentWindow();
}

void UpdateChecker::showUpdateReleaseNotes(const std::vector<std::uint8_t>& data) {
    const QByteArray bytes(reinterpret_cast<const char*>(data.data()), static_cast<qsizetype>(data.size()));
    QString decoded;
    auto decoder = QStringDecoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // decode returns a deferred result and the conversion runs on assignment to the QString, so
    // hasError has to be asked after it. One bad sequence discards the whole text.
    decoded = decoder.decode(bytes);
    defaultReleaseNotes_ = decoder.hasError() ? std::string() : decoded.toStdString();
    notesChanged();
}

void UpdateChecker::showUpdateReleaseNotesFailedToDownload(const UpdateError&) {
    defaultReleaseNotes_.clear();
    notesChanged();
}

void UpdateChecker::showUpdateNotFound(const UpdateError& error, Action acknowledgement) {
    cancellation_ = nullptr;
    const auto reason = error.noUpdateFoundReason;
    // An error without a reason counts as unavailable, not as up to date.
    messageKey_ = (reason && (*reason == 1 || *reason == 2)) ? "up_to_date" : "update_unavailable";
    acknowledgement_ = std::move(acknowledgement);
    emit messageChanged();
    setPhase(Phase::message);
    presentWindow();
}

void UpdateChecker::showUpdaterError(const UpdateError& error, Action acknowledgement) {
    // The held actions are dropped without being called; the acknowledgement is the one answer
    // still open.
    cancellation_ = nullptr;
    choice_ = nullptr;
    retryTermination_ = nullptr;
    messageKey_ = "update_failed";
    errorDetail_ = error.description;
    acknowledgement_ = std::move(acknowledgement);
    emit messageChanged();
    setPhase(Phase::message);
    presentWindow();
}

void UpdateChecker::showDownloadInitiated(Action cancellation) {
    cancellation_ = std::move(cancellation);
    // Both counts restart, since a second download would otherwise add to the first.
    expectedLength_ = 0;
    receivedLength_ = 0;
    setProgress(std::nullopt);
    setPhase(Phase::downloading);
}

void UpdateChecker::showDownloadDidReceiveExpectedContentLength(std::uint64_t length) { expectedLength_ = length; }

void UpdateChecker::showDownloadDidReceiveDataOfLength(std::uint64_t length) {
    // The length is that of the new piece, not the total. With 200 expected, 50 received gives
    // 0.25, and 250 is held at 1.0. An expected length of 0 means unknown and shows no fraction.
    receivedLength_ += length;
    if (expectedLength_ == 0) {
        setProgress(std::nullopt);
    } else {
        setProgress(std::min(static_cast<double>(receivedLength_) / static_cast<double>(expectedLength_), 1.0));
    }
}

void UpdateChecker::showDownloadDidStartExtractingUpdate() {
    // From here on there is nothing to cancel, and windowShouldClose keeps the window open.
    cancellation_ = nullptr;
    setProgress(std::nullopt);
    setPhase(Phase::extracting);
}

void UpdateChecker::showExtractionReceivedProgress(double progress) { setProgress(progress); }

void UpdateChecker::showReadyToInstallAndRelaunch(ChoiceReply reply) {
    choice_ = std::move(reply);
    setPhase(Phase::ready);
    presentWindow();
}

void UpdateChecker::showInstallingUpdate(bool applicationTerminated, Action retryTerminatingApplication) {
    // A retry is kept just while the application is still running.
    retryTermination_ = applicationTerminated ? nullptr : std::move(retryTerminatingApplication);
    setProgress(std::nullopt);
    setPhase(Phase::installing);
}

void UpdateChecker::showUpdateInstalledAndRelaunched(bool, Action acknowledgement) {
    setAvailableVersion("");
    removeQuietly(defaults_, badgeKey);
    dismissUpdateInstallation();
    // The argument is separate from acknowledgement_, so the dismissal above does not clear it.
    if (acknowledgement) acknowledgement();
}

void UpdateChecker::showUpdateInFocus() { presentWindow(); }

// ---- answers ----

void UpdateChecker::respond(ui::UpdateAnswer answer) {
    if (!choice_) return;
    // Taken out before it is called, so a second answer finds nothing, and a new choice handed
    // over during the call is not lost.
    ChoiceReply reply = take(choice_);
    // The cast relies on both enums giving the same numbers to the same answers.
    const auto choice = static_cast<UserUpdateChoice>(static_cast<int>(answer));
    if (choice != UserUpdateChoice::install) {
        reply(choice);
        return;
    }
    if (!informationURL_) {
        // The phase moves before the reply, because the updater may report further phases from
        // inside it. Accepting from ready leads to installing, from available to downloading.
        setPhase(phase_ == Phase::ready ? Phase::installing : Phase::downloading);
        setProgress(std::nullopt);
        reply(UserUpdateChoice::install);
        return;
    }
    if (services_.openURL) {
        services_.openURL(*informationURL_);
    } else {
        QDesktopServices::openUrl(*informationURL_);
    }
    // Opening the page is all an information-only update can do, so the updater is told to end the
    // session.
    reply(UserUpdateChoice::dismiss);
}

// Returns to idle and forgets the held actions without calling them. The window is hidden, not
// destroyed, and presentWindow shows it again.
void UpdateChecker::dismissUpdateInstallation() {
    if (window_) window_->hide();
    setPhase(Phase::idle);
    choice_ = nullptr;
    cancellation_ = nullptr;
    acknowledgement_ = nullptr;
    retryTermination_ = nullptr;
    setProgress(std::nullopt);
}

void UpdateChecker::cancel() {
    // The action is moved to a local first, because it may call dismissUpdateInstallation, which
    // clears cancellation_ while the action is still running.
    if (Action cancellation = take(cancellation_)) cancellation();
    emit changed();
}

void UpdateChecker::acknowledge() {
    // Taken before the dismissal, which would clear it, and called after it, so whatever it starts
    // finds the phase idle.
    Action acknowledgement = take(acknowledgement_);
    dismissUpdateInstallation();
    if (acknowledgement) acknowledgement();
}

void UpdateChecker::retryTermination() {
    // Called in place rather than taken, so the user can retry more than once.
    if (retryTermination_) retryTermination_();
}

// Closing the window counts as an answer to the current phase, so the updater is not left waiting.
// Returning false keeps the window open while files are being unpacked or swapped.
bool UpdateChecker::windowShouldClose() {
    switch (phase_) {
    case Phase::idle:
        return true;
    case Phase::checking:
    case Phase::downloading:
        cancel();
        return true;
    case Phase::available:
        respond(ui::UpdateAnswer::dismiss);
        return true;
    case Phase::ready:
        respond(ui::UpdateAnswer::skip);
        return true;
    case Phase::extracting:
    case Phase::installing:
        return false;
    case Phase::message:
        acknowledge();
        return true;
    }
    return true;
}

std::string UpdateChecker::releaseNotes() const {
    const auto preferences = preferences_.lock();
    const std::string code = preferences ? preferences->languageCode() : checkLanguage_;
    // The user's language comes first, then English, then the default text. A Japanese user with
    // just English and default notes sees the English ones.
    if (const auto found = localizedReleaseNotes_.find(code); found != localizedReleaseNotes_.end()) return found->second;
    if (const auto english = localizedReleaseNotes_.find("en"); english != localizedReleaseNotes_.end()) return english->second;
    return defaultReleaseNotes_;
}

std::string UpdateChecker::informationURL() const {
    return informationURL_ ? informationURL_->toString().toStdString() : std::string();
}

// ---- presentation ----

void UpdateChecker::presentWindow() {
    const auto preferences = preferences_.lock();
    if (!preferences) return;
    // Made on first use and then reused. Without live preferences no window is shown at all, and
    // makeWindow may return none.
    if (!window_) window_ = services_.makeWindow(*this, std::weak_ptr<const app::AppPreferences>(preferences));
    if (window_) window_->present();
}

void UpdateChecker::showMessage(std::string key) {
    messageKey_ = std::move(key);
    emit messageChanged();
    setPhase(Phase::message);
    presentWindow();
}

void UpdateChecker::setPhase(Phase phase) {
    phase_ = phase;
    // Signals follow the stored value, so listeners that read back see the new phase. They are
    // sent even if the phase is unchanged.
    emit phaseChanged();
    emit changed();
}

void UpdateChecker::setProgress(std::optional<double> progress) {
    progress_ = progress;
    emit progressChanged();
    emit changed();
}

void UpdateChecker::setAvailableVersion(std::string version) {
    // Unlike the phase, an unchanged version sends no signal. An empty string means no update is
    // known.
    if (version == availableVersion_) return;
    availableVersion_ = std::move(version);
    emit availableVersionChanged();
}

void UpdateChecker::notesChanged() {
    emit releaseNotesChanged();
    emit changed();
}

}  // namespace mirelo::update
