// The show socket: a bounded read of one fixed message per connection, owner-only permissions.
#include "mirelo/shell/ShowRequests.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>

namespace mirelo::shell {
namespace {

constexpr int answerMilliseconds = 2000;
constexpr qint64 messageLength = sizeof(showMessage) - 1;

// FNV-1a: stable across builds, so an older and a newer program over one data folder meet on one name.
std::uint64_t stableHash(const std::string& text) {
    std::uint64_t hash = 14695981039346656037ull;
    for (const unsigned char c : text) {
        hash ^= c;
        hash *= 1099511628211ull;
    }
    return hash;
}

QString qt(const std::filesystem::path& path) { return QString::fromStdString(path.string()); }

}  // namespace

std::filesystem::path showSocketPath(const std::filesystem::path& dataDirectory) {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    std::error_code error;
    if (runtime == nullptr || *runtime != '/' || !std::filesystem::is_directory(runtime, error)) {
        return dataDirectory / "window.socket";
    }
    char name[40];
    std::snprintf(name, sizeof name, "mirelo-%016llx.socket",
                  static_cast<unsigned long long>(stableHash(dataDirectory.lexically_normal().string())));
    return std::filesystem::path(runtime) / name;
}

bool askRunningWindowToShow(const std::filesystem::path& socket) {
    QLocalSocket connection;
    connection.connectToServer(qt(socket), QIODevice::WriteOnly);
    if (!connection.waitForConnected(answerMilliseconds)) return false;
    if (connection.write(showMessage, messageLength) != messageLength) return false;
    if (!connection.waitForBytesWritten(answerMilliseconds)) return false;
    connection.disconnectFromServer();
    if (connection.state() != QLocalSocket::UnconnectedState) connection.waitForDisconnected(answerMilliseconds);
    return true;
}

ShowRequests::ShowRequests(const std::filesystem::path& socket, std::function<void()> show, QObject* parent)
    : QObject(parent), show_(std::move(show)), server_(std::make_unique<QLocalServer>()) {
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    std::error_code error;
    std::filesystem::create_directories(socket.parent_path(), error);
    // The instance lock is ours, so a socket file here is a leftover of a window that ended.
    QLocalServer::removeServer(qt(socket));
    if (!server_->listen(qt(socket))) return;
    connect(server_.get(), &QLocalServer::newConnection, this, [this] { accept(); });
}

ShowRequests::~ShowRequests() = default;

bool ShowRequests::listening() const { return server_->isListening(); }

void ShowRequests::accept() {
    while (QLocalSocket* connection = server_->nextPendingConnection()) {
        // The whole of what the peer sent before it hung up is the message; a peer that says too much, or
        // nothing for too long, is dropped and never holds the window up.
        auto received = std::make_shared<QByteArray>();
        auto dropped = std::make_shared<bool>(false);
        const auto drop = [this, connection, dropped] {
            if (*dropped) return;
            *dropped = true;
            ++refused_;
            connection->abort();
        };
        QTimer::singleShot(answerMilliseconds, connection, drop);
        connect(connection, &QLocalSocket::readyRead, this, [connection, received, drop] {
            received->append(connection->read(messageLength + 1 - received->size()));
            if (received->size() > messageLength) drop();
        });
        connect(connection, &QLocalSocket::disconnected, this, [this, connection, received, dropped] {
            connection->deleteLater();
            if (*dropped) return;
            *dropped = true;
            received->append(connection->readAll().left(messageLength + 1));
            if (*received == QByteArray(showMessage, messageLength)) {
                if (show_) show_();
            } else {
                ++refused_;
            }
        });
    }
}

}  // namespace mirelo::shell
