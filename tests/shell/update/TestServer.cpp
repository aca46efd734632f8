// The test's HTTPS server: a certificate for 127.0.0.1 and localhost, made with OpenSSL, and one
// answer per path, each on its own connection.
#include "TestServer.h"

#include <memory>
#include <stdexcept>

#include <QSslSocket>
#include <QTimer>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

namespace mirelo::update::testing {
namespace {

// These deleters let a unique_ptr return each OpenSSL object through its own free function, so an
// exception in makeCertificate releases whatever was already made.
struct KeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct CertificateFree {
    void operator()(X509* certificate) const { X509_free(certificate); }
};
struct BioFree {
    void operator()(BIO* bio) const { BIO_free(bio); }
};
struct ExtensionFree {
    void operator()(X509_EXTENSION* extension) const { X509_EXTENSION_free(extension); }
};

// The pointer leads into the BIO's own buffer, which goes away with the BIO, so the bytes are
// copied out.
QByteArray drained(BIO* bio) {
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio, &data);
    return QByteArray(data, static_cast<qsizetype>(size));
}

// A self-signed P-256 certificate for the loopback names, valid for a day.
std::pair<QByteArray, QByteArray> makeCertificate() {
    std::unique_ptr<EVP_PKEY, KeyFree> key(EVP_EC_gen("P-256"));
    std::unique_ptr<X509, CertificateFree> certificate(X509_new());
    if (!key || !certificate) throw std::runtime_error("cannot make a certificate");
    // X.509 stores the version less one: 2 means version 3, the one that allows the extensions
    // added below.
    X509_set_version(certificate.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(certificate.get()), 1);
    // Starts a minute in the past, so a handshake within the same second does not find the
    // certificate not yet valid. The end is 86400 seconds, or 24 hours, ahead.
    X509_gmtime_adj(X509_getm_notBefore(certificate.get()), -60);
    X509_gmtime_adj(X509_getm_notAfter(certificate.get()), 86400);
    X509_set_pubkey(certificate.get(), key.get());
    // Points into the certificate, which keeps ownership, so it must not be freed here.
    X509_NAME* name = X509_get_subject_name(certificate.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
    // The issuer is the subject itself, which together with signing by its own key makes the
    // certificate self-signed.
    X509_set_issuer_name(certificate.get(), name);
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, certificate.get(), certificate.get(), nullptr, nullptr, 0);
    // Clients match the host against these names. With both present, either form of the server's
    // URL passes the handshake, and a test on a foreign host reaches the updater's own check.
    std::unique_ptr<X509_EXTENSION, ExtensionFree> names(
        X509V3_EXT_conf_nid(nullptr, &context, NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost"));
    // The certificate takes a copy of the extension, so the smart pointer still owns and frees the
    // original.
    X509_add_ext(certificate.get(), names.get(), -1);
    // The client lists this same certificate as its authority, so it is marked as one.
    std::unique_ptr<X509_EXTENSION, ExtensionFree> basic(
        X509V3_EXT_conf_nid(nullptr, &context, NID_basic_constraints, "critical,CA:TRUE"));
    X509_add_ext(certificate.get(), basic.get(), -1);
    // Comes last because the signature covers the fields set above; a later change would make it
    // invalid. A result of 0 means failure.
    if (X509_sign(certificate.get(), key.get(), EVP_sha256()) == 0) throw std::runtime_error("cannot sign the certificate");

    std::unique_ptr<BIO, BioFree> certificateText(BIO_new(BIO_s_mem()));
    std::unique_ptr<BIO, BioFree> keyText(BIO_new(BIO_s_mem()));
    PEM_write_bio_X509(certificateText.get(), certificate.get());
    // With no cipher given the key is written unencrypted, so it can be loaded again without a
    // passphrase.
    PEM_write_bio_PrivateKey(keyText.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr);
    return {drained(certificateText.get()), drained(keyText.get())};
}

}  // namespace

TestServer::TestServer() {
    const auto [certificate, key] = makeCertificate();
    certificate_ = QSslCertificate(certificate, QSsl::Pem);
    key_ = QSslKey(key, QSsl::Ec, QSsl::Pem);
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setLocalCertificate(certificate_);
    configuration.setPrivateKey(key_);
    // The server does not ask its clients for a certificate.
    configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
    server_.setSslConfiguration(configuration);
    QObject::connect(&server_, &QTcpServer::pendingConnectionAvailable, &server_, [this] {
        // One signal may find more than one connection waiting, so the queue is emptied each time.
        while (auto* socket = qobject_cast<QSslSocket*>(server_.nextPendingConnection())) {
            QObject::connect(socket, &QSslSocket::readyRead, socket, [this, socket] { answer(socket); });
            QObject::connect(socket, &QSslSocket::disconnected, socket, &QObject::deleteLater);
            // No test waits this long; a stuck connection ends by itself.
            QTimer::singleShot(20000, socket, [socket] { socket->abort(); });
        }
    });
    // Port 0 lets the system choose a free one, so tests can run side by side. The address is
    // known only after this call, through port().
    if (!server_.listen(QHostAddress::LocalHost, 0)) throw std::runtime_error("cannot listen on 127.0.0.1");
}

// The path is filled in last, so a percent sequence inside it is not taken for a placeholder.
QString TestServer::url(const QString& path, const QString& host) const {
    return QStringLiteral("https://%1:%2%3").arg(host).arg(port()).arg(path);
}

QSslConfiguration TestServer::clientConfiguration() const {
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setCaCertificates({certificate_});
    return configuration;
}

// Looks up without inserting, so asking about a path that was not requested gives 0 and leaves the
// table as it was.
int TestServer::requests(const QString& path) const {
    const auto found = counts_.find(path.toStdString());
    return found == counts_.end() ? 0 : found->second;
}

// Runs each time data arrives. The header may come in pieces, so they are gathered in a property
// on the socket until the blank line that ends it is there.
void TestServer::answer(QSslSocket* socket) {
    QByteArray request = socket->property("request").toByteArray() + socket->readAll();
    socket->setProperty("request", request);
    if (!request.contains("\r\n\r\n")) return;
    // For "GET /moved HTTP/1.1" the second word is "/moved". A line without a second word gives an
    // empty path and so the 404 answer.
    const QList<QByteArray> words = request.left(request.indexOf("\r\n")).split(' ');
    const std::string path = words.size() > 1 ? words[1].toStdString() : std::string();
    // Counted before the answer is chosen, so silent and unknown paths are counted too.
    ++counts_[path];
    const auto found = responses_.find(path);
    const Response response = found == responses_.end() ? Response{404, "missing", {}} : found->second;
    // The connection stays open without a byte until the client gives up or the 20 second timer
    // aborts it.
    if (response.silent) return;
    QByteArray head = "HTTP/1.1 " + QByteArray::number(response.status) + " Test\r\nConnection: close\r\n";
    auto headers = response.headers;
    if (!headers.count("Content-Length")) headers["Content-Length"] = QByteArray::number(response.body.size());
    for (const auto& [name, value] : headers) head += name + ": " + value + "\r\n";
    if (response.trickleMilliseconds > 0) {
        socket->write(head + "\r\n");
        // Belongs to the socket, so it stops when the socket is deleted.
        auto* drip = new QTimer(socket);
        // The lambda keeps its own copy of the body and its own position. A body of 3 bytes goes
        // out in three ticks, and the third also closes the connection.
        QObject::connect(drip, &QTimer::timeout, socket, [socket, body = response.body, sent = qsizetype(0)]() mutable {
            if (sent < body.size()) socket->write(body.mid(sent++, 1));
            if (sent == body.size()) socket->disconnectFromHost();
        });
        drip->start(response.trickleMilliseconds);
        return;
    }
    socket->write(head + "\r\n" + response.body);
    // Closes only after the bytes still waiting have been written, so the answer is not cut short.
    socket->disconnectFromHost();
}

}  // namespace mirelo::update::testing
