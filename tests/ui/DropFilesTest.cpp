// The drop receiver's URL checks and the panel's content decisions.
#include <gtest/gtest.h>

#include <fstream>

#include <QMimeData>
#include <QUrl>

#include "TempDir.h"
#include "mirelo/ui/dropwindow/DropFiles.h"
#include "mirelo/ui/dropwindow/DropPanelContent.h"

namespace mirelo::ui {
namespace {

// Tests how dragged URLs become local paths, which paths may be dropped, and what the panel shows
// for given jobs and state. The path tests work on a real temporary folder, because the answer
// depends on what is on disk. The panel tests pass in text lookups that mostly echo their keys, so
// they check which text is chosen, not its wording.
TEST(DropFilesTest, OnlyPlainLocalFileUrlsGiveAPath) {
    struct Case {
        const char* url;
        std::optional<const char*> path;
    };
    // Scheme and host may be in capitals, and %20 is decoded to a space. Refused are another host,
    // another scheme, a relative path, an empty URL and %00, which would put a NUL byte into the
    // path.
    const Case cases[] = {
        {"file:///home/ana/a.png", "/home/ana/a.png"}, {"file://localhost/home/ana/a%20b.png", "/home/ana/a b.png"},
        {"FILE://LOCALHOST/tmp/x.jpg", "/tmp/x.jpg"},  {"file://otherhost/home/ana/a.png", std::nullopt},
        {"https://example.com/a.png", std::nullopt},   {"file:relative/a.png", std::nullopt},
        {"file:///tmp/a%00.png", std::nullopt},        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        const auto path = localFilePath(QUrl(QString::fromUtf8(c.url)));
        if (c.path) {
            ASSERT_TRUE(path.has_value()) << c.url;
            EXPECT_EQ(path->string(), *c.path) << c.url;
        } else {
            EXPECT_FALSE(path.has_value()) << c.url;
        }
    }
}

// A folder, a link to it, a text file and a picture named `picture`.
void fillDropFolder(const mirelo::testing::TempDir& folder, const char* picture) {
    std::filesystem::create_directory(folder / "album");
    // One byte of text is enough, as the rule must accept a picture by its name without reading it
    // as an image.
    std::ofstream(folder / picture) << "x";
    std::ofstream(folder / "notes.txt") << "x";
    std::filesystem::create_directory_symlink(folder / "album", folder / "link");
}

TEST(DropFilesTest, FoldersAndImportableFilesAreDroppableLinksToFoldersAreNot) {
    mirelo::testing::TempDir folder;
    fillDropFolder(folder, "a.PNG");
    EXPECT_TRUE(isDroppable(folder / "album"));
    // The extension is in capitals on purpose: its case must not matter.
    EXPECT_TRUE(isDroppable(folder / "a.PNG"));
    EXPECT_FALSE(isDroppable(folder / "notes.txt"));
    // The link leads to a folder that is itself accepted, so the link as such is refused.
    EXPECT_FALSE(isDroppable(folder / "link"));
    // A fitting extension does not help when the file does not exist.
    EXPECT_FALSE(isDroppable(folder / "missing.png"));

    // A PNG with a text file: accepted, and both go on to the import, which reports the text file.
    QMimeData data;
    // Three URLs go in and two paths come out: the web address is dropped, while the text file
    // stays although it is not droppable.
    data.setUrls({QUrl::fromLocalFile(QString::fromStdString((folder / "a.PNG").string())),
                  QUrl::fromLocalFile(QString::fromStdString((folder / "notes.txt").string())),
                  QUrl("https://example.com/b.png")});
    const auto files = draggedFiles(data);
    ASSERT_EQ(files.size(), 2u);
    EXPECT_TRUE(anyDroppable(files));
    EXPECT_FALSE(anyDroppable({folder / "notes.txt", folder / "link"}));
}

// The list a drag offers, read as the drop panel reads it before it shows: the drop receiver's own rule.
TEST(DropFilesTest, AnOfferedFileListIsJudgedByTheDropRule) {
    mirelo::testing::TempDir folder;
    // The space in the name makes the encoded URL carry %20, so the list parser has to decode it.
    fillDropFolder(folder, "a b.png");
    const auto url = [&](const char* name) {
        return QUrl::fromLocalFile(QString::fromStdString((folder / name).string())).toEncoded().toStdString();
    };
    struct Case {
        std::string list;
        std::size_t files;
        bool droppable;
    };
    // One droppable entry is enough for the whole list. Lines may end in CR LF or LF, the last may
    // have no ending, and lines starting with # or holding a web address are not counted.
    const Case cases[] = {
        {url("notes.txt") + "\r\n", 1, false},
        {url("notes.txt") + "\r\n" + url("a b.png") + "\r\n", 2, true},
        {url("album") + "\r\n", 1, true},
        {url("link") + "\n" + url("notes.txt"), 2, false},
        {"# a comment\r\n" + url("a b.png") + "\r\nhttps://example.com/c.png\r\n", 1, true},
        {"", 0, false},
    };
    for (const Case& c : cases) {
        const auto files = filesInUriList(c.list);
        EXPECT_EQ(files.size(), c.files) << c.list;
        EXPECT_EQ(anyDroppable(files), c.droppable) << c.list;
    }
    EXPECT_EQ(filesInUriList(url("a b.png")).front(), folder / "a b.png");
}

// Both lookups give back the key, the second with a prefix, so a test can tell which of the two
// supplied a text.
RowTexts echoTexts() {
    return {[](std::string_view key) { return std::string(key); },
            [](std::string_view key) { return "error:" + std::string(key); }};
}

TEST(DropPanelContentTest, FiveDroppedJobsShowTheLastTwoAndCountTheFinished) {
    DropPanelInputs inputs;
    inputs.processing = true;
    // Jobs 0 to 2 are completed and 3 and 4 processing, until job 4 is set to cancelled below.
    for (int i = 0; i < 5; ++i) {
        app::ImageJob job;
        job.source = "/p/" + std::to_string(i) + ".png";
        job.status = i < 3 ? app::ImageJob::Status::completed : app::ImageJob::Status::processing;
        inputs.jobs.push_back(job);
    }
    inputs.jobs[4].status = app::ImageJob::Status::cancelled;
    const DropPanelContent content = makeDropPanelContent(inputs, echoTexts());
    EXPECT_TRUE(content.spinner);
    EXPECT_EQ(content.statusValue, "processing_now");
    // A cancelled job counts as finished: 3 completed + 1 cancelled = 4, with job 3 still running.
    EXPECT_EQ(content.finished, 4);
    EXPECT_EQ(content.total, 5);
    ASSERT_EQ(content.rows.size(), 2u);
    // The rows keep the order of the jobs, so the last two of five are 3 and then 4.
    EXPECT_EQ(content.rows[0].name, "3.png");
    EXPECT_EQ(content.rows[1].detail, "error:cancelled");
    // A cancelled job offers no file to reveal.
    EXPECT_FALSE(content.rows[1].revealTarget);
}

TEST(DropPanelContentTest, StatusAndDropZoneFollowTheState) {
    DropPanelInputs empty;
    const auto ready = makeDropPanelContent(empty, echoTexts());
    EXPECT_EQ(ready.statusValue, "quick_window_ready");
    // With no jobs there is nothing to measure, so no progress is given.
    EXPECT_FALSE(ready.progress);
    EXPECT_EQ(ready.icon, "arrow.down.doc");
    EXPECT_EQ(ready.title, "quick_drop_title");

    DropPanelInputs targeted;
    targeted.targeted = true;
    const auto release = makeDropPanelContent(targeted, echoTexts());
    EXPECT_EQ(release.icon, "arrow.down.circle.fill");
    EXPECT_EQ(release.title, "quick_drop_release");

    DropPanelInputs scanning;
    scanning.folderScanCount = 12;
    // This lookup returns a text with a placeholder whatever the key, to show that the scan count
    // of 12 is put into it.
    const RowTexts texts{[](std::string_view) { return std::string("Scanning %d"); },
                         [](std::string_view key) { return std::string(key); }};
    EXPECT_EQ(makeDropPanelContent(scanning, texts).statusValue, "Scanning 12");
    // The scan can be stopped from the panel while it runs, and only then.
    EXPECT_EQ(makeDropPanelContent(scanning, echoTexts()).scanCancel, std::optional<std::string>("folder_scan_cancel"));
    EXPECT_FALSE(makeDropPanelContent(targeted, echoTexts()).scanCancel);

    DropPanelInputs finished;
    finished.jobs.push_back({});
    finished.jobs.back().status = app::ImageJob::Status::completed;
    // The one job is completed and nothing is processing, so the status moves from ready to
    // finished.
    EXPECT_EQ(makeDropPanelContent(finished, echoTexts()).statusValue, "quick_window_finished");
}

}  // namespace
}  // namespace mirelo::ui
