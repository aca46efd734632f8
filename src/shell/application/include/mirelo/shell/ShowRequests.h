// A second start of the window asks the running one to come to the front, over a local socket only this
// user can reach.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>

#include <QObject>

class QLocalServer;

namespace mirelo::shell {

// The one message a second start sends; anything else on the socket is ignored.
inline constexpr char showMessage[] = "show\n";

// The socket for the window over `dataDirectory`: in the user's runtime folder, named after the data folder so
// that two data folders never share one; in the data folder itself when there is no runtime folder.
std::filesystem::path showSocketPath(const std::filesystem::path& dataDirectory);

// Sends the show message to the window listening on `socket`; false when none answered in time.
bool askRunningWindowToShow(const std::filesystem::path& socket);

// Listens on the socket while the window runs and calls `show` for each show message. Only the holder of the
// instance lock may create it: a socket file left by an ended window is replaced.
class ShowRequests : public QObject {
public:
    ShowRequests(const std::filesystem::path& socket, std::function<void()> show, QObject* parent = nullptr);
    ~ShowRequests() override;

    bool listening() const;
    // Connections dropped or ignored for saying anything but the show message.
    int refused() const { return refused_; }

private:
    void accept();

    std::function<void()> show_;
    std::unique_ptr<QLocalServer> server_;
    int refused_ = 0;
};

}  // namespace mirelo::shell
