// The drop panel's window: a focusless tool window on top, and its answers to drags and drops.
#include <gtest/gtest.h>

#include <fstream>

#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QMimeData>
#include <QUrl>

#include "TempDir.h"
#include "mirelo/ui/dropwindow/DropPanelWindow.h"

namespace mirelo::ui {
namespace {

// Builds the drop window directly and checks it from outside: first its flags and frame, then its
// answers to drag and drop events made by hand and sent straight to it. urls makes the mime data
// those events carry. The receiver's callbacks write into locals of the test, so what the window
// reported can be compared at the end.
QMimeData* urls(const std::vector<std::filesystem::path>& paths) {
    // The caller owns the result. The events keep just the pointer, so the data has to outlive
    // every event made from it.
    auto* data = new QMimeData;
    QList<QUrl> list;
    for (const auto& path : paths) list << QUrl::fromLocalFile(QString::fromStdString(path.string()));
    data->setUrls(list);
    return data;
}

TEST(DropPanelWindowTest, IsAFocuslessToolWindowOnTop) {
    DropPanelWindow window({}, false);
    const Qt::WindowFlags flags = window.windowFlags();
    EXPECT_TRUE(flags.testFlag(Qt::Tool));
    EXPECT_TRUE(flags.testFlag(Qt::FramelessWindowHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowDoesNotAcceptFocus));
    EXPECT_TRUE(window.testAttribute(Qt::WA_ShowWithoutActivating));
    EXPECT_FALSE(window.testAttribute(Qt::WA_TranslucentBackground));
    window.showAt(100, 60);
    EXPECT_TRUE(window.visible());
    EXPECT_EQ(window.frame(), (DropRect{100, 60, 340, 380}));
    window.hide();
}

TEST(DropPanelWindowTest, AcceptsImagesAndRefusesOtherDrags) {
    mirelo::testing::TempDir folder;
    // The stream is a temporary, so the file is written and closed by the end of this statement.
    // One letter is no real PNG, so accepting it cannot depend on decoding the picture.
    std::ofstream(folder / "a.png") << "x";
    std::ofstream(folder / "notes.txt") << "x";
    DropPanelWindow window({}, true);
    std::vector<std::string> calls;
    std::vector<std::filesystem::path> dropped;
    bool open = true;
    window.setReceiver({[&] { return open; }, [&] { calls.push_back("entered"); }, [&] { calls.push_back("exited"); },
                        [&](const auto& files) { dropped = files; }});

    std::unique_ptr<QMimeData> text(urls({folder / "notes.txt"}));
    QDragEnterEvent refused(QPoint(10, 10), Qt::CopyAction, text.get(), Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&window, &refused);
    EXPECT_FALSE(refused.isAccepted());
    EXPECT_TRUE(calls.empty());

    std::unique_ptr<QMimeData> mixed(urls({folder / "a.png", folder / "notes.txt"}));
    // The source offers both copy and move. The window has to settle on copy, since a completed
    // move tells the source that it may remove its files.
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction | Qt::MoveAction, mixed.get(), Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&window, &enter);
    EXPECT_TRUE(enter.isAccepted());
    EXPECT_EQ(enter.dropAction(), Qt::CopyAction);
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, mixed.get(), Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&window, &drop);
    // One image is enough to let the drag in, and the receiver then gets the whole list in its
    // order, text file included.
    EXPECT_EQ(dropped, (std::vector<std::filesystem::path>{folder / "a.png", folder / "notes.txt"}));

    // A source that only moves, or a closed receiver, is refused.
    QDragEnterEvent moveOnly(QPoint(10, 10), Qt::MoveAction, mixed.get(), Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&window, &moveOnly);
    EXPECT_FALSE(moveOnly.isAccepted());
    // The receiver holds `open` by reference, so this takes effect without another setReceiver.
    open = false;
    QDragEnterEvent closed(QPoint(10, 10), Qt::CopyAction, mixed.get(), Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&window, &closed);
    EXPECT_FALSE(closed.isAccepted());
    // Four drags came in and one was accepted, hence one "entered". The drop itself reports no
    // "exited".
    EXPECT_EQ(calls, std::vector<std::string>{"entered"});
}

}  // namespace
}  // namespace mirelo::ui
