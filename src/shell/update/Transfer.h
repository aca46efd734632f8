// One HTTPS request with the update layer's rules: https only, certificate checks on, redirects only
// to the same origin, a size cap, a time-out for a silent connection and a deadline for the whole transfer.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include <QByteArray>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QObject>
#include <QPointer>
#include <QSslConfiguration>
#include <QUrl>

#include "mirelo/update/UpdateTypes.h"

namespace mirelo::update {

struct TransferRules {
    std::uint64_t limit = 0;  // bytes the body may have
    int timeoutMilliseconds = 60000;  // with nothing received
    QSslConfiguration ssl;
    // The whole transfer, however steadily the bytes come: a server that trickles cannot hold it open.
    int deadlineMilliseconds = 120000;
};

class Transfer : public QObject {
public:
    struct Callbacks {
        // The declared length, when the server sent one; false stops the transfer.
        std::function<bool(std::optional<std::uint64_t>)> headers;
        // Each piece of the body; false stops the transfer.
        std::function<bool(const QByteArray&)> chunk;
        // No value when the whole body arrived.
        std::function<void(std::optional<UpdateError>)> finished;
    };

    // Starts at once; `errorCode` is the code failures are reported with.
    Transfer(QNetworkAccessManager& network, const QUrl& url, TransferRules rules, int errorCode, Callbacks callbacks,
             QObject* parent);
    ~Transfer() override;

    // Stops without calling `finished`.
    void cancel();
    // Stops and reports `error` through `finished`.
    void stop(UpdateError error);

private:
    void redirected(const QUrl& target);
    void readAvailable();
    void done();

    QUrl origin_;
    TransferRules rules_;
    int errorCode_;
    Callbacks callbacks_;
    QPointer<QNetworkReply> reply_;
    std::uint64_t received_ = 0;
    std::optional<UpdateError> stopped_;
    bool cancelled_ = false;
};

// True for an "https" URL with a host.
bool isHttps(const QUrl& url);

}  // namespace mirelo::update
