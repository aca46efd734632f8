// The values an update cycle passes around: feed items, the user's choices, check kinds and typed errors.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include <QUrl>

namespace mirelo::update {

// One entry of the update feed.
struct AppcastItem {
    std::string versionString;         // the build, compared with the running build
    std::string displayVersionString;  // shown to users
    std::optional<std::string> itemDescription;
    bool informationOnly = false;      // only points to a web page; nothing to download
    QUrl infoURL;
    QUrl fileURL;
    QUrl releaseNotesURL;
    std::uint64_t length = 0;          // declared size of the archive in bytes
    std::string edSignature;           // base64 of the Ed25519 signature over the archive's bytes
    // Further item properties by their qualified element name, for example "mirelo:releaseNotes-ja".
    std::map<std::string, std::string> properties;
};

enum class UserUpdateChoice { skip = 0, install = 1, dismiss = 2 };

enum class UpdateCheckKind { userInitiated = 0, backgroundScheduled = 1, updateInformation = 2 };

// Where the offered update stands; `installing` means it is already downloaded and unpacked.
struct UserUpdateState {
    enum Stage { notDownloaded = 0, downloaded = 1, installing = 2 };
    int stage = notDownloaded;
};

struct UpdateError {
    std::string domain;
    int code = 0;
    std::string description;  // for the user
    // Only for "no update found": why (see NoUpdateFoundReason).
    std::optional<int> noUpdateFoundReason;
};

// The update layer's own errors.
inline constexpr const char* updaterErrorDomain = "Mirelo.Updater";
// Errors the update driver raises itself (a refused source).
inline constexpr const char* updatesErrorDomain = "Mirelo.Updates";

enum UpdaterErrorCode {
    noUpdateFoundCode = 1001,
    feedFailedCode = 2001,
    feedInvalidCode = 2002,
    downloadFailedCode = 2003,
    downloadTooLargeCode = 2004,
    signatureMissingCode = 3001,
    signatureInvalidCode = 3002,
    extractionFailedCode = 3003,
    // The unpacked build is not newer than the running one, whatever the feed said of it.
    notNewerCode = 3004,
    installationFailedCode = 4001,
    relaunchFailedCode = 4002,
};

enum class NoUpdateFoundReason {
    unknown = 0,
    onLatestVersion = 1,
    onNewerThanLatestVersion = 2,
    systemIsTooOld = 3,
    systemIsTooNew = 4,
};

using Action = std::function<void()>;
using ChoiceReply = std::function<void(UserUpdateChoice)>;

}  // namespace mirelo::update
