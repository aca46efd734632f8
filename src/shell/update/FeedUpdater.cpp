// The update cycle: feed, offer, download, verification, unpacking, swap and restart.
#include "mirelo/update/FeedUpdater.h"

#include <fstream>

#include <QCoreApplication>
#include <QFutureWatcher>
#include <QtConcurrent/QtConcurrentRun>
#include <QPointer>

#include "Transfer.h"
#include "mirelo/platform/AtomicFile.h"
#include "mirelo/update/Appcast.h"
#include "mirelo/update/ArchiveExtraction.h"
#include "mirelo/update/Signature.h"
#include "mirelo/update/VersionComparator.h"

namespace mirelo::update {
namespace {

UpdateError updaterError(int code, std::string description) {
    return {updaterErrorDomain, code, std::move(description), {}};
}

// The newest item of the feed, or none.
const AppcastItem* newest(const std::vector<AppcastItem>& items) {
    // The result points into `items` and lives no longer than that vector; it is null for an empty
    // list. The strict comparison keeps the first of several items with equal versions.
    const AppcastItem* best = nullptr;
    for (const auto& item : items) {
        if (!best || compareVersions(item.versionString, best->versionString) > 0) best = &item;
    }
    return best;
}

constexpr const char* archiveName = "update.tar.gz";
constexpr const char* stagedName = "staged";

}  // namespace

FeedUpdater::FeedUpdater(UserDriver& driver, UpdaterDelegate& delegate, FeedUpdaterConfiguration configuration,
                         QObject* parent)
    : QObject(parent), driver_(driver), delegate_(delegate), configuration_(std::move(configuration)) {
    // Under this policy Qt holds each redirect until the reply is told that it is allowed.
    network_.setRedirectPolicy(QNetworkRequest::UserVerifiedRedirectPolicy);
}

FeedUpdater::~FeedUpdater() {
    // The worker's lambda uses this object, so the destructor blocks until unpacking ends.
    // Progress calls still queued for this object are then dropped by Qt.
    if (extraction_.isRunning()) extraction_.waitForFinished();
    if (transfer_) transfer_->cancel();
    delete transfer_;
}

// On a refusal started_ stays false, and both kinds of check return without doing anything or
// reporting an error.
std::optional<UpdateError> FeedUpdater::start() {
    if (configuration_.publicKey.size() != 32) return updaterError(signatureMissingCode, "No update signing key is set.");
    if (!isHttps(QUrl(QString::fromStdString(delegate_.feedURLString())))) {
        return updaterError(feedInvalidCode, "The update feed address is not a secure https address.");
    }
    started_ = true;
    return std::nullopt;
}

void FeedUpdater::checkForUpdates() {
    // One cycle runs at a time. session_ stays set while a driver question is open, so a check
    // asked for in the meantime is ignored.
    if (!started_ || session_) return;
    beginCycle(UpdateCheckKind::userInitiated);
    // The driver may keep a callback past the end of its cycle, so each one carries the number it
    // was made under. Both beginCycle and finishCycle raise cycle_: from 0, the first cycle runs
    // as 1, ends at 2, and the next runs as 3, so a late callback holding 1 matches neither.
    const auto cycle = cycle_;
    driver_.showUserInitiatedUpdateCheck([this, cycle] {
        if (cycle != cycle_ || !session_) return;
        if (transfer_) transfer_->cancel();
        driver_.dismissUpdateInstallation();
        finishCycle(std::nullopt);
    });
}

void FeedUpdater::checkForUpdateInformation() {
    if (!started_ || session_) return;
    beginCycle(UpdateCheckKind::updateInformation);
}

// Callers check session_ first, since this overwrites the state of the previous cycle: the item,
// the working folder and transfer_.
void FeedUpdater::beginCycle(UpdateCheckKind kind) {
    session_ = true;
    ++cycle_;
    kind_ = kind;
    item_ = {};
    folder_.reset();
    // Shared by the two lambdas below, which run after this function has returned.
    auto body = std::make_shared<QByteArray>();
    const TransferRules rules{configuration_.feedLimit, configuration_.transferTimeoutMilliseconds, configuration_.ssl,
                              configuration_.feedDeadlineMilliseconds};
    transfer_ = new Transfer(network_, QUrl(QString::fromStdString(delegate_.feedURLString())), rules, feedFailedCode,
                             {.headers = {},
                              .chunk = [body](const QByteArray& piece) { body->append(piece); return true; },
                              .finished = [this, body](std::optional<UpdateError> error) {
                                  // This runs inside the transfer's own callback, so deletion
                                  // waits for the event loop. transfer_ is cleared before going
                                  // on, so fail() does not cancel a transfer that has already
                                  // ended.
                                  transfer_->deleteLater();
                                  transfer_ = nullptr;
                                  if (error) {
                                      fail(*error);
                                  } else {
                                      feedArrived(*body);
                                  }
                              }},
                             this);
}

void FeedUpdater::feedArrived(const QByteArray& body) {
    auto parsed = parseAppcast(body);
    if (auto* problem = std::get_if<AppcastParseError>(&parsed)) {
        fail(updaterError(feedInvalidCode, "The update feed cannot be read: " + problem->message));
        return;
    }
    // `best` points into `parsed`, which stays alive to the end of this function; offer() takes
    // its own copy of the item.
    const auto& items = std::get<std::vector<AppcastItem>>(parsed);
    const AppcastItem* best = newest(items);
    // With build 120 running, a newest item of 120 gives onLatestVersion, one of 119 gives
    // onNewerThanLatestVersion, and a feed without items gives unknown. Only a higher version goes
    // on to offer().
    if (!best || compareVersions(best->versionString, configuration_.currentBuild) <= 0) {
        UpdateError notFound = updaterError(noUpdateFoundCode, "You already have the newest version.");
        notFound.noUpdateFoundReason = static_cast<int>(
            best && compareVersions(best->versionString, configuration_.currentBuild) < 0
                ? NoUpdateFoundReason::onNewerThanLatestVersion
                : (best ? NoUpdateFoundReason::onLatestVersion : NoUpdateFoundReason::unknown));
        delegate_.didNotFindUpdate(notFound);
        if (userVisible()) {
            const auto cycle = cycle_;
            // The delegate already knows the result, but the cycle stays open until the driver
            // acknowledges the message.
            driver_.showUpdateNotFound(notFound, [this, cycle, notFound] {
                if (cycle == cycle_ && session_) finishCycle(notFound);
            });
        } else {
            finishCycle(notFound);
        }
        return;
    }
    offer(*best);
}

// download() and install() dereference configuration_.installation without a check. They rely on
// offer() turning the item into an information-only one when this is false, because answerOffer()
// never downloads such an item.
bool FeedUpdater::canInstall() const {
    return configuration_.installation && canReplace(*configuration_.installation);
}

void FeedUpdater::offer(AppcastItem item) {
    // A copy this user cannot replace is told where the new version is, and nothing is downloaded.
    if (!item.informationOnly && !canInstall()) {
        item.informationOnly = true;
        // A valid link from the feed is kept; the configured page only fills the gap.
        if (!item.infoURL.isValid()) item.infoURL = configuration_.downloadPage;
    }
    // Asked after the change above, so the delegate judges the item in the form in which it would
    // be offered.
    if (auto refused = delegate_.shouldProceedWithUpdate(item, kind_)) {
        fail(*refused);
        return;
    }
    // An information-only item is never downloaded, so it needs neither signature nor size. For
    // the others the declared length later serves as the transfer's limit and as the exact size to
    // expect.
    if (!item.informationOnly) {
        if (item.edSignature.empty()) {
            fail(updaterError(signatureMissingCode, "The update is not signed."));
            return;
        }
        if (item.length == 0 || item.length > configuration_.downloadLimit) {
            fail(updaterError(downloadTooLargeCode, "The update does not declare an acceptable size."));
            return;
        }
    }
    item_ = item;
    delegate_.didFindValidUpdate(item_);
    // A check for information ends here: the delegate has learned of the item, and the driver is
    // asked nothing.
    if (!userVisible()) {
        finishCycle(std::nullopt);
        return;
    }
    const auto cycle = cycle_;
    driver_.showUpdateFound(item_, UserUpdateState{}, [this, cycle](UserUpdateChoice choice) {
        if (cycle == cycle_ && session_) answerOffer(choice);
    });
    // Release notes come only from the feed's own origin.
    const QUrl feed(QString::fromStdString(delegate_.feedURLString()));
    // When the address is not https or names another host, the notes are left out without a word
    // to the driver. Hosts are compared without regard to case.
    if (isHttps(item_.releaseNotesURL) && item_.releaseNotesURL.host().toLower() == feed.host().toLower()) {
        auto body = std::make_shared<QByteArray>();
        const TransferRules rules{configuration_.releaseNotesLimit, configuration_.transferTimeoutMilliseconds,
                                  configuration_.ssl, configuration_.feedDeadlineMilliseconds};
        // This transfer is kept out of transfer_, because the user may accept the offer while the
        // notes still load and download() then needs that member. The lambda is built before its
        // transfer exists, so it finds it through this shared pointer, which is filled in by the
        // assignment.
        auto self = std::make_shared<QPointer<Transfer>>();
        *self = new Transfer(network_, item_.releaseNotesURL, rules, feedFailedCode,
                             {.headers = {},
                              .chunk = [body](const QByteArray& piece) { body->append(piece); return true; },
                              .finished = [this, cycle, body, self](std::optional<UpdateError> error) {
                                  if (*self) (*self)->deleteLater();
                                  // Notes that arrive after the cycle ended are dropped. The
                                  // number alone is enough here, as finishCycle raises it.
                                  if (cycle != cycle_) return;
                                  if (error) {
                                      driver_.showUpdateReleaseNotesFailedToDownload(*error);
                                  } else {
                                      driver_.showUpdateReleaseNotes(std::vector<std::uint8_t>(body->begin(), body->end()));
                                  }
                              }},
                             this);
    }
}

void FeedUpdater::answerOffer(UserUpdateChoice choice) {
    // Any answer but install ends the cycle without an error, and so does install on an
    // information-only item.
    if (choice != UserUpdateChoice::install || item_.informationOnly) {
        driver_.dismissUpdateInstallation();
        finishCycle(std::nullopt);
        return;
    }
    download();
}

void FeedUpdater::download() {
    try {
        // The working folder is made beside the installation, not in a temporary directory: for a
        // root of /opt/app it goes into /opt. A failure to create it is reported as a failed
        // download.
        folder_ = std::make_unique<PrivateFolder>(configuration_.installation->root.parent_path());
    } catch (const std::exception& error) {
        fail(updaterError(downloadFailedCode, error.what()));
        return;
    }
    const auto cycle = cycle_;
    driver_.showDownloadInitiated([this, cycle] {
        if (cycle != cycle_ || !session_) return;
        if (transfer_) transfer_->cancel();
        folder_.reset();
        driver_.dismissUpdateInstallation();
        finishCycle(std::nullopt);
    });
    received_ = 0;
    // Opening is not checked here; a file that could not be opened shows at the first piece, where
    // good() is false.
    auto file = std::make_shared<std::ofstream>(folder_->path() / archiveName, std::ios::binary | std::ios::trunc);
    // The declared length is the byte limit. A download that comes up short is caught in
    // downloadFinished().
    const TransferRules rules{item_.length, configuration_.transferTimeoutMilliseconds, configuration_.ssl,
                              configuration_.downloadDeadlineMilliseconds};
    transfer_ = new Transfer(
        network_, item_.fileURL, rules, downloadFailedCode,
        {.headers = [this](std::optional<std::uint64_t> length) {
             // When the server states no length, the driver gets the size from the feed.
             driver_.showDownloadDidReceiveExpectedContentLength(length.value_or(item_.length));
             return true;
         },
         .chunk = [this, file](const QByteArray& piece) {
             file->write(piece.constData(), piece.size());
             received_ += static_cast<std::uint64_t>(piece.size());
             driver_.showDownloadDidReceiveDataOfLength(static_cast<std::uint64_t>(piece.size()));
             return file->good();
         },
         .finished = [this, file](std::optional<UpdateError> error) {
             // Closing writes out what the stream still buffers. downloadFinished() reads the file
             // back by its path and would otherwise check the signature over a shortened archive.
             file->close();
             transfer_->deleteLater();
             transfer_ = nullptr;
             if (error) {
                 fail(*error);
             } else {
                 downloadFinished();
             }
         }},
        this);
}

void FeedUpdater::downloadFinished() {
    // The size must match exactly: with 5000 bytes declared, 4999 received fail here, before the
    // file is read.
    if (received_ != item_.length) {
        fail(updaterError(downloadFailedCode, "The download does not have the size the feed declares."));
        return;
    }
    const auto archive = folder_->path() / archiveName;
    Bytes bytes;
    try {
        // The signature check takes the whole archive in memory; offer() has bounded its size by
        // downloadLimit.
        bytes = platform::readFile(archive);
    } catch (const std::exception& error) {
        fail(updaterError(downloadFailedCode, error.what()));
        return;
    }
    // Nothing of the download is unpacked before its signature holds.
    if (!verifySignature(configuration_.publicKey, bytes, item_.edSignature)) {
        fail(updaterError(signatureInvalidCode, "The update's signature is not valid."));
        return;
    }
    driver_.showDownloadDidStartExtractingUpdate();
    const auto staged = folder_->path() / stagedName;
    std::error_code made;
    std::filesystem::create_directory(staged, made);
    if (made) {
        fail(updaterError(extractionFailedCode, made.message()));
        return;
    }
    // Unpacking runs on a worker so the window keeps drawing its progress; this object waits for it
    // before it goes, so the worker's reports always find it.
    const auto cycle = cycle_;
    extraction_ = QtConcurrent::run([this, archive, staged]() -> std::optional<std::string> {
        return extractArchive(archive, staged, [this](double done) {
            // The progress callback runs on the worker's thread. The queued call carries the value
            // over to this object's thread, so the worker never touches the driver directly.
            QMetaObject::invokeMethod(this, [this, done] { driver_.showExtractionReceivedProgress(done); },
                                      Qt::QueuedConnection);
        });
    });
    auto* watcher = new QFutureWatcher<std::optional<std::string>>(this);
    // Connected before setFuture, so that an extraction that ends quickly is not missed.
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, cycle] {
        watcher->deleteLater();
        // A cancel during unpacking has already released folder_, which extracted() would
        // dereference.
        if (cycle != cycle_ || !session_) return;
        extracted(extraction_.result());
    });
    watcher->setFuture(extraction_);
}

// No value means that everything was unpacked. The checks then go from the shape of the staged
// folder to its build, and only after both is the user asked to install.
void FeedUpdater::extracted(const std::optional<std::string>& problem) {
    if (problem) {
        fail(updaterError(extractionFailedCode, "The update cannot be unpacked: " + *problem));
        return;
    }
    if (!looksLikeInstallation(folder_->path() / stagedName)) {
        fail(updaterError(extractionFailedCode, "The update does not hold the program."));
        return;
    }
    // The feed is not signed, so its version proves nothing: the build is read from the signed archive
    // itself, and an older signed build republished under a higher number is refused.
    const auto build = installedBuild(folder_->path() / stagedName);
    // With build 120 in use, an archive holding build 118 stops here even if the feed called it
    // 130. An archive whose build cannot be read is refused as well.
    if (!build || compareVersions(*build, configuration_.currentBuild) <= 0) {
        fail(updaterError(notNewerCode, "The update is not newer than the version in use."));
        return;
    }
    const auto cycle = cycle_;
    driver_.showReadyToInstallAndRelaunch([this, cycle](UserUpdateChoice choice) {
        if (cycle != cycle_ || !session_) return;
        if (choice == UserUpdateChoice::install) {
            install();
        } else {
            // Declining gives up the unpacked copy too; accepting the same version in a later
            // cycle downloads it again.
            folder_.reset();
            driver_.dismissUpdateInstallation();
            finishCycle(std::nullopt);
        }
    });
}

void FeedUpdater::install() {
    // Ending the program is left to the configuration. When no function is set, the old process
    // keeps running after the swap.
    auto terminate = [this] {
        if (configuration_.terminate) configuration_.terminate();
    };
    driver_.showInstallingUpdate(false, terminate);
    if (auto problem = replaceInstallation(*configuration_.installation, folder_->path() / stagedName)) {
        fail(updaterError(installationFailedCode, *problem));
        return;
    }
    folder_.reset();  // the old copy goes with it
    // By now the new files are in place. If the start fails, the running process is not ended, and
    // the cycle closes with an error that says so.
    if (!relaunch(*configuration_.installation)) {
        fail(updaterError(relaunchFailedCode, "The new version is installed but could not be started."));
        return;
    }
    driver_.showUpdateInstalledAndRelaunched(true, [] {});
    // The delegate hears of the end of the cycle before the program is asked to quit.
    finishCycle(std::nullopt);
    terminate();
}

// The common way out for errors at any stage: it stops a transfer still under way and releases the
// working folder. In a cycle the user sees, the delegate gets the error only once the driver has
// acknowledged it, and new checks are ignored until then.
void FeedUpdater::fail(UpdateError error) {
    if (transfer_) {
        transfer_->cancel();
        transfer_->deleteLater();
        transfer_ = nullptr;
    }
    folder_.reset();
    if (!userVisible()) {
        finishCycle(error);
        return;
    }
    const auto cycle = cycle_;
    driver_.showUpdaterError(error, [this, cycle, error] {
        if (cycle == cycle_ && session_) finishCycle(error);
    });
}

void FeedUpdater::finishCycle(std::optional<UpdateError> error) {
    // The state is cleared before the delegate is called, so a delegate that starts another check
    // from its callback is not turned away by the session_ test.
    session_ = false;
    ++cycle_;  // late answers of this cycle do nothing
    delegate_.didFinishUpdateCycle(kind_, error);
}

UpdaterFactory feedUpdaterFactory(FeedUpdaterConfiguration configuration) {
    // The configuration is captured by value, so the factory can be called repeatedly and after
    // the caller's copy is gone. The driver and the delegate are only referenced and must outlive
    // the updater, which does nothing until start() has succeeded.
    return [configuration](UserDriver& driver, UpdaterDelegate& delegate) -> std::unique_ptr<Updater> {
        return std::make_unique<FeedUpdater>(driver, delegate, configuration);
    };
}

}  // namespace mirelo::update
