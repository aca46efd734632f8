// A small HTTPS server on 127.0.0.1 for one test, with a certificate the test makes and alone trusts.
#pragma once

#include <map>
#include <string>

#include <QByteArray>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>

namespace mirelo::update::testing {

struct Response {
    int status = 200;
    QByteArray body;
    std::map<QByteArray, QByteArray> headers;  // Content-Length is added unless given
    bool silent = false;  // never answers
    int trickleMilliseconds = 0;  // when set, the body goes one byte at a time, this far apart
};

class TestServer {
public:
    TestServer();
    quint16 port() const { return server_.serverPort(); }
    // "https://127.0.0.1:<port><path>"
    QString url(const QString& path, const QString& host = QStringLiteral("127.0.0.1")) const;
    // The client side: trusts this server's certificate and nothing else.
    QSslConfiguration clientConfiguration() const;

    void serve(const QString& path, Response response) { responses_[path.toStdString()] = std::move(response); }
    int requests(const QString& path) const;

private:
    void answer(QSslSocket* socket);

    QSslCertificate certificate_;
    QSslKey key_;
    QSslServer server_;
    std::map<std::string, Response> responses_;
    std::map<std::string, int> counts_;
};

}  // namespace mirelo::update::testing
