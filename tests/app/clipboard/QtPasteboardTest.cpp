// The desktop clipboard adapter under the watcher: a write the desktop refuses, and web addresses beside images.
#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include "ClipboardFixtures.h"
#include "mirelo/app/QtPasteboard.h"

namespace mirelo::testing {
namespace {

using app::PasteboardItemData;

QByteArray bytesOf(const Bytes& bytes) {
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
}

// Another program's copy: one image, and optionally the address it was copied from.
void copyImage(const Bytes& png, const char* uriList = nullptr) {
    auto data = std::make_unique<QMimeData>();
    data->setData(QStringLiteral("image/png"), bytesOf(png));
    if (uriList) data->setData(QStringLiteral("text/uri-list"), QByteArray(uriList));
    QGuiApplication::clipboard()->setMimeData(data.release());
}

// The platform this test runs on never lets the program own the clipboard, so every write of ours fails
// as it does when an X server refuses the selection.
struct QtBoard {
    app::QtPasteboard pasteboard{QGuiApplication::clipboard()};
};

class QtPasteboardWriteBack : public ::testing::Test, protected QtBoard, protected WatcherRig {
protected:
    QtPasteboardWriteBack() : WatcherRig(pasteboard) {}
};

TEST_F(QtPasteboardWriteBack, AFailedWriteKeepsTheCountAndTheOriginalsGoBack) {
    ASSERT_FALSE(QGuiApplication::clipboard()->ownsClipboard());
    watcher.refresh();
    ASSERT_TRUE(watcher.lastChange());
    copyImage(tinyPNG());
    poll();
    ASSERT_EQ(host.submissions.size(), 1u);
    ASSERT_TRUE(watcher.pendingWrite());

    auto jobs = completeJobs(text("compressed"));
    const std::int64_t before = pasteboard.changeCount();
    EXPECT_EQ(watcher.write(jobs), "clipboard_write_failed");
    // The clear counts; the refused writes do not.
    EXPECT_EQ(pasteboard.changeCount(), before + 1);
    const QMimeData* now = QGuiApplication::clipboard()->mimeData();
    ASSERT_TRUE(now);
    EXPECT_EQ(now->data(QStringLiteral("image/png")), bytesOf(tinyPNG()));
    EXPECT_FALSE(now->hasFormat(QStringLiteral("image/jpeg")));
}

TEST(QtPasteboardItems, AnImageWithAWebAddressIsReadAsImageDataAndAFileURIAsAFile) {
    app::QtPasteboard pasteboard(QGuiApplication::clipboard());
    copyImage(tinyPNG(), "https://example.com/photo.png\r\n");
    auto web = app::ClipboardCompression::snapshot(pasteboard, 0, {ImageFormat::png}, false);
    ASSERT_TRUE(web.input);
    ASSERT_TRUE(std::holds_alternative<app::ClipboardDataInput>(*web.input));
    EXPECT_EQ(std::get<app::ClipboardDataInput>(*web.input).bytes, tinyPNG());

    copyImage(tinyPNG(), "file:///pictures/photo.png\r\n");
    auto file = app::ClipboardCompression::snapshot(pasteboard, 0, {ImageFormat::png}, false);
    ASSERT_TRUE(file.input);
    ASSERT_TRUE(std::holds_alternative<app::ClipboardFileInput>(*file.input));
    EXPECT_EQ(std::get<app::ClipboardFileInput>(*file.input).url, "/pictures/photo.png");
}

}  // namespace
}  // namespace mirelo::testing

// A display-less platform whose clipboard lives in the process.
int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QGuiApplication application(argc, argv);
    return RUN_ALL_TESTS();
}
