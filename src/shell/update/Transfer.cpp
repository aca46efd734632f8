// The update layer's HTTPS request.
#include "Transfer.h"

#include <QNetworkRequest>
#include <QTimer>

namespace mirelo::update {
namespace {

// Runs one GET request and hands its body on in pieces, ending with a single report unless it is
// cancelled. The constructor wires the reply's signals; redirects, headers and data can each end
// the transfer through stop, which stores the first error and aborts. The abort leads to done,
// which drains, judges and reports. The stopped_ and cancelled_ members decide which later signals
// still count.
bool sameOrigin(const QUrl& a, const QUrl& b) {
    return a.scheme() == b.scheme() && a.host().toLower() == b.host().toLower() && a.port(443) == b.port(443);
}

}  // namespace

bool isHttps(const QUrl& url) { return url.isValid() && url.scheme() == u"https" && !url.host().isEmpty(); }

Transfer::Transfer(QNetworkAccessManager& network, const QUrl& url, TransferRules rules, int errorCode,
                   Callbacks callbacks, QObject* parent)
    : QObject(parent), origin_(url), rules_(std::move(rules)), errorCode_(errorCode), callbacks_(std::move(callbacks)) {
    if (!isHttps(url)) {
        stopped_ = UpdateError{updaterErrorDomain, errorCode_, "The address is not a secure https address.", {}};
        // Queued so that finished is not called while the caller is still inside the constructor.
        QMetaObject::invokeMethod(this, [this] { done(); }, Qt::QueuedConnection);
        return;
    }
    QNetworkRequest request(url);
    request.setSslConfiguration(rules_.ssl);
    // Under this policy the reply waits at a redirect until redirectAllowed is emitted.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
    request.setMaximumRedirectsAllowed(5);
    request.setTransferTimeout(rules_.timeoutMilliseconds);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    reply_ = network.get(request);
    // The timer is not cancelled when the transfer ends; by then cancelled_ is set and stop
    // returns at once.
    QTimer::singleShot(rules_.deadlineMilliseconds, this, [this] {
        stop({updaterErrorDomain, errorCode_, "The transfer took longer than allowed.", {}});
    });
    // No handler for sslErrors: a certificate the configuration does not trust ends the request.
    connect(reply_, &QNetworkReply::redirected, this, &Transfer::redirected);
    connect(reply_, &QNetworkReply::metaDataChanged, this, [this] {
        if (!reply_ || stopped_ || !callbacks_.headers) return;
        const QVariant length = reply_->header(QNetworkRequest::ContentLengthHeader);
        std::optional<std::uint64_t> declared;
        if (length.isValid()) declared = length.toULongLong();
        // A declared length over the limit ends the transfer before the body is read; an
        // undeclared one is caught by the count in readAvailable.
        if (declared && *declared > rules_.limit) {
            stop({updaterErrorDomain, downloadTooLargeCode, "The download is larger than allowed.", {}});
            return;
        }
        if (!callbacks_.headers(declared)) stop({updaterErrorDomain, errorCode_, "The transfer was refused.", {}});
    });
    connect(reply_, &QNetworkReply::readyRead, this, &Transfer::readAvailable);
    connect(reply_, &QNetworkReply::finished, this, &Transfer::done);
}

Transfer::~Transfer() {
    if (reply_) {
        // abort can emit finished at once, so the signals are cut first to keep done from running
        // on an object being destroyed.
        reply_->disconnect(this);
        reply_->abort();
        reply_->deleteLater();
    }
}

void Transfer::cancel() {
    // Also silences a done call that is already queued; the reply itself is left for the
    // destructor.
    cancelled_ = true;
    if (reply_) {
        reply_->disconnect(this);
        reply_->abort();
    }
}

void Transfer::stop(UpdateError error) {
    if (stopped_ || cancelled_) return;
    stopped_ = std::move(error);
    if (reply_) {
        reply_->abort();  // finished follows and reports the stored error
    } else {
        done();
    }
}

void Transfer::redirected(const QUrl& target) {
    if (!reply_) return;
    // Compared with the first address, not the previous hop, so a chain of redirects cannot drift
    // away.
    if (isHttps(target) && sameOrigin(origin_, target)) {
        emit reply_->redirectAllowed();
        return;
    }
    stop({updaterErrorDomain, errorCode_, "The server sent the request to another address.", {}});
}

void Transfer::readAvailable() {
    if (!reply_ || stopped_ || cancelled_) return;
    const QByteArray piece = reply_->readAll();
    received_ += static_cast<std::uint64_t>(piece.size());
    // Tested before the piece is passed on: with a limit of 100 and 90 bytes received, a piece of
    // 20 makes 110 and does not reach chunk.
    if (received_ > rules_.limit) {
        stop({updaterErrorDomain, downloadTooLargeCode, "The download is larger than allowed.", {}});
        return;
    }
    if (callbacks_.chunk && !callbacks_.chunk(piece)) stop({updaterErrorDomain, errorCode_, "The transfer failed.", {}});
}

void Transfer::done() {
    if (cancelled_) return;
    std::optional<UpdateError> error = stopped_;
    if (!error && reply_) {
        // Takes the bytes still buffered at the end. This can itself set stopped_, so the error is
        // read again.
        readAvailable();
        error = stopped_;
        if (!error && reply_->error() != QNetworkReply::NoError) {
            error = UpdateError{updaterErrorDomain, errorCode_, reply_->errorString().toStdString(), {}};
        }
        const int status = reply_->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (!error && (status < 200 || status >= 300)) {
            error = UpdateError{updaterErrorDomain, errorCode_, "The server answered with status " + std::to_string(status) + ".", {}};
        }
    }
    if (reply_) {
        reply_->disconnect(this);
        // Deleted later because this can be running inside one of the reply's own signals.
        reply_->deleteLater();
        reply_ = nullptr;
    }
    cancelled_ = true;  // report once
    // Moved to a local, and no member is used after the call, so the callback may destroy this
    // transfer.
    auto finished = std::move(callbacks_.finished);
    if (finished) finished(error);
}

}  // namespace mirelo::update
