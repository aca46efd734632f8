// The updater and the two parties it reports to: its delegate (decisions and outcomes) and its user
// driver (every step a user could see). All calls happen on the main thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "mirelo/update/UpdateTypes.h"

namespace mirelo::update {

class UpdaterDelegate {
public:
    virtual ~UpdaterDelegate() = default;
    virtual std::string feedURLString() = 0;
    // No value lets the updater go on with the item; an error stops it there.
    virtual std::optional<UpdateError> shouldProceedWithUpdate(const AppcastItem& item, UpdateCheckKind kind) = 0;
    virtual void didFindValidUpdate(const AppcastItem& item) = 0;
    virtual void didNotFindUpdate(const UpdateError& error) = 0;
    // The last report of every cycle; the updater's session is already over when it arrives.
    virtual void didFinishUpdateCycle(UpdateCheckKind kind, const std::optional<UpdateError>& error) = 0;
};

// Reports of a user-visible cycle. Every reply and action given may be called once (`retry` more often).
class UserDriver {
public:
    virtual ~UserDriver() = default;
    virtual void showUserInitiatedUpdateCheck(Action cancellation) = 0;
    virtual void showUpdateFound(const AppcastItem& item, UserUpdateState state, ChoiceReply reply) = 0;
    virtual void showUpdateReleaseNotes(const std::vector<std::uint8_t>& data) = 0;
    virtual void showUpdateReleaseNotesFailedToDownload(const UpdateError& error) = 0;
    virtual void showUpdateNotFound(const UpdateError& error, Action acknowledgement) = 0;
    virtual void showUpdaterError(const UpdateError& error, Action acknowledgement) = 0;
    virtual void showDownloadInitiated(Action cancellation) = 0;
    virtual void showDownloadDidReceiveExpectedContentLength(std::uint64_t length) = 0;
    virtual void showDownloadDidReceiveDataOfLength(std::uint64_t length) = 0;
    virtual void showDownloadDidStartExtractingUpdate() = 0;
    virtual void showExtractionReceivedProgress(double progress) = 0;
    virtual void showReadyToInstallAndRelaunch(ChoiceReply reply) = 0;
    // `retry` is empty when the application was already terminated.
    virtual void showInstallingUpdate(bool applicationTerminated, Action retryTerminatingApplication) = 0;
    virtual void showUpdateInstalledAndRelaunched(bool relaunched, Action acknowledgement) = 0;
    virtual void dismissUpdateInstallation() = 0;
    virtual void showUpdateInFocus() = 0;
};

class Updater {
public:
    virtual ~Updater() = default;
    // No value when started; the error otherwise.
    virtual std::optional<UpdateError> start() = 0;
    // A check whose steps come back through the user driver.
    virtual void checkForUpdates() = 0;
    // A silent probe: reports only to the delegate, and ends with the kind updateInformation.
    virtual void checkForUpdateInformation() = 0;
    virtual bool sessionInProgress() const = 0;
};

using UpdaterFactory = std::function<std::unique_ptr<Updater>(UserDriver& driver, UpdaterDelegate& delegate)>;

}  // namespace mirelo::update
