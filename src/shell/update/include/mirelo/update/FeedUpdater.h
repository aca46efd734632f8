// The updater on Qt Network: reads the HTTPS feed, downloads an archive with caps, verifies its
// Ed25519 signature before unpacking, and swaps a user-owned installation.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <QFuture>
#include <QNetworkAccessManager>
#include <QObject>
#include <QSslConfiguration>
#include <QUrl>

#include "mirelo/core/Bytes.h"
#include "mirelo/update/Installation.h"
#include "mirelo/update/Updater.h"

namespace mirelo::update {

struct FeedUpdaterConfiguration {
    std::string currentBuild;
    Bytes publicKey;  // 32 bytes
    // The installation to replace; absent, or one this user cannot replace, makes every offer
    // information-only, pointing at `downloadPage`.
    std::optional<Installation> installation;
    QUrl downloadPage;
    // Tests add their own authority here; certificate errors are never ignored.
    QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
    std::uint64_t feedLimit = 1u << 20;
    std::uint64_t releaseNotesLimit = 256u << 10;
    std::uint64_t downloadLimit = 1ull << 30;
    int transferTimeoutMilliseconds = 60000;  // with nothing received
    // Each transfer as a whole; past it the cycle ends with an error, so later checks are not held up.
    int feedDeadlineMilliseconds = 120000;
    int downloadDeadlineMilliseconds = 30 * 60000;
    // Ends this process once the new version has started.
    std::function<void()> terminate;
};

class Transfer;
class PrivateFolder;

class FeedUpdater : public QObject, public Updater {
public:
    FeedUpdater(UserDriver& driver, UpdaterDelegate& delegate, FeedUpdaterConfiguration configuration,
                QObject* parent = nullptr);
    ~FeedUpdater() override;

    std::optional<UpdateError> start() override;
    void checkForUpdates() override;
    void checkForUpdateInformation() override;
    bool sessionInProgress() const override { return session_; }

private:
    void beginCycle(UpdateCheckKind kind);
    void feedArrived(const QByteArray& body);
    void offer(AppcastItem item);
    void answerOffer(UserUpdateChoice choice);
    void download();
    void downloadFinished();
    void extracted(const std::optional<std::string>& problem);
    void install();
    void fail(UpdateError error);
    void finishCycle(std::optional<UpdateError> error);
    bool userVisible() const { return kind_ != UpdateCheckKind::updateInformation; }
    bool canInstall() const;

    UserDriver& driver_;
    UpdaterDelegate& delegate_;
    FeedUpdaterConfiguration configuration_;
    QNetworkAccessManager network_;
    bool started_ = false;
    bool session_ = false;
    std::uint64_t cycle_ = 0;  // answers of an earlier cycle are ignored
    UpdateCheckKind kind_ = UpdateCheckKind::userInitiated;
    AppcastItem item_;
    Transfer* transfer_ = nullptr;
    std::unique_ptr<PrivateFolder> folder_;
    std::uint64_t received_ = 0;
    QFuture<std::optional<std::string>> extraction_;
};

// The updater the application uses.
UpdaterFactory feedUpdaterFactory(FeedUpdaterConfiguration configuration);

}  // namespace mirelo::update
