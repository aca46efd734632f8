// The empty-state picture and a job row in every status, in light and dark, and the picture's frame timer.
#include <gtest/gtest.h>

#include <atomic>

#include <QAccessible>
#include <QHBoxLayout>
#include <QListView>
#include <QScrollBar>
#include <QPainter>
#include <QVBoxLayout>

#include "Screens.h"
#include "TempDir.h"
#include "mirelo/app/AppModel.h"
#include "mirelo/app/AppPreferences.h"
#include "mirelo/ui/kit/Fonts.h"
#include "mirelo/ui/kit/TextLabel.h"
#include "mirelo/ui/kit/Theme.h"
#include "mirelo/ui/main/EmptyDropAnimation.h"
#include "mirelo/ui/main/JobListModel.h"
#include "mirelo/ui/main/JobListView.h"
#include "mirelo/ui/main/JobRowPainter.h"
#include "mirelo/ui/main/JobThumbnails.h"

namespace mirelo::ui {
namespace {

using Status = app::ImageJob::Status;
using testing::saveScreenshot;
using testing::settle;
using testing::useTheme;

// English texts from the installed tables, as the window shows them.
struct EnglishTexts {
    // The folder stands before the preferences because members are built in this order: the
    // settings file path comes from it. On destruction the preferences go first, then the folder.
    mirelo::testing::TempDir folder;
    app::AppPreferences preferences{platform::UserDefaults(folder / "defaults.json")};
    // Pins the language, so the literal English strings compared in the tests below hold whatever
    // the language of the machine.
    EnglishTexts() { preferences.setLanguage(AppLanguage::english); }
};

// A small picture standing in for a real thumbnail.
app::Thumbnail sampleThumbnail() {
    // Four bytes a pixel, row by row without padding: 64 * 48 * 4 = 12288 bytes.
    app::Thumbnail thumb{.width = 64, .height = 48};
    thumb.rgba.resize(64 * 48 * 4);
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x) {
            // The index of a pixel's first byte. The last pixel, x 63 and y 47, starts at (47 * 64
            // + 63) * 4 = 12284, so its four bytes end exactly at the buffer's end.
            auto* px = &thumb.rgba[static_cast<std::size_t>((y * 64 + x) * 4)];
            // A gradient that differs along both axes, so a flipped or sheared picture would show.
            // No channel wraps: red ends at 40 + 63 * 3 = 229, green at 90 + 47 * 2 = 184, and
            // blue falls to 200 - 47 = 153.
            px[0] = static_cast<std::uint8_t>(40 + x * 3);
            px[1] = static_cast<std::uint8_t>(90 + y * 2);
            px[2] = static_cast<std::uint8_t>(200 - y);
            px[3] = 255;
        }
    return thumb;
}

// A completed result with its output filled in, so callers may go through output-> to adjust it.
// The path is the same for each result and no file is written there.
OutputResult written(std::int64_t bytes, ImageFormat format) {
    OutputResult r;
    r.status = OutputResult::Status::completed;
    r.output =
        ProcessedOutput{.url = std::filesystem::path("/home/ana/Pictures/out/file"), .format = format, .bytes = bytes};
    return r;
}

// The order is part of the contract: tests below address rows by number, such as 2 for the
// processing job, 3 for the completed one and 5 for the partial one. A job inserted before these,
// or a change to the total of ten, breaks them.
std::vector<app::ImageJob> sampleJobs() {
    // The common ground of the samples: one WebP output wanted, a picture of its own and no
    // results. Each job below changes just what its case needs.
    auto base = [](const char* path, Status status) {
        app::ImageJob job;
        job.source = path;
        job.status = status;
        job.width = 4032;
        job.height = 3024;
        job.sourceFormat = "JPEG";
        job.inputBytes = 2'480'000;
        OutputSpec webp;
        webp.format = OutputFormat::webp;
        job.preset.outputs = {webp};
        job.thumbnail = sampleThumbnail();
        return job;
    };
    std::vector<app::ImageJob> jobs;
    jobs.push_back(base("/home/ana/Pictures/holiday.photo.JPG", Status::waiting));
    auto resume = base("/home/ana/Pictures/restored-from-journal.png", Status::waiting);
    resume.needsResume = true;
    // Without its own picture, this row has to be drawn from what else the job holds.
    resume.thumbnail.reset();
    resume.sourceFormat = "PNG";
    jobs.push_back(resume);
    jobs.push_back(
        base("/home/ana/Pictures/"
             "a-very-long-file-name-from-a-camera-export-that-cannot-fit-in-its-column-at-all-2026-12-26.heic",
             Status::processing));
    auto done = base("/home/ana/Pictures/harbour.jpg", Status::completed);
    // 612,000 bytes out of 2,480,000 leaves 1,868,000 saved, the ordinary case of a file that
    // shrinks.
    done.results = {written(612'000, ImageFormat::webp)};
    jobs.push_back(done);
    auto grew = base("/home/ana/Pictures/icon.png", Status::completed);
    // The opposite case: 1,000 bytes in and 1,500 out, so the size change is a growth of 50
    // percent. The row must cope with a saving below zero.
    grew.inputBytes = 1'000;
    grew.sourceFormat = "PNG";
    grew.width = grew.height = 32;
    grew.results = {written(1'500, ImageFormat::webp)};
    grew.results.front().output->keptOriginalSize = true;
    grew.clipboardFormat = ImageFormat::png;
    jobs.push_back(grew);
    auto two = base("/home/ana/Pictures/product.tiff", Status::partial);
    OutputSpec avif;
    avif.format = OutputFormat::avif;
    // Two outputs are wanted but only one result is present, which together with the error makes
    // the job partial.
    two.preset.outputs.push_back(avif);
    two.results = {written(380'000, ImageFormat::webp)};
    // This error is an identifier, while the failed job below carries a readable sentence, so both
    // kinds of error text pass through the row.
    two.error = "output_path_conflict";
    jobs.push_back(two);
    auto failed = base("/home/ana/Pictures/broken.jpg", Status::failed);
    failed.error = "Invalid or incomplete image";
    jobs.push_back(failed);
    jobs.push_back(base("/home/ana/Pictures/stopped.jpg", Status::cancelled));
    auto skipped = base("/home/ana/Pictures/already-small.gif", Status::skipped);
    auto skip = written(0, ImageFormat::gif);
    // The result itself still says completed; it is the flag on the output, with zero bytes, that
    // marks it as skipped.
    skip.output->skipped = true;
    skipped.results = {skip};
    jobs.push_back(skipped);
    // Restored from a damaged journal: the preset lost its outputs.
    auto damaged = base("/home/ana/Pictures/damaged-journal", Status::waiting);
    // With no outputs at all, row code that took the first output without looking would fail on
    // this job.
    damaged.preset.outputs.clear();
    damaged.needsResume = true;
    damaged.thumbnail.reset();
    damaged.sourceFormat.clear();
    jobs.push_back(damaged);
    return jobs;
}

// A model holding the sample jobs, held still: nothing starts while it is paused.
struct SampleQueue {
    explicit SampleQueue(const std::filesystem::path& data, std::vector<app::ImageJob> jobs = sampleJobs())
        : model(data, app::DesktopServices::linuxDesktop()) {
        // The pause comes before the jobs. Several of them are waiting, and an unpaused queue
        // could take them up as soon as they arrive, changing the statuses the tests rely on.
        model.queueState().setPaused(true);
        model.setJobs(std::move(jobs));
    }
    app::AppModel model;
};

// The job list as the main window shows it, inside its margins, in a page of this size.
struct ListPage {
    // The list is a child of the page and is deleted with it, so the pointer is valid as long as
    // this struct. Tests that only look leave the actions empty.
    ListPage(const app::QueueState& queue, const app::AppPreferences& preferences, QSize size,
             JobListView::Actions actions = {}) {
        page.setAutoFillBackground(true);
        auto* padded = new QVBoxLayout(&page);
        // The side margins take 96 pixels: a page 1120 wide leaves the list 1024.
        padded->setContentsMargins(48, 30, 48, 0);
        list = new JobListView(queue, preferences, std::move(actions), &page);
        padded->addWidget(list);
        page.resize(size);
    }
    QWidget page;
    JobListView* list = nullptr;
};

// The parameter is the appearance: true for dark, false for light.
class MainScreens : public ::testing::TestWithParam<bool> {};

TEST_P(MainScreens, JobRowInEveryStatus) {
    const bool dark = GetParam();
    useTheme(dark);
    EnglishTexts english;
    SampleQueue queue(english.folder / "data");
    ListPage shown(queue.model.queueState(), english.preferences, {1120, 1180});
    // The picture is taken before anything is measured. The test does not show the page itself, so
    // the row rectangles below depend on the layout this call brings about.
    const QImage image = saveScreenshot(shown.page, "job-rows", dark);
    EXPECT_EQ(image.width(), 1120);
    QListView* list = shown.list->list();
    ASSERT_EQ(shown.list->rowCount(), 10);
    // Every row stands in full view, without a bar.
    EXPECT_FALSE(list->findChild<QScrollBar*>(QStringLiteral("overlayScrollBar"))->isVisible());
    for (int row = 0; row < 10; ++row) {
        // visualRect answers in viewport coordinates, which is why the checks below compare with
        // the viewport and not with the page.
        const QRect box = list->visualRect(list->model()->index(row, 0));
        // 48 of picture and 15 above and below it at the least, and the divider.
        EXPECT_GE(box.height(), 79) << row;
        EXPECT_EQ(box.width(), list->viewport()->width()) << row;
        EXPECT_LE(box.bottom(), list->viewport()->height()) << row;
    }
}

TEST_P(MainScreens, EmptyStatePictureAtFixedFrames) {
    const bool dark = GetParam();
    useTheme(dark);
    QWidget page;
    page.setAutoFillBackground(true);
    auto* row = new QHBoxLayout(&page);
    row->setContentsMargins(20, 20, 20, 20);
    row->setSpacing(24);
    auto add = [&](bool targeted, bool reduceMotion, double seconds) {
        auto* picture = new EmptyDropAnimation(reduceMotion, &page);
        // A frozen clock makes the frame repeatable, so each picture shows the same moment of its
        // loop on every run. The move to the targeted look still takes real time, hence the wait
        // further down.
        picture->freezeClock(seconds);
        picture->setTargeted(targeted);
        row->addWidget(picture);
        return picture;
    };
    add(false, false, 1.2);
    add(true, false, 0.4);
    // The reduced-motion variant, at time zero.
    add(false, true, 0);
    // Wait out the spring of the targeted one.
    page.show();
    settle(1500);
    const QImage image = saveScreenshot(page, "empty-state", dark);
    // The page is given no size, so its height comes from the layout: the picture's 220, its
    // overdraw above and below, and 40 for the two vertical margins of 20.
    EXPECT_EQ(image.height(), 220 + 2 * EmptyDropAnimation::overdraw + 40);
}

// The names end up in the test's name, as in Appearances/MainScreens.JobRowInEveryStatus/dark, so
// one appearance can be run by filter.
INSTANTIATE_TEST_SUITE_P(Appearances, MainScreens, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "dark" : "light"; });

TEST(EmptyDropAnimationFrames, RunOnlyWhileSeenAndMotionIsAllowed) {
    useTheme(false);
    QWidget window;
    auto* picture = new EmptyDropAnimation(false, &window);
    // A picture that has not been shown yet must not run its timer.
    EXPECT_FALSE(picture->animating());
    window.show();
    settle();
    EXPECT_TRUE(picture->animating());
    // Qt still counts the widgets of a minimized window as visible, so isVisible alone could not
    // stop the timer here. The change goes through the event loop, hence the settling before each
    // check.
    window.showMinimized();
    settle(200);
    EXPECT_FALSE(picture->animating());
    window.showNormal();
    settle(200);
    EXPECT_TRUE(picture->animating());
    // Hiding and showing the picture itself takes effect within the call, so these checks need no
    // settling.
    picture->hide();
    EXPECT_FALSE(picture->animating());
    picture->show();
    EXPECT_TRUE(picture->animating());
    picture->setReduceMotion(true);
    EXPECT_FALSE(picture->animating());
    // Both conditions must hold at once: allowing motion again while the window is hidden must not
    // start the timer.
    window.hide();
    picture->setReduceMotion(false);
    EXPECT_FALSE(picture->animating());
}

}  // namespace
}  // namespace mirelo::ui

#include <QAbstractButton>
#include <QTest>

namespace mirelo::ui {
namespace {

// Pictures are read once per job off the main thread, only for jobs asked for, and forgotten with them.
TEST(JobThumbnailsTest, EachJobIsReadOnceAndDroppedWithItsJob) {
    useTheme(false);
    // Atomic because the reader below runs off the main thread while the test reads the count
    // here. It is declared before the cache, so it outlives the reader that refers to it.
    std::atomic<int> reads{0};
    JobThumbnails pictures([&](const std::filesystem::path& source) -> std::optional<app::Thumbnail> {
        ++reads;
        if (source.filename() == "unreadable.png") return std::nullopt;
        return sampleThumbnail();
    });
    // The files need not exist, since the reader above looks only at the name.
    auto job = [](const char* name, bool previewable) {
        app::ImageJob made;
        made.source = std::filesystem::path("/pictures") / name;
        made.previewable = previewable;
        return made;
    };
    const std::vector<app::ImageJob> jobs{job("a.png", true), job("b.png", true), job("unreadable.png", true),
                                          job("restored.png", false)};
    // These rounds do not wait, so repeated requests can meet a read that is still under way; the
    // round after the wait meets finished ones. The returned pictures are ignored because they may
    // not be ready yet.
    for (int round = 0; round < 3; ++round)
        for (const auto& listed : jobs) pictures.picture(listed);
    ASSERT_TRUE(testing::waitFor([&] { return pictures.pending() == 0; }));
    for (const auto& listed : jobs) pictures.picture(listed);
    // Asked for four times each: three sources read once, the restored job never.
    EXPECT_EQ(reads.load(), 3);
    // Only a.png and b.png count as cached. The failed read leaves no picture, yet the count of
    // three reads shows that it is not tried again on each request.
    EXPECT_EQ(pictures.cached(), 2u);
    const QPixmap* made = pictures.picture(jobs[0]);
    ASSERT_NE(made, nullptr);
    // The source is 64 by 48, but the finished picture is square. The size is compared in
    // device-independent units, so it holds on a scaled display too.
    EXPECT_EQ(made->deviceIndependentSize(), QSizeF(48, 48));
    EXPECT_EQ(pictures.picture(jobs[2]), nullptr);
    pictures.drop(jobs[0].id);
    EXPECT_EQ(pictures.cached(), 1u);
    // A dropped job asked for again is read again; one that came with its own picture is never read.
    pictures.picture(jobs[0]);
    // This job is marked previewable, so only the picture it carries keeps it from being read.
    // That picture is there on the first request, without waiting.
    app::ImageJob carried = job("carried.png", true);
    carried.thumbnail = sampleThumbnail();
    EXPECT_NE(pictures.picture(carried), nullptr);
    ASSERT_TRUE(testing::waitFor([&] { return pictures.pending() == 0; }));
    // Three reads from before plus the second one of a.png. The carried job adds none.
    EXPECT_EQ(reads.load(), 4);
}

// The column titles stand over their columns whether the list scrolls or not, and the bar stays inside
// the card's rounded outline.
TEST(JobListColumns, TitlesStayOverTheirColumnsWithAndWithoutTheBar) {
    useTheme(false);
    EnglishTexts english;
    SampleQueue queue(english.folder / "data");
    // The first height holds all ten rows; the second cannot, since ten rows of at least 79 pixels
    // need 790. The bar check below tells the two apart by the limit of 1000.
    for (const QSize size : {QSize(1120, 1180), QSize(1120, 520)}) {
        ListPage shown(queue.model.queueState(), english.preferences, size);
        shown.page.show();
        settle();
        QListView* list = shown.list->list();
        auto* bar = list->findChild<QScrollBar*>(QStringLiteral("overlayScrollBar"));
        ASSERT_NE(bar, nullptr);
        EXPECT_EQ(bar->isVisible(), size.height() < 1000);
        const QRect row = list->visualRect(list->model()->index(0, 0));
        // QRect::right() is the last pixel inside, not the edge: a row from 0 with width 100 gives
        // 99. Adding one yields the true edge, from which the fixed columns are measured.
        const int right = row.right() + 1 - jobColumns::sidePadding;
        // Each fixed column's left edge, from the right: actions, status, result, source.
        const int lefts[] = {right - jobColumns::actions - jobColumns::status - jobColumns::result - jobColumns::source,
                             right - jobColumns::actions - jobColumns::status - jobColumns::result,
                             right - jobColumns::actions - jobColumns::status, right - jobColumns::actions};
        const auto& titles = shown.list->columnTitles();
        ASSERT_EQ(titles.size(), 5u);
        // Titles and viewport are different widgets with their own origins, so both are taken to
        // global coordinates and the difference is the title's position within the viewport.
        const auto leftIn = [&](QWidget* title) {
            return title->mapToGlobal(QPoint(0, 0)).x() - list->viewport()->mapToGlobal(QPoint(0, 0)).x();
        };
        for (int i = 0; i < 4; ++i) {
            // Shifted by one because the first title belongs to the column without a fixed width.
            // That one is checked from the left edge below.
            const int titleLeft = leftIn(titles[static_cast<std::size_t>(i + 1)]);
            EXPECT_EQ(titleLeft, lefts[i]) << size.height() << " column " << i;
        }
        EXPECT_EQ(leftIn(titles.front()), row.left() + jobColumns::sidePadding);
        if (bar->isVisible()) {
            const QRect inList = bar->geometry();
            EXPECT_GE(inList.top(), 6);
            EXPECT_LE(inList.bottom(), list->height() - 6);
            EXPECT_LE(inList.right(), list->width() - 3);
            // Over the rows' right padding, clear of the actions column.
            EXPECT_GE(inList.left(), right);
            saveScreenshot(shown.page, "job-list-scrolling", false);
        }
    }
}

// The buttons are painted; a click where one is drawn acts, and its tooltip is its help text.
TEST(JobRowButtons, EachButtonHandsItsActionOnAndChangesNothingItself) {
    useTheme(false);
    EnglishTexts english;
    SampleQueue queue(english.folder / "data");
    // This is a copy, so the ids and the size compared later are those from before any click.
    const auto jobs = queue.model.jobs();
    // Declared before the page, as is the revealed path, because the callback given to the list
    // writes to both by reference.
    std::vector<std::pair<Uuid, RowAction>> acted;
    std::optional<std::filesystem::path> revealed;
    ListPage shown(queue.model.queueState(), english.preferences, {1120, 1180},
                   {.job = [&](const Uuid& id, RowAction action, const std::optional<std::filesystem::path>& url) {
                       acted.emplace_back(id, action);
                       if (action == RowAction::reveal) revealed = url;
                   }});
    shown.page.show();
    settle();
    QListView* list = shown.list->list();
    struct Case {
        int row;
        std::vector<std::pair<std::string, RowAction>> buttons;
    };
    // Row 2 has a single button, and its Cancel sends the same remove action as Remove does: the
    // action alone does not tell which label was clicked.
    const std::vector<Case> cases{
        {3, {{"Show in Folder", RowAction::reveal}, {"Remove", RowAction::remove}}},
        {5, {{"Retry", RowAction::retry}, {"Remove", RowAction::remove}}},
        {2, {{"Cancel", RowAction::remove}}},
    };
    for (const auto& c : cases) {
        // Cleared for each row, so the comparison at the end sees only this row's clicks.
        acted.clear();
        const JobRowContent content = shown.list->model().content(c.row);
        // Buttons are not widgets here, so their places are computed from the row's rectangle and
        // content. They come out in viewport coordinates, where the clicks are sent.
        const JobRowGeometry geometry =
            jobRowGeometry(list->visualRect(list->model()->index(c.row, 0)), content);
        std::vector<std::string> helps;
        std::vector<std::pair<Uuid, RowAction>> expected;
        for (int slot = 0; slot < 2; ++slot) {
            // An empty rectangle means the row has no button in that slot. This check also guards
            // the optional first button, which is read only when slot 0 has a place.
            if (geometry.buttons[static_cast<std::size_t>(slot)].isEmpty()) continue;
            helps.push_back(slot == 0 ? content.firstButton->help : content.secondButton.help);
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                              geometry.buttons[static_cast<std::size_t>(slot)].center());
            // The size before adding serves as the index of the next expected button. With slot 0
            // empty, slot 1 thus matches entry 0 of the case, not entry 1.
            expected.emplace_back(jobs[static_cast<std::size_t>(c.row)].id,
                                  c.buttons[expected.size()].second);
        }
        // Must stop the test on a mismatch, because the loop below indexes both lists by the same
        // number.
        ASSERT_EQ(helps.size(), c.buttons.size()) << c.row;
        for (std::size_t i = 0; i < helps.size(); ++i) EXPECT_EQ(helps[i], c.buttons[i].first) << c.row;
        EXPECT_EQ(acted, expected) << c.row;
        // Revealing has to hand over the path of the job's output, not that of its source.
        if (c.row == 3) EXPECT_EQ(revealed, jobs[3].results.front().output->url);
    }
    // The list itself changed nothing: every job is still there.
    EXPECT_EQ(queue.model.jobs().size(), jobs.size());
}

// Keys act on the current row as a desktop list does: arrows move it, Return reveals, Delete removes; the
// list and its rows speak to screen readers.
TEST(JobRowButtons, TheKeyboardMovesThroughTheRowsAndActs) {
    useTheme(false);
    EnglishTexts english;
    SampleQueue queue(english.folder / "data");
    std::vector<std::pair<Uuid, RowAction>> acted;
    ListPage shown(queue.model.queueState(), english.preferences, {1120, 700},
                   {.job = [&](const Uuid& id, RowAction action, const std::optional<std::filesystem::path>&) {
                       acted.emplace_back(id, action);
                   }});
    shown.page.show();
    settle();
    QListView* list = shown.list->list();
    list->setFocus();
    // A fixed starting row, so three presses of Down end on row 3, the completed job.
    list->setCurrentIndex(list->model()->index(0, 0));
    for (int i = 0; i < 3; ++i) QTest::keyClick(list, Qt::Key_Down);
    EXPECT_EQ(list->currentIndex().row(), 3);
    QTest::keyClick(list, Qt::Key_Return);
    // The callback only records, so the row survives Delete and Up then leads from 3 to 2.
    QTest::keyClick(list, Qt::Key_Delete);
    QTest::keyClick(list, Qt::Key_Up);
    EXPECT_EQ(list->currentIndex().row(), 2);
    // Return on a row that has no output to show does nothing.
    QTest::keyClick(list, Qt::Key_Return);
    const auto& jobs = queue.model.jobs();
    const std::vector<std::pair<Uuid, RowAction>> expected{{jobs[3].id, RowAction::reveal},
                                                           {jobs[3].id, RowAction::remove}};
    // Exactly two entries, in order: a third one would mean that Return acted on the processing
    // row.
    EXPECT_EQ(acted, expected);

    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(list);
    ASSERT_NE(accessible, nullptr);
    EXPECT_EQ(accessible->role(), QAccessible::List);
    // Guards the access to child 3 below.
    ASSERT_GT(accessible->childCount(), 3);
    // The spoken name is built from the file name without its folder and the status in words, and
    // the child's number equals the row's.
    EXPECT_EQ(accessible->child(3)->text(QAccessible::Name), QStringLiteral("harbour.jpg, Completed"));
}

}  // namespace
}  // namespace mirelo::ui

#include <fstream>

#include "mirelo/app/AppModel.h"
#include "mirelo/app/QueueJournal.h"
#include "mirelo/ui/kit/ButtonStyles.h"
#include "mirelo/ui/kit/PopupMenuControl.h"
#include "mirelo/ui/main/JobListView.h"
#include "mirelo/ui/main/MainWindow.h"
#include "mirelo/ui/main/UpdateVersionSource.h"

namespace mirelo::ui {
namespace {

// An update driver that offers one fixed version.
class OfferedVersion : public UpdateVersionSource {
public:
    std::string availableVersion() const override { return "2.4.0"; }
    // Only counts, so a test can tell how often the window asked.
    void check() override { ++checks; }
    // The callback is dropped, as the offered version never changes.
    void observe(std::function<void()>) override {}
    int checks = 0;
};

class MainWindowScreens : public ::testing::TestWithParam<bool> {};

TEST_P(MainWindowScreens, EmptyBatchWindow) {
    const bool dark = GetParam();
    useTheme(dark);
    EnglishTexts english;
    app::AppModel model(english.folder / "data", app::DesktopServices::linuxDesktop());
    // Declared before the window, which gets its address and so must be destroyed first.
    OfferedVersion updates;
    MainWindow window(model, english.preferences, &updates, true);
    EXPECT_EQ(window.size(), MainWindow::defaultSize);
    const QImage image = saveScreenshot(window, "main-window-empty", dark);
    EXPECT_EQ(image.size(), QSize(1120, 760));
    EXPECT_EQ(window.layoutShown().content, MainContent::batchEmpty);
    EXPECT_TRUE(window.updateButton()->isVisible());
    window.updateButton()->click();
    // Exactly one also shows that building and showing the window did not start a check by itself.
    EXPECT_EQ(updates.checks, 1);
    ASSERT_EQ(window.presetOptions().size(), 1u);
    EXPECT_TRUE(window.presetOptions().front().selected);

    // Switches the same window over, so the next layout check covers the change of mode and not a
    // fresh start in it.
    window.setWatchMode(true);
    saveScreenshot(window, "main-window-watch", dark);
    EXPECT_EQ(window.layoutShown().content, MainContent::watchEmpty);
}

TEST_P(MainWindowScreens, RestoredJobsWithTheResumeBanner) {
    const bool dark = GetParam();
    useTheme(dark);
    EnglishTexts english;
    auto jobs = sampleJobs();
    std::vector<app::ImageJob> kept;
    // The job without outputs is left out along with statuses the journal does not keep, so that
    // each job written is expected back as a row.
    for (auto& job : jobs)
        if (app::QueueJournal::isJournalled(job.status) && !job.preset.outputs.empty()) kept.push_back(job);
    // The journal must be in place before the model is built: no jobs are set by hand here, so the
    // rows can come only from what the model restores.
    app::QueueJournal::write(english.folder / "data" / app::QueueJournal::fileName, kept);
    app::AppModel model(english.folder / "data", app::DesktopServices::linuxDesktop());
    MainWindow window(model, english.preferences, nullptr, true);
    saveScreenshot(window, "main-window-restored", dark);
    EXPECT_EQ(window.layoutShown().content, MainContent::jobList);
    EXPECT_TRUE(window.layoutShown().resumeBanner);
    // No update source was given, so there is nothing to offer.
    EXPECT_FALSE(window.updateButton()->isVisible());
    EXPECT_EQ(window.jobList()->rowCount(), static_cast<int>(kept.size()));
}

TEST_P(MainWindowScreens, JobListWithARowInEveryStatus) {
    const bool dark = GetParam();
    useTheme(dark);
    EnglishTexts english;
    SampleQueue queue(english.folder / "data");
    ListPage shown(queue.model.queueState(), english.preferences, {1120, 1100});
    // The figures are given by hand, not counted from the queue. The saved bytes agree with the
    // two completed jobs: 1,868,000 saved by one, less the 500 the other grew by.
    shown.list->showSummary({.busy = true, .completed = 2, .savedBytes = 1'867'500, .total = 10, .ended = 7,
                             .outputs = 11},
                            true);
    saveScreenshot(shown.page, "job-list", dark);
    EXPECT_EQ(shown.list->rowCount(), 10);
    EXPECT_FALSE(shown.list->addButton()->isEnabled());
}

INSTANTIATE_TEST_SUITE_P(Appearances, MainWindowScreens, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "dark" : "light"; });

}  // namespace
}  // namespace mirelo::ui

namespace mirelo::ui {
namespace {

// The spring passes its target on the way, and so do the opacities eased with it.
TEST(EmptyDropAnimationFrames, AHoverPaintsWithoutColourWarnings) {
    // Static because a Qt message handler is a plain function pointer: the lambda may not capture,
    // but it can reach a static. Atomic because messages may come from any thread.
    static std::atomic<int> warnings = 0;
    useTheme(false);
    QWidget window;
    auto* picture = new EmptyDropAnimation(false, &window);
    window.show();
    settle(100);
    const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& m) {
        // QColor warns when an opacity lies outside 0 to 1, as an overshooting spring would give
        // with 1.05. While this handler is installed, other messages are swallowed.
        if (m.contains("setAlphaF")) ++warnings;
    });
    // Going on, off and on again covers overshoot at both ends, above one and below zero.
    for (bool targeted : {true, false, true}) {
        picture->setTargeted(targeted);
        // Each frame of the spring is painted as the window would paint it.
        for (int frame = 0; frame < 40; ++frame) {
            // repaint paints at once, whereas update could merge several requests into one and let
            // a bad frame go by unpainted.
            picture->repaint();
            // Lets time pass between frames so the spring moves on: 40 frames of 16 milliseconds
            // give each change about 640.
            settle(16);
        }
    }
    // The handler is global to the process, so the former one is put back before the result is
    // judged and other tests run.
    qInstallMessageHandler(previous);
    EXPECT_EQ(warnings.load(), 0);
}

}  // namespace
}  // namespace mirelo::ui
