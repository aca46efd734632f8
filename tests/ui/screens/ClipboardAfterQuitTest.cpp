// The clipboard after the program quits, on the private X server: a running clipboard manager is handed the
// written-back image; without one, a keeper of ours holds it until another program copies.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include "ChildProcess.h"
#include "ImageFixtures.h"
#include "Screens.h"
#include "TempDir.h"
#include "mirelo/platform/FileDescriptor.h"

namespace mirelo::testing {
namespace {

fixtures::Bytes compressedImage() {
    return fixtures::png(64, 48, [](int x, int y) {
        return fixtures::RGBA{static_cast<std::uint8_t>(x * 4), static_cast<std::uint8_t>(y * 5), 90, 255};
    });
}

RunResult writeAndQuit(const TempDir& folder, const UserHome& user) {
    ChildProcess writer(MIRELO_CLIPBOARD_PEER,
                        {"write", "image/png", (folder / "image.png").string(), (folder / "lock").string()}, user);
    return writer.wait();
}

TEST(ClipboardAfterQuit, WithoutAManagerAKeeperHoldsTheImageUntilAnotherProgramCopies) {
    TempDir folder;
    const UserHome user{folder / "home"};
    const fixtures::Bytes image = compressedImage();
    folder.write("image.png", image);

    const RunResult quit = writeAndQuit(folder, user);
    ASSERT_EQ(quit.status, 0) << quit.err;
    // The writer is gone, and with it every descriptor it held: the keeper kept none (its lock is free).
    const platform::FileDescriptor lock(::open((folder / "lock").c_str(), O_RDWR));
    EXPECT_EQ(::flock(lock.get(), LOCK_EX | LOCK_NB), 0);

    QClipboard* clipboard = QGuiApplication::clipboard();
    QByteArray pasted;
    EXPECT_TRUE(waitFor([&] {
        const QMimeData* data = clipboard->mimeData();
        pasted = data ? data->data(QStringLiteral("image/png")) : QByteArray();
        return !pasted.isEmpty();
    }));
    EXPECT_EQ(fixtures::Bytes(pasted.begin(), pasted.end()), image);

    // Another program's copy ends the keeper: the clipboard is that program's alone.
    clipboard->setText(QStringLiteral("later"));
    ASSERT_TRUE(clipboard->ownsClipboard());
    clipboard->clear();
}

TEST(ClipboardAfterQuit, ARunningManagerIsHandedTheImage) {
    TempDir folder;
    const UserHome user{folder / "home"};
    const fixtures::Bytes image = compressedImage();
    folder.write("image.png", image);
    ChildProcess manager(MIRELO_CLIPBOARD_PEER, {"manager", "image/png", (folder / "saved.png").string()}, user);
    ASSERT_EQ(manager.line(), std::optional<std::string>("ready"));

    const RunResult quit = writeAndQuit(folder, user);
    ASSERT_EQ(quit.status, 0) << quit.err;
    const RunResult managed = manager.wait();
    ASSERT_EQ(managed.status, 0) << managed.err;
    ASSERT_TRUE(std::filesystem::exists(folder / "saved.png"));
    EXPECT_EQ(readFile(folder / "saved.png"), image);
}

}  // namespace
}  // namespace mirelo::testing
