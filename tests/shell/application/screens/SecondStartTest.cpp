// A second start of the program brings the running window back: hidden in the tray or minimised, through the
// real show socket, and nothing else said on that socket moves it.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QLocalSocket>
#include <QProcess>
#include <QProcessEnvironment>

#include "ApplicationHarness.h"
#include "mirelo/shell/InstanceLock.h"
#include "mirelo/shell/ShowRequests.h"
#include "mirelo/ui/main/MainWindow.h"

namespace mirelo::shell::testing {
namespace {

// The runtime folder for this test alone; the socket path follows it.
class RuntimeFolder {
public:
    explicit RuntimeFolder(const std::filesystem::path& folder) : folder_(folder) {
        std::filesystem::create_directories(folder_);
        ::chmod(folder_.c_str(), 0700);
        if (const char* before = std::getenv("XDG_RUNTIME_DIR")) before_ = before;
        ::setenv("XDG_RUNTIME_DIR", folder_.c_str(), 1);
    }
    ~RuntimeFolder() {
        if (before_)
            ::setenv("XDG_RUNTIME_DIR", before_->c_str(), 1);
        else
            ::unsetenv("XDG_RUNTIME_DIR");
    }
    const std::filesystem::path& path() const { return folder_; }

private:
    std::filesystem::path folder_;
    std::optional<std::string> before_;
};

class SecondStart : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(lock_);
        harness_.showSocket = showSocketPath(data_);
        harness_.start();
        ASSERT_NE(harness_.application->showRequests(), nullptr);
        ASSERT_TRUE(harness_.application->showRequests()->listening());
    }

    ui::MainWindow& window() { return harness_.application->mainWindow(); }
    bool inFront() { return window().isVisible() && !window().isMinimized(); }

    // Runs the real program as the second start, over the same data and runtime folders.
    void startAgain() {
        QProcess second;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("HOME", QString::fromStdString(harness_.folder.path().string()));
        environment.insert("XDG_DATA_HOME", QString::fromStdString((harness_.folder / "share").string()));
        environment.insert("XDG_RUNTIME_DIR", QString::fromStdString(runtime_.path().string()));
        second.setProcessEnvironment(environment);
        second.start(MIRELO_EXECUTABLE, {});
        ASSERT_TRUE(second.waitForStarted(10000));
        // The event loop runs meanwhile, so this process can take the message.
        ASSERT_TRUE(waitFor([&] { return second.state() == QProcess::NotRunning; }));
        EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(second.exitCode(), 0);
        EXPECT_NE(second.readAllStandardError().indexOf("Mirelo is already running"), -1);
    }

    ApplicationHarness harness_;
    RuntimeFolder runtime_{harness_.folder / "run"};
    std::filesystem::path data_ = harness_.folder / "share" / "mirelo";
    // Held as the running window holds it, so the second start finds it taken.
    std::optional<InstanceLock> lock_ = InstanceLock::acquire(data_);
};

TEST_F(SecondStart, BringsAHiddenOrMinimisedWindowToTheFront) {
    const auto socket = showSocketPath(data_);
    EXPECT_EQ(socket.parent_path(), runtime_.path());
    struct stat info {};
    ASSERT_EQ(::stat(socket.c_str(), &info), 0);
    EXPECT_TRUE(S_ISSOCK(info.st_mode));
    EXPECT_EQ(info.st_mode & 077, 0u) << "the socket is the user's alone";

    window().hide();
    ASSERT_FALSE(window().isVisible());
    ASSERT_NO_FATAL_FAILURE(startAgain());
    EXPECT_TRUE(waitFor([&] { return inFront(); }));

    window().showMinimized();
    ASSERT_TRUE(waitFor([&] { return window().isMinimized(); }));
    ASSERT_NO_FATAL_FAILURE(startAgain());
    EXPECT_TRUE(waitFor([&] { return inFront(); }));
}

TEST_F(SecondStart, OtherWordsOnTheSocketLeaveTheWindowAlone) {
    window().hide();
    const ShowRequests& requests = *harness_.application->showRequests();
    struct Peer {
        QByteArray words;
        bool hangsUp;
    };
    const Peer peers[] = {{"hide\n", true}, {"show", true}, {"show\nshow\n", true}, {QByteArray(4096, 'x'), true},
                          {"", true}, {"show", false}};
    int refused = 0;
    for (const Peer& peer : peers) {
        QLocalSocket socket;
        socket.connectToServer(QString::fromStdString(showSocketPath(data_).string()));
        ASSERT_TRUE(socket.waitForConnected(5000));
        socket.write(peer.words);
        socket.flush();
        if (peer.hangsUp) socket.disconnectFromServer();
        // A silent peer is dropped after a while; the others are judged when they hang up.
        EXPECT_TRUE(waitFor([&] { return requests.refused() == refused + 1; })) << peer.words.left(16).toStdString();
        refused = requests.refused();
        EXPECT_FALSE(window().isVisible()) << peer.words.left(16).toStdString();
    }
    // The fixed message, sent as the program sends it, still works after all that.
    EXPECT_TRUE(askRunningWindowToShow(showSocketPath(data_)));
    EXPECT_TRUE(waitFor([&] { return inFront(); }));
}

}  // namespace
}  // namespace mirelo::shell::testing
