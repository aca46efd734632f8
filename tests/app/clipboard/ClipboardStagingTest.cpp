// Staging copied image data and files, and the clean-up of staging folders.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "ClipboardFixtures.h"

namespace mirelo::testing {
namespace {

using app::ClipboardCompression;
using app::ItemSnapshot;

// Checks stage, which turns item snapshots into a list of files for a batch, and
// collectUnusedInputs, which later removes the folders that staging made. Copied files are used
// where they lie, while image data is written to private files in a new folder named by a UUID.
// The staging tests build snapshots directly, without a clipboard. The clean-up test lays out
// folders by hand and sets the host's jobs and busy state to decide which of them may go.
ItemSnapshot dataItem(Bytes bytes, ImageFormat claimed) {
    ItemSnapshot snapshot;
    snapshot.input = app::ClipboardDataInput{std::move(bytes), claimed};
    return snapshot;
}

ItemSnapshot fileItem(const std::filesystem::path& url) {
    ItemSnapshot snapshot;
    snapshot.input = app::ClipboardFileInput{url};
    return snapshot;
}

// Uses lstat so that a link would be described itself and not its target. The mask keeps the
// set-user-ID, set-group-ID and sticky bits, so comparing with 0700 also shows that those are
// clear.
mode_t modeOf(const std::filesystem::path& path) {
    struct stat info {};
    EXPECT_EQ(::lstat(path.c_str(), &info), 0);
    return info.st_mode & 07777;
}

const std::set<ImageFormat> pngAndJpeg{ImageFormat::png, ImageFormat::jpeg};

TEST(ClipboardStaging, DataIsStagedAsNumberedPrivateFilesAfterCopiedFiles) {
    TempDir temp;
    auto copied = temp.write("copied.jpg", tinyJPEG());
    auto folder = temp / "ClipboardInputs" / Uuid::random().string();
    auto naming = OutputNamingContext::make(1, 800000000.0);
    auto batch = ClipboardCompression::stage({fileItem(copied), dataItem(tinyPNG(), ImageFormat::png),
                                              dataItem(tinyPNG(), ImageFormat::png)},
                                             folder, naming, pngAndJpeg);
    ASSERT_EQ(batch.urls.size(), 3u);
    EXPECT_FALSE(batch.unreadable);
    EXPECT_EQ(batch.urls[0], copied);
    // The number is the item's place in the whole batch: the copied file holds place 1 without
    // being renamed, so the first data item gets 002 and the next 003.
    EXPECT_EQ(batch.urls[1], folder / ("Clipboard-" + naming.timestamp + "-002.png"));
    EXPECT_EQ(batch.urls[2], folder / ("Clipboard-" + naming.timestamp + "-003.png"));
    EXPECT_EQ(batch.fileSources, std::set<std::filesystem::path>{copied});
    EXPECT_EQ(batch.formats.at(copied), ImageFormat::jpeg);
    // Positions count from 0, so 2 is the third item, and they hold the resolved path.
    EXPECT_EQ(batch.positions.at(2), resolvedPath(batch.urls[2]));
    // Only the user may enter the folder or read the staged file, since clipboard contents can be
    // private.
    EXPECT_EQ(modeOf(folder), 0700u);
    EXPECT_EQ(modeOf(batch.urls[1]), 0600u);
    EXPECT_EQ(readFile(batch.urls[1]), tinyPNG());
}

TEST(ClipboardStaging, RefusedItemsMarkTheBatchUnreadableOrAreDroppedSilently) {
    TempDir temp;
    auto naming = OutputNamingContext::make(1, 800000000.0);
    auto jpegNamedPDF = temp.write("fake.pdf", tinyJPEG());
    auto pdfNamedPNG = temp.write("doc.png", std::string_view("%PDF-1.4\n"));
    std::filesystem::create_directory(temp / "folder.png");
    struct Case {
        const char* name;
        ItemSnapshot item;
        bool unreadable;
    };
    ItemSnapshot failed;
    failed.readFailed = true;
    // The first and the last case hold the same JPEG bytes, and JPEG is not enabled in either.
    // Under a PNG type the claim is false and the batch is marked unreadable; under its own type
    // the item is merely unwanted and dropped without a mark.
    const std::vector<Case> cases{
        {"jpeg bytes under a png type", dataItem(tinyJPEG(), ImageFormat::png), true},
        {"undetectable bytes", dataItem(text("garbage"), ImageFormat::png), true},
        {"image with the extension pdf", fileItem(jpegNamedPDF), true},
        {"pdf with an image extension", fileItem(pdfNamedPNG), true},
        {"a folder", fileItem(temp / "folder.png"), true},
        {"a missing file", fileItem(temp / "gone.png"), true},
        {"unreadable item", failed, true},
        {"format not enabled", dataItem(tinyJPEG(), ImageFormat::jpeg), false},
    };
    for (const Case& c : cases) {
        auto folder = temp / "ClipboardInputs" / Uuid::random().string();
        // PDF is enabled here, so the two PDF cases are refused because name and content disagree,
        // not because the format is switched off.
        auto batch = ClipboardCompression::stage({c.item}, folder, naming, {ImageFormat::png, ImageFormat::pdf});
        EXPECT_TRUE(batch.urls.empty()) << c.name;
        EXPECT_EQ(batch.unreadable, c.unreadable) << c.name;
    }
}

TEST(ClipboardStaging, NeverWritesIntoAFolderOrFileItDidNotCreate) {
    TempDir temp;
    auto naming = OutputNamingContext::make(1, 800000000.0);
    std::filesystem::create_directories(temp / "target");
    auto folder = temp / "ClipboardInputs" / Uuid::random().string();
    std::filesystem::create_directories(folder.parent_path());
    // The folder's name is already taken by a link to target. Had stage accepted the existing
    // name, the PNG would have landed in target.
    std::filesystem::create_directory_symlink(temp / "target", folder);
    auto batch = ClipboardCompression::stage({dataItem(tinyPNG(), ImageFormat::png)}, folder, naming, pngAndJpeg);
    EXPECT_TRUE(batch.unreadable);
    EXPECT_TRUE(std::filesystem::is_empty(temp / "target"));
}

// Builds the watcher without the rule and output folder of WatcherRig, as the clean-up test needs
// only the staging root, the jobs and the busy state. The watcher is declared last because it is
// built from the members before it.
class ClipboardCleanupTest : public ::testing::Test {
protected:
    ClipboardCleanupTest()
        : host(temp / "data"), watcher(host, pasteboard, tasks, timer, clock.function()) {}

    TempDir temp;
    ManualTasks tasks;
    FakeTimer timer;
    FakeClock clock;
    app::MemoryPasteboard pasteboard;
    FakeClipboardHost host;
    app::ClipboardCompression watcher;
};

TEST_F(ClipboardCleanupTest, RemovesOnlyUnusedUUIDFoldersAndNeverFollowsLinks) {
    auto root = watcher.stagingRoot();
    auto unused = Uuid::random().string();
    auto keptID = Uuid::random().string();
    auto lower = Uuid::random().string();
    // A UUID in lower case is not a name staging would give, so this folder has to survive just
    // like notes.
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    temp.write("data/ClipboardInputs/" + unused + "/Clipboard-1-001.png", "x");
    temp.write("data/ClipboardInputs/" + unused + "/nested/deeper.png", "x");
    auto keptFile = temp.write("data/ClipboardInputs/" + keptID + "/Clipboard-1-001.png", "x");
    temp.write("data/ClipboardInputs/" + lower + "/a.png", "x");
    temp.write("data/ClipboardInputs/notes/a.png", "x");
    auto outside = temp.write("outside/precious.png", "keep");
    auto linkName = Uuid::random().string();
    // This link has a valid staging name, so it is a candidate for removal: the link itself must
    // go and the folder behind it must stay.
    std::filesystem::create_directory_symlink(temp / "outside", root / linkName);
    // A link deeper inside a folder that is removed must not lead the deletion outside either.
    std::filesystem::create_directory_symlink(temp / "outside", root / unused / "link");

    // A failed job still holds its input, so its folder is kept; a completed job no longer does,
    // so the folder of doneJob counts as unused.
    app::ImageJob failedJob;
    failedJob.source = keptFile;
    failedJob.status = app::ImageJob::Status::failed;
    app::ImageJob doneJob;
    doneJob.source = root / unused / "Clipboard-1-001.png";
    doneJob.status = app::ImageJob::Status::completed;
    host.jobList = {failedJob, doneJob};

    // Running jobs and an import in progress are tried one at a time, and each alone must stop the
    // clean-up.
    host.running = 1;
    watcher.collectUnusedInputs();
    EXPECT_TRUE(std::filesystem::exists(root / unused));
    host.running = 0;
    host.state.setClipboardImporting(true);
    watcher.collectUnusedInputs();
    EXPECT_TRUE(std::filesystem::exists(root / unused));
    host.state.setClipboardImporting(false);

    watcher.collectUnusedInputs();
    EXPECT_FALSE(std::filesystem::exists(root / unused));
    EXPECT_TRUE(std::filesystem::exists(keptFile));
    EXPECT_TRUE(std::filesystem::exists(root / lower));
    EXPECT_TRUE(std::filesystem::exists(root / "notes"));
    // symlink_status looks at the link itself; exists on the path would follow it to the outside
    // folder.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(root / linkName)));
    EXPECT_EQ(readText(outside), "keep");
}

}  // namespace
}  // namespace mirelo::testing
