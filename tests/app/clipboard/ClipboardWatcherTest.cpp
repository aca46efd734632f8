// The clipboard watcher's poll, issues and write-back over an in-memory clipboard.
#include <gtest/gtest.h>

#include "ClipboardFixtures.h"
#include "mirelo/core/FileURL.h"

namespace mirelo::testing {
namespace {

using app::PasteboardItemData;

// Drives the watcher through its cycle over an in-memory clipboard. refresh takes the current
// change count as the baseline, poll submits a newer copy and keeps a plan for the write-back,
// completeJobs supplies finished outputs, and write puts them on the clipboard if nothing has
// changed in between. The change count ties these steps together: it tells a new copy from the
// baseline, from the watcher's own write and from another program's later copy. The tests follow
// this order and disturb one step at a time.
PasteboardItemData pngItem() { return {{"image/png", tinyPNG()}}; }

// A base class rather than a member of the fixture: bases are built in the order listed, so the
// clipboard exists before WatcherRig passes it to the watcher.
struct MemoryBoard {
    app::MemoryPasteboard pasteboard;
};

class ClipboardWatcherTest : public ::testing::Test, protected MemoryBoard, protected WatcherRig {
protected:
    ClipboardWatcherTest() : WatcherRig(pasteboard) {}
};

TEST_F(ClipboardWatcherTest, BaselineAndTextAreNeverTakenAndAnEmptyClipboardKeepsItArmed) {
    // Copied before refresh, so it belongs to the baseline and the poll must not submit it.
    pasteboard.copy({pngItem()});
    watcher.refresh();
    ASSERT_EQ(watcher.lastChange(), pasteboard.changeCount());
    poll();
    EXPECT_TRUE(host.submissions.empty());

    pasteboard.copy({{{"text/plain", text("hello")}}});
    poll();
    EXPECT_TRUE(host.submissions.empty());
    // The text is not submitted, but its change counts as seen, so it is not looked at again.
    EXPECT_EQ(watcher.lastChange(), pasteboard.changeCount());

    pasteboard.copy({});  // the owner exited
    poll();
    EXPECT_EQ(watcher.lastChange(), pasteboard.changeCount());
    EXPECT_FALSE(watcher.pausedForPermission());
    EXPECT_FALSE(host.state.clipboardIssue());

    pasteboard.copy({pngItem()});
    poll();
    ASSERT_EQ(host.submissions.size(), 1u);
    const auto& submitted = host.submissions[0];
    ASSERT_EQ(submitted.urls.size(), 1u);
    // The staging folder is named by the submission's id, which links the files to their batch.
    EXPECT_EQ(submitted.urls[0].parent_path(), watcher.stagingRoot() / submitted.submission.id.string());
    EXPECT_EQ(submitted.root, output);
    EXPECT_FALSE(submitted.preset.overwrite);
    EXPECT_EQ(submitted.submission.change, pasteboard.changeCount());
    // The clipboard batch is known by its submission's id.
    EXPECT_EQ(submitted.batchID, submitted.submission.id);
    // The fake host reports completion inside enqueue, so the import has already ended here.
    EXPECT_FALSE(host.state.clipboardImporting());
}

TEST_F(ClipboardWatcherTest, IssuesDisarmTheWatcher) {
    watcher.refresh();
    ASSERT_TRUE(watcher.lastChange());

    // Each step repairs the previous fault before adding the next, so the issue reported comes
    // from one cause.
    host.doc.clipboard->formats.clear();
    watcher.refresh();
    EXPECT_EQ(host.state.clipboardIssue(), "clipboard_choose_formats");
    // No last change means the watcher is disarmed; arming it again takes a new baseline.
    EXPECT_FALSE(watcher.lastChange());

    host.doc.clipboard->formats = {ImageFormat::png};
    std::filesystem::remove(output);
    watcher.refresh();
    EXPECT_EQ(host.state.clipboardIssue(), "clipboard_output_required");

    std::filesystem::create_directories(output);
    // The folder was removed and made again, so the rule gets a bookmark of the new one.
    host.doc.clipboard->outputBookmark = platform::makeBookmark(output);
    host.queueFailed = true;
    watcher.refresh();
    EXPECT_EQ(host.state.clipboardIssue(), "clipboard_storage_error");

    host.queueFailed = false;
    watcher.rearm();
    EXPECT_FALSE(host.state.clipboardIssue());
    EXPECT_TRUE(watcher.lastChange());
}

TEST_F(ClipboardWatcherTest, UnreadableCopyIsReportedAndNothingQueued) {
    watcher.refresh();
    // JPEG bytes under a PNG type: the item is taken from the clipboard, but staging refuses it.
    pasteboard.copy({{{"image/png", tinyJPEG()}}});
    poll();
    EXPECT_TRUE(host.submissions.empty());
    ASSERT_TRUE(host.state.clipboardResult());
    EXPECT_EQ(host.state.clipboardResult()->message, "clipboard_input_unreadable");
}

TEST_F(ClipboardWatcherTest, WriteBackReplacesInputsInOrderRestoresOthersAndStartsNoNewBatch) {
    watcher.refresh();
    // An item with two formats that is not compressed; both must come back unchanged in the middle
    // place.
    PasteboardItemData gif{{"image/gif", text("GIF89a...")}, {"image/bmp", text("BM")}};
    pasteboard.copy({pngItem(), gif, pngItem()});
    poll();
    ASSERT_EQ(host.submissions.size(), 1u);
    ASSERT_TRUE(watcher.pendingWrite());
    EXPECT_EQ(watcher.pendingWriteID(), host.submissions[0].submission.id);

    auto jobs = completeJobs(text("compressed"));
    EXPECT_EQ(watcher.write(jobs), "clipboard_copied");
    const auto& contents = pasteboard.contents();
    ASSERT_EQ(contents.size(), 3u);
    EXPECT_EQ(contents[0], (PasteboardItemData{{"image/jpeg", text("compressed")}}));
    EXPECT_EQ(contents[1], gif);
    EXPECT_EQ(contents[2], (PasteboardItemData{{"image/jpeg", text("compressed")}}));

    // The write itself changed the clipboard. Without recognising its own write, the watcher would
    // compress its output again.
    poll();
    EXPECT_EQ(host.submissions.size(), 1u);
}

TEST_F(ClipboardWatcherTest, CopiedFileIsWrittenBackAsTheOutputsFileURL) {
    watcher.refresh();
    auto copied = temp.write("photo.jpg", tinyJPEG());
    pasteboard.copy({{{app::pasteboard_types::fileURL, text(fileURLString(copied))}}});
    poll();
    ASSERT_EQ(host.submissions.size(), 1u);
    EXPECT_EQ(host.submissions[0].submission.fileSources, std::set<std::filesystem::path>{copied});
    // The copied file is read in place, so no staging folder is made.
    EXPECT_FALSE(std::filesystem::exists(watcher.stagingRoot()));

    auto jobs = completeJobs(text("compressed"));
    ASSERT_EQ(watcher.write(jobs), "clipboard_copied");
    std::string link = fileURLString(*jobs[0].results[0].output->url);
    // The link is offered twice: as a URI list, and in the form file managers use, where the first
    // line says copy.
    EXPECT_EQ(pasteboard.contents()[0],
              (PasteboardItemData{{app::pasteboard_types::fileURL, text(link)},
                                  {app::pasteboard_types::gnomeCopiedFiles, text("copy\n" + link)}}));
}

TEST_F(ClipboardWatcherTest, WriteBackIsAllOrNothing) {
    struct Case {
        const char* name;
        std::function<void(std::vector<app::ImageJob>&)> meddle;
        std::string expected;
        // What the clipboard holds afterwards; none: the originals.
        std::optional<std::vector<PasteboardItemData>> after;
    };
    const std::vector<PasteboardItemData> later{{{"text/plain", text("later")}}};
    // Where another program wrote, its contents must stay; in the other cases the originals must
    // be there, never a mix of old and new. The replaced file is rewritten after recordOutput, and
    // its text has 10 bytes like "compressed", so the size alone does not give it away. One
    // failing write is enough for the last case: the write of the outputs fails and the one that
    // restores the originals succeeds.
    const std::vector<Case> cases{
        {"clipboard changed since the copy",
         [&](auto&) { pasteboard.copy(later); }, "clipboard_saved_only", later},
        {"an output replaced on disk",
         [&](auto& jobs) { temp.write("out/result-2.jpeg", std::string_view("replaced!!")); }, "clipboard_saved_only",
         std::nullopt},
        {"an output missing",
         [&](auto& jobs) { jobs[1].results.clear(); }, "clipboard_saved_only", std::nullopt},
        {"copy-back switched off", [&](auto&) { host.doc.clipboard->autoCopy = false; }, "clipboard_saved_only", std::nullopt},
        {"another program writes after the clear",
         [&](auto&) { pasteboard.afterClear = [&] { pasteboard.copy(later); }; }, "clipboard_saved_only", later},
        {"the write fails", [&](auto&) { pasteboard.failingWrites = 1; }, "clipboard_write_failed", std::nullopt},
    };
    for (const Case& c : cases) {
        // Earlier cases switch copy-back off or leave a hook behind, so both are reset before the
        // watcher takes its new baseline.
        host.doc.clipboard->autoCopy = true;
        pasteboard.afterClear = nullptr;
        watcher.refresh();
        auto original = std::vector<PasteboardItemData>{pngItem(), pngItem()};
        pasteboard.copy(original);
        poll();
        auto jobs = completeJobs(text("compressed"));
        c.meddle(jobs);
        EXPECT_EQ(watcher.write(jobs), c.expected) << c.name;
        EXPECT_EQ(pasteboard.contents(), c.after.value_or(original)) << c.name;
        // Drops any plan still pending, so the next case starts without one.
        watcher.invalidateWriteback(std::nullopt);
    }
}

// Quitting hands on what the write-back left on the clipboard, so a desktop clipboard that lives in its
// writer is not emptied; a later copy of another program, or a clipboard never written, is not ours to keep.
TEST_F(ClipboardWatcherTest, QuittingHandsOnTheWrittenBackContentsOnly) {
    struct Case {
        const char* name;
        bool writeBack;
        bool writeFails;  // the originals go back, and they are the program's own write as well
        bool copiedAfter;
        int kept;
    };
    const Case cases[] = {
        {"written back", true, false, false, 1},
        {"written back, then another program copied", true, false, true, 0},
        {"write-back failed and the originals went back", true, true, false, 1},
        {"nothing written", false, false, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The clipboard is shared by all cases, so the count starts from 0 and each case sees only
        // its own hand-over.
        pasteboard.keptAfterExit = 0;
        watcher.invalidateWriteback(std::nullopt);
        watcher.refresh();
        pasteboard.copy({pngItem()});
        poll();
        auto jobs = completeJobs(text("compressed"));
        // With 1 the outputs fail to be written but the originals that follow succeed. That second
        // write is also the watcher's own, which is why the case expects 1 kept.
        pasteboard.failingWrites = c.writeFails ? 1 : 0;
        if (c.writeBack) EXPECT_EQ(watcher.write(jobs), c.writeFails ? "clipboard_write_failed" : "clipboard_copied");
        if (c.copiedAfter) pasteboard.copy({{{"text/plain", text("later")}}});
        watcher.keepWrittenAfterQuit();
        EXPECT_EQ(pasteboard.keptAfterExit, c.kept);
    }
}

TEST_F(ClipboardWatcherTest, AnyChangeDropsThePendingPlan) {
    watcher.refresh();
    pasteboard.copy({pngItem()});
    poll();
    ASSERT_TRUE(watcher.pendingWrite());
    pasteboard.copy({{{"text/plain", text("x")}}});
    poll();
    EXPECT_FALSE(watcher.pendingWrite());
    // With the plan gone there is nothing to write back to, so the outputs are only saved.
    EXPECT_EQ(watcher.write({}), "clipboard_saved_only");
}

TEST_F(ClipboardWatcherTest, PollLoopTicksFasterWhileArmed) {
    watcher.start();
    // A second start must not begin a second loop, so there is still one scheduled tick.
    watcher.start();
    ASSERT_EQ(timer.delays.size(), 1u);
    EXPECT_EQ(timer.delays[0], app::ClipboardCompression::armedInterval);
    // Without its output folder the watcher disarms at the next tick, and the delay after that is
    // the longer one.
    std::filesystem::remove(output);
    pasteboard.copy({pngItem()});
    timer.fireNext();
    tasks.drain();
    EXPECT_EQ(timer.delays.back(), app::ClipboardCompression::unarmedInterval);
    watcher.stop();
    // The tick scheduled before stop can still fire, but it must not schedule another.
    timer.fireNext();
    EXPECT_TRUE(timer.actions.empty());
}

}  // namespace
}  // namespace mirelo::testing
